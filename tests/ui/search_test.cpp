// The search window: Ctrl+F, results as the user types, Enter opening a
// result as the two clicks would, the matches highlighted and F3 moving
// between them, Esc closing, and no jump away from an open edit.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include <memory>

#include "tests/ui/harness.h"
#include "ui/search_window.h"

namespace solvir::uitest {
namespace {

const QStringList kSections = {QStringLiteral("Сети"), QStringLiteral("Linux")};
const std::vector<FixtureRecord> kRecords = {
    {1, QStringLiteral("TCP"), QStringLiteral("надёжный поток байтов"),
     QStringLiteral("nc host 80")},
    // CR LF breaks, as a base from the original platform holds them: the pane
    // holds each as one break, and the marks must still fall on the matches.
    {2, QStringLiteral("grep"), QStringLiteral("поиск строк"),
     QStringLiteral("grep -rn ПОТОК .\r\ngrep поток file\r\ncat x | grep поток")},
    {2, QStringLiteral("tar"), QStringLiteral("архивы"), QStringLiteral("tar xzf a.tgz")},
    {1, QStringLiteral("UDP"), QStringLiteral("датаграммы"), QString()},
};

// What the window shows, as far as a selection decides it.
struct View {
  int section, subsection;
  int32_t record;
  ui::Mode mode;
  int sectionRow, subsectionRow;
  QString sectionName, subsectionName, description, example, sectionsCaption, subsectionsCaption;
  bool exampleShown;
  std::string lockBits;
  bool operator==(const View&) const = default;
};

void PrintTo(const View& v, std::ostream* os) {
  *os << "section " << v.section << " subsection " << v.subsection << " record " << v.record
      << " mode " << static_cast<int>(v.mode) << " rows " << v.sectionRow << "/" << v.subsectionRow
      << " fields \"" << v.sectionName.toStdString() << "\" \"" << v.subsectionName.toStdString()
      << "\" example " << v.exampleShown << " bits " << v.lockBits;
}

class SearchTest : public UiTest {
 protected:
  ui::MainWindow& Start() {
    WriteBase(kSections, kRecords);
    return StartWindow();
  }

  View Look() const {
    const ui::MainWindow& f = Form();
    return {f.selection().CurrentSection(), f.selection().SelectedSubsection(),
            f.selection().CurrentRecord(),  f.mode(),
            f.sectionList->CurrentRow(),    f.subsectionList->CurrentRow(),
            f.sectionNameField->text(),     f.subsectionNameField->text(),
            f.descriptionPane->Text(),      f.examplePane->Text(),
            f.sectionsCaption->text(),      f.subsectionsCaption->text(),
            Visible(f.examplePane),         LockBits()};
  }

  ui::SearchWindow& OpenSearch() {
    PressKey(*Form().sectionList, Qt::Key_F, Qt::ControlModifier);
    ui::SearchWindow* search = Form().searchWindow();
    if (!search) throw std::logic_error("Ctrl+F opened no search");
    return *search;
  }

  // The results once the search of the texts is done.
  static QStringList Results(ui::SearchWindow& s) {
    s.WaitForTexts();
    QStringList rows;
    const QAbstractItemModel* m = s.results->model();
    for (int row = 0; row < m->rowCount(); ++row) rows << m->index(row, 0).data().toString();
    return rows;
  }
};

TEST_F(SearchTest, EnterOpensAResultAsTheTwoClicksWould) {
  Start();
  // What the clicks show, in a window of its own.
  ReleaseMouseOver(*Form().sectionList, QStringLiteral("Linux"));
  ReleaseMouseOver(*Form().subsectionList, QStringLiteral("tar"));
  const View clicked = Look();
  const std::string file = FileBytes();
  Start();

  ui::SearchWindow& search = OpenSearch();
  EXPECT_TRUE(Visible(&search));
  EXPECT_EQ(search.focusWidget(), search.field);
  Type(*search.field, QStringLiteral("АРХИВ"));
  EXPECT_EQ(Results(search), QStringList{QStringLiteral("Linux › tar")});
  PressKey(*search.field, Qt::Key_Return);

  EXPECT_EQ(Look(), clicked);
  EXPECT_TRUE(FileBytes() == file) << "a search writes nothing";
  PressKey(*search.field, Qt::Key_Escape);
  EXPECT_FALSE(Visible(&search));
}

TEST_F(SearchTest, ResultsFollowEveryKeystrokeNameMatchesFirst) {
  Start();
  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("п"));
  // Every subsection whose texts hold "п", name matches first (none), then by
  // section and subsection in Russian order, Cyrillic before Latin.
  EXPECT_EQ(Results(search),
            (QStringList{QStringLiteral("Сети › TCP"), QStringLiteral("Linux › grep")}));
  Type(*search.field, QStringLiteral("оток -nc"));
  EXPECT_EQ(Results(search), QStringList{QStringLiteral("Linux › grep")});
  // The names show at once; the texts follow.
  search.field->setText(QStringLiteral("udp"));
  EXPECT_EQ(search.results->model()->rowCount(), 1);
  EXPECT_TRUE(search.status->text().startsWith(QStringLiteral("Ищу в текстах…")))
      << search.status->text().toStdString();
  EXPECT_EQ(Results(search), QStringList{QStringLiteral("Сети › UDP")});
  EXPECT_EQ(search.status->text(), QStringLiteral("Найдено: 1"));
  search.field->setText(QStringLiteral("нет такого"));
  EXPECT_TRUE(Results(search).isEmpty());
  EXPECT_EQ(search.status->text(), QStringLiteral("Ничего не найдено"));
}

TEST_F(SearchTest, UpAndDownChooseTheResultEnterOpens) {
  Start();
  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("t"));  // TCP, tar (and the texts that hold a t)
  const QStringList rows = Results(search);
  ASSERT_GE(rows.size(), 2);
  PressKey(*search.field, Qt::Key_Down);  // the first
  PressKey(*search.field, Qt::Key_Down);  // the second
  PressKey(*search.field, Qt::Key_Return);
  const QString opened =
      Form().sectionNameField->text() + QStringLiteral(" › ") + Form().subsectionNameField->text();
  EXPECT_EQ(opened, rows[1]);
}

TEST_F(SearchTest, TheMatchesAreHighlightedAndF3GoesFromOneToTheNext) {
  ui::MainWindow& f = Start();
  ui::SearchWindow& search = OpenSearch();
  // "поток" is in grep's example three times (case ignored), not in its description.
  Type(*search.field, QStringLiteral("поток"));
  ASSERT_TRUE(Results(search).contains(QStringLiteral("Linux › grep")));
  search.results->setCurrentIndex(
      search.results->model()->index(Results(search).indexOf(QStringLiteral("Linux › grep")), 0));
  PressKey(*search.results, Qt::Key_Return);

  ASSERT_EQ(f.subsectionNameField->text(), QStringLiteral("grep"));
  EXPECT_TRUE(Visible(f.examplePane)) << "the pane of the match is shown";
  EXPECT_TRUE(f.exampleSwitched());
  EXPECT_EQ(f.examplePane->extraSelections().size(), 3);
  const QString text = f.examplePane->Text();
  std::vector<int> starts;
  for (int step = 0; step < 4; ++step) {
    starts.push_back(f.examplePane->textCursor().selectionStart());
    EXPECT_EQ(f.examplePane->textCursor().selectedText().toLower(), QStringLiteral("поток"));
    PressKey(*f.sectionList, Qt::Key_F3);
  }
  EXPECT_EQ(starts, (std::vector<int>{static_cast<int>(text.indexOf(QStringLiteral("ПОТОК"))),
                                      static_cast<int>(text.indexOf(QStringLiteral("поток"))),
                                      static_cast<int>(text.lastIndexOf(QStringLiteral("поток"))),
                                      static_cast<int>(text.indexOf(QStringLiteral("ПОТОК")))}));
  PressKey(*f.sectionList, Qt::Key_F3, Qt::ShiftModifier);
  PressKey(*f.sectionList, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(f.examplePane->textCursor().selectionStart(), starts[2]);

  // Another subsection clears the marks.
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("tar"));
  EXPECT_TRUE(f.examplePane->extraSelections().isEmpty());
  EXPECT_TRUE(f.descriptionPane->extraSelections().isEmpty());
}

// During a text edit F3 and Shift+F3 select nothing: what is typed next lands
// where the cursor is, and the old marks are gone.
TEST_F(SearchTest, F3DuringATextEditSelectsNothing) {
  WriteBase({QStringLiteral("Linux")},
            {{1, QStringLiteral("архив"), QStringLiteral("описание 1-1 tar архив"), QString()}});
  ui::MainWindow& f = StartWindow();
  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("tar"));
  ASSERT_EQ(Results(search), QStringList{QStringLiteral("Linux › архив")});
  PressKey(*search.field, Qt::Key_Return);
  ASSERT_EQ(f.descriptionPane->textCursor().selectedText(), QStringLiteral("tar"));

  dialogs.AnswerYes();
  PressKey(*f.descriptionPane, Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);
  ASSERT_EQ(f.mode(), ui::Mode::EditingTexts);
  EXPECT_TRUE(f.descriptionPane->extraSelections().isEmpty());
  for (const Qt::KeyboardModifiers shift : {Qt::NoModifier, Qt::ShiftModifier}) {
    PressKey(*f.descriptionPane, Qt::Key_Home, Qt::ControlModifier);
    Type(*f.descriptionPane, QStringLiteral("ABCDEFGH"));
    PressKey(*f.descriptionPane, Qt::Key_F3, shift);
    PressKey(*search.field, Qt::Key_F3, shift);
    EXPECT_FALSE(f.descriptionPane->textCursor().hasSelection());
    EXPECT_TRUE(f.descriptionPane->extraSelections().isEmpty());
    Type(*f.descriptionPane, QStringLiteral("zip"));
  }
  PressKey(*f.descriptionPane, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(f.mode(), ui::Mode::SubsectionSelected);
  EXPECT_EQ(ReadStoredBase().records[0].description,
            QStringLiteral("ABCDEFGHzipABCDEFGHzipописание 1-1 tar архив"));
}

TEST_F(SearchTest, AnOpenEditIsNeverLeft) {
  ui::MainWindow& f = Start();
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Сети"));
  MouseClick(*f.addSubsectionButton);
  Type(*f.subsectionNameField, QStringLiteral("ICMP"));
  const View editing = Look();
  const std::string file = FileBytes();

  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("tar"));
  ASSERT_FALSE(Results(search).isEmpty());
  PressKey(*search.field, Qt::Key_Return);

  EXPECT_EQ(Look(), editing);
  EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("ICMP"));
  EXPECT_TRUE(search.status->text().startsWith(QStringLiteral("Сначала примите или отмените")));
  EXPECT_TRUE(FileBytes() == file);
}

// Results found before records moved never open another subsection.
TEST_F(SearchTest, ResultsOfABaseThatChangedAreFoundAgain) {
  ui::MainWindow& f = Start();
  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("датаграммы"));
  ASSERT_EQ(Results(search), QStringList{QStringLiteral("Сети › UDP")});
  // TCP, before UDP in the table, goes.
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Сети"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("TCP"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSubsectionButton);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);

  PressKey(*search.field, Qt::Key_Return);
  EXPECT_EQ(search.status->text(), QStringLiteral("База изменилась, результаты обновлены."));
  EXPECT_EQ(f.subsectionNameField->text(), QString()) << "nothing opened";
  EXPECT_EQ(Results(search), QStringList{QStringLiteral("Сети › UDP")});
  PressKey(*search.field, Qt::Key_Return);
  EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("UDP"));
  EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("датаграммы"));
}

// The found subsection deleted and another added in its place: the base has
// as many records and sections as before, and the slot the result holds now
// names the new subsection. Enter must not open it as if it had been found.
TEST_F(SearchTest, AResultWhoseSubsectionWasReplacedOpensNothing) {
  ui::MainWindow& f = Start();
  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("датаграммы"));
  ASSERT_EQ(Results(search), QStringList{QStringLiteral("Сети › UDP")});
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Сети"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("UDP"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSubsectionButton);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);
  MouseClick(*f.addSubsectionButton);
  Type(*f.subsectionNameField, QStringLiteral("SCTP"));
  MouseClick(*f.addSubsectionButton);
  ASSERT_TRUE(dialogs.TakeBoxes().empty());
  ASSERT_EQ(f.catalog().Name(4), u"SCTP") << "the new subsection took the found one's slot";
  const View before = Look();
  const std::string file = FileBytes();

  PressKey(*search.field, Qt::Key_Return);
  EXPECT_EQ(search.status->text(), QStringLiteral("База изменилась, результаты обновлены."));
  EXPECT_EQ(Look(), before) << "nothing opened";
  EXPECT_TRUE(Results(search).isEmpty()) << "the search ran again on the base as it is";
  PressKey(*search.field, Qt::Key_Return);
  EXPECT_EQ(Look(), before);
  EXPECT_TRUE(FileBytes() == file);
}

// The search window closes with the main window, whose catalog its results
// read until the very end.
TEST_F(SearchTest, TheWindowGoesWithItsSearchOpen) {
  Start();
  ui::SearchWindow& search = OpenSearch();
  Type(*search.field, QStringLiteral("поток"));
  ASSERT_FALSE(Results(search).isEmpty());
  ASSERT_TRUE(search.isVisible());
  const std::weak_ptr<Catalog> base = Form().base();
  DestroyOpenWindow();
  EXPECT_TRUE(base.expired()) << "the window was the base's last holder";
  Catalog again;
  again.Open();
  EXPECT_TRUE(again.File().Usable()) << "and its lock went with it";
}

// Name matches first, then sections and names in Russian order; asked to
// order only the first few, the sections are still all in order.
TEST_F(SearchTest, HitsSortByNameMatchThenSectionThenName) {
  WriteBase({QStringLiteral("ёж"), QStringLiteral("Ель"), QStringLiteral("арбуз")},
            {{1, QStringLiteral("в"), {}, {}},
             {2, QStringLiteral("б"), {}, {}},
             {1, QStringLiteral("а"), {}, {}},
             {3, QStringLiteral("Я"), {}, {}},
             {2, QStringLiteral("А"), {}, {}},
             {3, QStringLiteral("ю"), {}, {}}});
  ui::MainWindow& f = StartWindow();
  auto sorted = [&](std::vector<int32_t> textOnly, size_t sortedFirst) {
    std::vector<search::Hit> hits;
    for (int32_t slot = 1; slot <= 6; ++slot) {
      const bool text = std::find(textOnly.begin(), textOnly.end(), slot) != textOnly.end();
      hits.push_back({slot, text ? search::InDescription : search::InName, {}});
    }
    ui::HitKeys keys;
    keys.Sort(hits, f.catalog(), sortedFirst);
    std::vector<int32_t> found;
    for (const search::Hit& h : hits) found.push_back(h.slot);
    return found;
  };
  // арбуз (ю, Я), ёж (а, в), Ель (А, б): ё sorts as е, case aside.
  EXPECT_EQ(sorted({}, SIZE_MAX), (std::vector<int32_t>{6, 4, 3, 1, 5, 2}));
  EXPECT_EQ(sorted({6, 2}, SIZE_MAX), (std::vector<int32_t>{4, 3, 1, 5, 6, 2}));
  // Only the first group in name order; the others by section, names as found.
  EXPECT_EQ(sorted({}, 1), (std::vector<int32_t>{6, 4, 1, 3, 2, 5}));
}

TEST_F(SearchTest, TheListsAndPanesOfferTheSearchInTheirMenus) {
  ui::MainWindow& f = Start();
  for (QWidget* list :
       {static_cast<QWidget*>(f.sectionList), static_cast<QWidget*>(f.subsectionList)}) {
    EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(list->actions().contains(f.findAction));
  }
  EXPECT_TRUE(f.paneMenu->actions().contains(f.findAction)) << "and the panes' menu";
  EXPECT_EQ(f.findAction->text(), QStringLiteral("Найти…"));
  f.findAction->trigger();
  ASSERT_NE(f.searchWindow(), nullptr);
  EXPECT_TRUE(Visible(f.searchWindow()));
}

}  // namespace
}  // namespace solvir::uitest

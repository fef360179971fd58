// Organising subsections in the window: a copy with Ctrl+D and a move to
// another section with F6, each one change of the base file that Ctrl+Z takes
// back; and the filter of the section chooser.
#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSettings>

#include <memory>

#include "tests/ui/harness.h"
#include "ui/section_chooser.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

// Section names in list order; the records below number them from 1, so 1 is Сети, 2 is Базы and 3
// is Языки, as the moves to section 3 confirm.
const QString kNets = QStringLiteral("Сети");
const QString kBases = QStringLiteral("Базы");
const QString kLanguages = QStringLiteral("Языки");

// "Базы" already has a "TCP", so that one cannot move there.
const QStringList kSections = {kNets, kBases, kLanguages};
// Each record gives its section number first, then the name and the two texts shown in the
// description and example panes. The two TCP records sit in sections 1 and 2, which is what the
// refused move relies on, and UDP at index 2 is the record the move tests renumber.
const std::vector<FixtureRecord> kRecords = {
    {1, QStringLiteral("TCP"), QStringLiteral("протокол"), QStringLiteral("connect()")},
    {2, QStringLiteral("SQL"), QStringLiteral("запросы"), QStringLiteral("SELECT 1;")},
    {1, QStringLiteral("UDP"), QStringLiteral("датаграммы"), QStringLiteral("sendto()")},
    {2, QStringLiteral("TCP"), QStringLiteral("в базах"), QString()},
    {3, QStringLiteral("Go"), QStringLiteral("горутины"), QStringLiteral("go f()")},
};

// Section, name and texts of each record, in table order: what a copy or a
// move must leave in the file, whatever positions it numbers.
std::vector<FixtureRecord> Contents(std::vector<FixtureRecord> records) {
  // The vector is taken by value, so zeroing each position leaves the caller's records untouched.
  // Two tables then compare equal exactly when section, name and texts match row by row.
  for (FixtureRecord& r : records) r.position = 0;
  return records;
}

// Drives a real main window over a base written from the fixture, and checks what it shows and
// what it leaves in the file.
class OrganiseTest : public UiTest {
 protected:
  MainWindow& StartWithBase() {
    // The base is written before the window starts, so the window finds these three sections and
    // five records.
    WriteBase(kSections, kRecords);
    return StartWindow();
  }
  // Clicks the section, then the subsection, as a user chooses one.
  void Choose(MainWindow& f, const QString& section, const QString& subsection) {
    // The subsection list holds only the chosen section's subsections, so the section has to be
    // released over first for the second release to find its item.
    ReleaseMouseOver(*f.sectionList, section);
    ReleaseMouseOver(*f.subsectionList, subsection);
    // Focus ends on the subsection list, as it would after a user's click, ready for the copy and
    // move keys.
    f.subsectionList->setFocus();
  }
  // What a click on the current subsection shows.
  static void ExpectShown(const MainWindow& f, const QString& section, const QString& subsection,
                          const QString& description) {
    // A copy or move that changes the file but leaves the lists, fields, mode or selection behind
    // fails one of these checks.
    EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), section);
    EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), subsection);
    EXPECT_EQ(f.subsectionNameField->text(), subsection);
    EXPECT_EQ(f.descriptionPane->Text(), description);
    EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
    EXPECT_TRUE(f.selection().CurrentRecordIsSelected());
  }
};

TEST_F(OrganiseTest, CtrlDCopiesTheSubsectionIntoItsSectionAndShowsTheCopy) {
  MainWindow& f = StartWithBase();
  Choose(f, kNets, QStringLiteral("TCP"));
  const std::string original = FileBytes();

  PressKey(*f.subsectionList, Qt::Key_D, Qt::ControlModifier);
  ExpectShown(f, kNets, QStringLiteral("TCP (копия)"), QStringLiteral("протокол"));
  // Сети held TCP and UDP, so one copy makes three, and the caption's count follows the list.
  EXPECT_EQ(f.subsectionList->Count(), 3);
  EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[3]:"));
  const std::string afterFirst = FileBytes();

  // The original again: the second copy is numbered.
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("TCP"));
  PressKey(*f.subsectionList, Qt::Key_D, Qt::ControlModifier);
  ExpectShown(f, kNets, QStringLiteral("TCP (копия 2)"), QStringLiteral("протокол"));
  // Shows the example pane, to check that the copy carries the example text as well as the
  // description.
  MouseClick(*f.switchTextButton);
  EXPECT_EQ(f.examplePane->Text(), QStringLiteral("connect()"));

  // Copies go to the end of the table in the original's section with its texts. Contents ignores
  // positions, so only the order in the table counts.
  std::vector<FixtureRecord> expected = kRecords;
  expected.push_back(
      {1, QStringLiteral("TCP (копия)"), QStringLiteral("протокол"), QStringLiteral("connect()")});
  expected.push_back({1, QStringLiteral("TCP (копия 2)"), QStringLiteral("протокол"),
                      QStringLiteral("connect()")});
  EXPECT_EQ(Contents(ReadStoredBase().records), Contents(expected));
  EXPECT_EQ(Contents(MemoryRecords()), Contents(expected));

  // The first Ctrl+Z takes back only the second copy, leaving the file byte for byte as it was
  // after the first.
  PressKey(*f.subsectionList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(FileBytes(), afterFirst);
  // Pressed on the section list, so undo does not need the subsection list to have focus.
  PressKey(*f.sectionList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(FileBytes(), original);
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
}

// Without a selected subsection, or while something is being edited, the
// copy and move keys do nothing and their menu entries are off.
TEST_F(OrganiseTest, CopyAndMoveNeedASelectedSubsectionAndNoOpenEdit) {
  MainWindow& f = StartWithBase();
  const std::string original = FileBytes();
  struct Case {
    const char* what;
    std::function<void()> reach;
  };
  // The cases run in turn on one window; each ends with Escape, so the next one starts from no
  // open edit.
  const Case cases[] = {
      {"a section only", [&] { ReleaseMouseOver(*f.sectionList, kNets); }},
      {"texts being edited",
       [&] {
         Choose(f, kNets, QStringLiteral("UDP"));
         // Queues the yes that opening the edit asks for.
         dialogs.AnswerYes();
         MouseClick(*f.editTextsButton);
       }},
      {"a subsection being renamed",
       [&] {
         Choose(f, kNets, QStringLiteral("UDP"));
         dialogs.AnswerYes();
         MouseClick(*f.renameSubsectionButton);
         // Discards the rename's boxes, so the loop's own TakeBoxes starts from none.
         dialogs.TakeBoxes();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.reach();
    EXPECT_FALSE(f.duplicateSubsectionAction->isEnabled());
    EXPECT_FALSE(f.moveSubsectionAction->isEnabled());
    // The keys are pressed anyway, to show the shortcuts themselves do nothing and not merely that
    // the entries are off.
    PressKey(*f.subsectionList, Qt::Key_D, Qt::ControlModifier);
    PressKey(*f.subsectionList, Qt::Key_F6);
    EXPECT_EQ(FileBytes(), original);
    PressKey(f, Qt::Key_Escape);
    dialogs.TakeBoxes();
  }
  // After the cases, a plain selection turns both actions on, and both sit in the subsection
  // list's own actions.
  Choose(f, kNets, QStringLiteral("UDP"));
  EXPECT_TRUE(f.duplicateSubsectionAction->isEnabled());
  EXPECT_TRUE(f.moveSubsectionAction->isEnabled());
  EXPECT_TRUE(f.subsectionList->actions().contains(f.duplicateSubsectionAction));
  EXPECT_TRUE(f.subsectionList->actions().contains(f.moveSubsectionAction));
}

TEST_F(OrganiseTest, ACopyIntoAFullTableIsRefusedWithTheAddsMessage) {
  MainWindow& f = StartWithBase();
  Choose(f, kLanguages, QStringLiteral("Go"));
  // A run that starts with N records takes N + 99.
  const int room = static_cast<int>(f.catalog().Capacity()) - f.catalog().Header().recordCount - 1;
  for (int i = 0; i < room; ++i) {
    // Each copy becomes the shown subsection, so Go is chosen again before every press to make
    // each new record a copy of Go.
    ReleaseMouseOver(*f.subsectionList, QStringLiteral("Go"));
    PressKey(*f.subsectionList, Qt::Key_D, Qt::ControlModifier);
  }
  // Boxes() looks without taking, so the check shows that not one of the copies raised a box.
  ASSERT_TRUE(dialogs.Boxes().empty());
  const std::string full = FileBytes();
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("Go"));

  PressKey(*f.subsectionList, Qt::Key_D, Qt::ControlModifier);

  // The refusal uses the same message as the limit on adds, and neither the file nor the shown
  // subsection changes.
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::Message,
                               QStringLiteral("Это бета-версия программы базы данных.\nВы достигли "
                                              "максимума добавлений подразделов,\n перезапустите "
                                              "программу.")}}));
  EXPECT_EQ(FileBytes(), full);
  ExpectShown(f, kLanguages, QStringLiteral("Go"), QStringLiteral("горутины"));
}

TEST_F(OrganiseTest, F6MovesTheSubsectionToTheChosenSectionAndCtrlZMovesItBack) {
  MainWindow& f = StartWithBase();
  Choose(f, kNets, QStringLiteral("UDP"));
  const std::string original = FileBytes();

  // The answer is queued before the key, which opens the section chooser.
  dialogs.AnswerSection(kLanguages);
  PressKey(*f.subsectionList, Qt::Key_F6);

  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::ChooseSection,
                               QStringLiteral("Переместить подраздел «UDP» в раздел:")}}));
  // Сети, the subsection's own section, is left out of the offer.
  EXPECT_EQ(dialogs.OfferedSections(), (QStringList{kBases, kLanguages}))
      << "the other sections, in the list's order";
  ExpectShown(f, kLanguages, QStringLiteral("UDP"), QStringLiteral("датаграммы"));
  // UDP joins Языки after Go.
  EXPECT_EQ(Items(*f.subsectionList), (QStringList{QStringLiteral("Go"), QStringLiteral("UDP")}));
  std::vector<FixtureRecord> expected = kRecords;
  // A move changes only the record's section number; name, texts and place in the table stay.
  expected[2].section = 3;
  EXPECT_EQ(Contents(ReadStoredBase().records), Contents(expected));
  EXPECT_EQ(Contents(MemoryRecords()), Contents(expected));

  // A single undo brings back both the file bytes and the records in memory.
  PressKey(*f.subsectionList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(FileBytes(), original);
  EXPECT_EQ(Contents(MemoryRecords()), Contents(kRecords));
}

TEST_F(OrganiseTest, AMoveIsRefusedOrDroppedWithoutChangingAnything) {
  MainWindow& f = StartWithBase();
  Choose(f, kNets, QStringLiteral("TCP"));
  const std::string original = FileBytes();
  struct Case {
    const char* what;
    QString answer;
    std::vector<Box> boxes;
  };
  // Базы already holds a TCP, so the first answer is refused; an empty answer is the chooser
  // cancelled.
  const Case cases[] = {
      {"the name is taken there",
       kBases,
       {{BoxKind::ChooseSection, QStringLiteral("Переместить подраздел «TCP» в раздел:")},
        {BoxKind::Message, QStringLiteral("В разделе «Базы» уже есть подраздел «TCP»")}}},
      {"cancelled",
       QString(),
       {{BoxKind::ChooseSection, QStringLiteral("Переместить подраздел «TCP» в раздел:")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.AnswerSection(c.answer);
    PressKey(*f.subsectionList, Qt::Key_F6);
    EXPECT_EQ(dialogs.TakeBoxes(), c.boxes);
    EXPECT_EQ(FileBytes(), original);
    ExpectShown(f, kNets, QStringLiteral("TCP"), QStringLiteral("протокол"));
    // Undo stays off, so neither a refused nor a cancelled move leaves a step to undo.
    EXPECT_FALSE(f.undoAction->isEnabled());
  }
}

// A drop as the subsection list's drag brings it: the model's own data,
// released over `section`'s entry of the section list. True when the section
// list took the drag on entering.
bool DropOnSection(MainWindow& f, const QString& subsection, const QString& section) {
  const QModelIndex dragged =
      f.subsectionList->model()->index(IndexOf(*f.subsectionList, subsection), 0);
  // The data comes from the list's own model, so the drop carries what the list's real drag would;
  // the unique_ptr owns the object mimeData returns.
  const std::unique_ptr<QMimeData> data(f.subsectionList->model()->mimeData({dragged}));
  // The centre of the target section's row, so both events land on that entry.
  const QPoint at =
      f.sectionList->visualRect(f.sectionList->model()->index(IndexOf(*f.sectionList, section), 0))
          .center();
  // The enter is sent first: a view that refuses it would not get a drop, so the function returns
  // false without dropping.
  QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.sectionList->viewport(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.sectionList->viewport(), &drop);
  return true;
}

TEST_F(OrganiseTest, DroppingASubsectionOnASectionMovesItThere) {
  MainWindow& f = StartWithBase();
  EXPECT_TRUE(f.subsectionList->dragEnabled());
  Choose(f, kNets, QStringLiteral("UDP"));
  const std::string original = FileBytes();

  // A drop on its own section is refused already on entering and writes nothing.
  EXPECT_FALSE(DropOnSection(f, QStringLiteral("UDP"), kNets)) << "its own section";
  EXPECT_EQ(FileBytes(), original);

  ASSERT_TRUE(DropOnSection(f, QStringLiteral("UDP"), kLanguages));
  ExpectShown(f, kLanguages, QStringLiteral("UDP"), QStringLiteral("датаграммы"));
  std::vector<FixtureRecord> expected = kRecords;
  expected[2].section = 3;
  EXPECT_EQ(Contents(ReadStoredBase().records), Contents(expected));
  const std::string moved = FileBytes();

  // A name the target has is refused as the key's move refuses it.
  Choose(f, kNets, QStringLiteral("TCP"));
  // The enter is accepted even though the name is taken; the refusal comes at the drop, in the
  // same words as the F6 move.
  ASSERT_TRUE(DropOnSection(f, QStringLiteral("TCP"), kBases));
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{
                {BoxKind::Message, QStringLiteral("В разделе «Базы» уже есть подраздел «TCP»")}}));
  EXPECT_EQ(FileBytes(), moved);
  ExpectShown(f, kNets, QStringLiteral("TCP"), QStringLiteral("протокол"));

  // The refused drop left no undo step, so one Ctrl+Z undoes the earlier move and restores the
  // original bytes.
  PressKey(*f.subsectionList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(FileBytes(), original);
}

TEST_F(OrganiseTest, CopyWithParametersFillsThePlaceholdersAndRemembersTheValues) {
  // <user> appears twice and <хост> once; the lone "a < b" is no placeholder and must come out as
  // it stands, as must the one in the description.
  const QString example = QStringLiteral("ssh <user>@<хост> # <user>, a < b");
  WriteBase({kNets}, {{1, QStringLiteral("SSH"), QStringLiteral("вход по ключу, a < b"), example}});
  const QString title = QStringLiteral("Значения параметров:");
  const QStringList names = {QStringLiteral("user"), QStringLiteral("хост")};
  auto copyWithParameters = [&](MainWindow& f) {
    // The clipboard is filled first, so a cancelled copy can be seen to leave it alone.
    ui::SetClipboardText(QStringLiteral("прежнее"));
    PressKey(*f.subsectionList, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  };
  {
    MainWindow& f = StartWindow();
    EXPECT_TRUE(f.paneMenu->actions().contains(f.copyWithParametersAction));
    Choose(f, kNets, QStringLiteral("SSH"));
    // The example pane is shown, since the copy takes the text of the shown pane, as the
    // description case further down shows.
    MouseClick(*f.switchTextButton);
    f.subsectionList->setFocus();

    // The answers follow the order in which the names are asked.
    dialogs.AnswerParameters(QStringList{QStringLiteral("root"), QStringLiteral("srv")});
    copyWithParameters(f);
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Parameters, title}}));
    EXPECT_EQ(dialogs.AskedParameters(), names) << "each name once, as they first appear";
    // On first use no value is offered yet.
    EXPECT_EQ(dialogs.PrefilledParameters(), (QStringList{QString(), QString()}));
    // Both <user> marks take the one answer root.
    EXPECT_EQ(ClipboardText(), QStringLiteral("ssh root@srv # root, a < b"));

    dialogs.AnswerParameters(std::nullopt);
    copyWithParameters(f);
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Parameters, title}}));
    // Even a cancelled dialog is prefilled with the last accepted values.
    EXPECT_EQ(dialogs.PrefilledParameters(),
              (QStringList{QStringLiteral("root"), QStringLiteral("srv")}));
    EXPECT_EQ(ClipboardText(), QStringLiteral("прежнее")) << "cancelled: nothing copied";

    // The copy button keeps copying the text as it is.
    MouseClick(*f.copyButton);
    EXPECT_EQ(ClipboardText(), example);

    // The description has no placeholders: copied as it is, nothing asked.
    MouseClick(*f.switchTextButton);
    f.subsectionList->setFocus();
    copyWithParameters(f);
    EXPECT_EQ(ClipboardText(), QStringLiteral("вход по ключу, a < b"));
    EXPECT_TRUE(dialogs.TakeBoxes().empty());
    CloseWindow();
  }
  // After CloseWindow the values are in the window's settings file, one key per name under
  // "parameters/".
  const QSettings settings(ui::WindowSettingsPath(), QSettings::IniFormat);
  EXPECT_EQ(settings.value(QStringLiteral("parameters/хост")).toString(), QStringLiteral("srv"));

  // The next run starts from the values used last.
  MainWindow& f = StartWindow();
  Choose(f, kNets, QStringLiteral("SSH"));
  MouseClick(*f.switchTextButton);
  f.subsectionList->setFocus();
  dialogs.AnswerParameters(QStringList{QStringLiteral("admin"), QStringLiteral("srv")});
  copyWithParameters(f);
  dialogs.TakeBoxes();
  // The dialog offers the values of the earlier run, root and srv, not the admin answered now.
  EXPECT_EQ(dialogs.PrefilledParameters(),
            (QStringList{QStringLiteral("root"), QStringLiteral("srv")}));
  EXPECT_EQ(ClipboardText(), QStringLiteral("ssh admin@srv # admin, a < b"));
}

TEST(SectionFilter, IgnoresCaseAndReadsYoAsYe) {
  // FilterSections returns places in this list. Blank input keeps all four; "е" keeps Ёлки through
  // ё read as е, Сети and елово; "ёл" and "ЕЛ" both keep places 0 and 2.
  const QStringList sections = {QStringLiteral("Ёлки"), QStringLiteral("Сети"),
                                QStringLiteral("елово"), QStringLiteral("SQL")};
  struct Case {
    QString typed;
    std::vector<int> places;
  };
  const Case cases[] = {
      {QString(), {0, 1, 2, 3}},        {QStringLiteral("  "), {0, 1, 2, 3}},
      {QStringLiteral("ёл"), {0, 2}},   {QStringLiteral("ЕЛ"), {0, 2}},
      {QStringLiteral("е"), {0, 1, 2}}, {QStringLiteral("sq"), {3}},
      {QStringLiteral("ети"), {1}},     {QStringLiteral("сетка"), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::FilterSections(sections, c.typed), c.places) << c.typed.toStdString();
}

// The chooser narrows as the user types and gives back the place in the
// sections it was given, not the row it shows.
TEST_F(OrganiseTest, TheChooserNarrowsAsTheUserTypes) {
  const QStringList sections = {QStringLiteral("Базы"), QStringLiteral("Ёлки"),
                                QStringLiteral("Языки")};
  ui::SectionChooser chooser(QStringLiteral("Куда?"), sections);
  EXPECT_EQ(chooser.sectionList->count(), 3);
  // With nothing typed, the first row is highlighted and its place is 0.
  EXPECT_EQ(chooser.Chosen(), 0);
  // "ки" keeps Ёлки and Языки; Down then highlights Языки, and Chosen gives its place 2 in the
  // sections given, not its row 1.
  Type(*chooser.filterField, QStringLiteral("ки"));
  EXPECT_EQ(chooser.sectionList->count(), 2);
  PressKey(*chooser.filterField, Qt::Key_Down);
  EXPECT_EQ(chooser.Chosen(), 2);
  Retype(*chooser.filterField, QStringLiteral("елк"));
  EXPECT_EQ(chooser.sectionList->count(), 1);
  // "елк" keeps only Ёлки, place 1, found through ё read as е.
  EXPECT_EQ(chooser.Chosen(), 1);
  Retype(*chooser.filterField, QStringLiteral("нет такого"));
  // With no row left, Chosen is -1.
  EXPECT_EQ(chooser.Chosen(), -1);

  // Enter in the filter takes the highlighted section.
  chooser.show();
  Retype(*chooser.filterField, QStringLiteral("яз"));
  PressKey(*chooser.filterField, Qt::Key_Return);
  // Return in the filter accepts the dialog with Языки, place 2.
  EXPECT_EQ(chooser.result(), QDialog::Accepted);
  EXPECT_EQ(chooser.Chosen(), 2);
}

}  // namespace
}  // namespace solvir::uitest

// Description and example: the view switch, the edit and its accept, copying
// the shown text from the button and from the panes' context menu. The window
// is driven as a user drives it: a section and a subsection are picked with
// the mouse, buttons are clicked, text is typed into the panes.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <optional>
#include <sstream>

#include "store/file_io.h"
#include "tests/ui/harness.h"
#include "tests/common/injected_fault.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;
using ui::TextPane;

const QString kAlgorithms = QStringLiteral("Алгоритмы");
const QString kNetworks = QStringLiteral("Сети");
const QString kSorting = QStringLiteral("Сортировка");
const QString kSearch = QStringLiteral("Поиск");
const QString kSortingText = QStringLiteral("Упорядочивает элементы.");
const QString kSortingExample = QStringLiteral("std::sort(v.begin(), v.end());");
const QString kSelectFirst = QStringLiteral("Сначала выберите подраздел в списке.");

// Slot 2 belongs to the other section: a write through a slot other than the
// selected one would show in a record of either section.
std::vector<FixtureRecord> Records(const QString& sortingText = kSortingText) {
  return {{1, kSorting, sortingText, kSortingExample},
          {2, QStringLiteral("TCP"), QStringLiteral("Надёжный поток байтов."),
           QStringLiteral("connect(fd, addr, len);")},
          {1, kSearch, QStringLiteral("Двоичный поиск."), QString()}};
}

// Every record with its position as the fixture base numbers it.
std::vector<FixtureRecord> Positioned(std::vector<FixtureRecord> records) {
  records[0].position = 1;
  records[1].position = 1;
  records[2].position = 2;
  return records;
}

// A day after the one the fixture base was written on: an accept stamps it.
constexpr double kLaterToday = UiTest::kToday + 7;

// What the user sees of the text controls, as one readable text, so a test
// can compare a whole state before and after.
std::string Describe(const MainWindow& f) {
  std::ostringstream out;
  out << "lock ";
  for (QWidget* control : f.ModeControls()) out << (control->isEnabledTo(&f) ? '1' : '0');
  out << "\nmode " << static_cast<int>(f.mode());
  const auto s = [](const QString& text) { return '"' + text.toStdString() + '"'; };
  out << "\nsBitBtn9 " << s(Caption(*f.editTextsButton));
  out << "\nsBitBtn10 " << f.exampleSwitched() << ' ' << s(Caption(*f.switchTextButton));
  out << "\nsLabelFX3 " << s(f.paneCaption->text());
  out << "\nshown " << (Visible(f.descriptionPane) ? "sRichEdit1 " : "")
      << (Visible(f.examplePane) ? "sRichEdit2" : "");
  out << "\nread-only " << f.descriptionPane->isReadOnly() << f.examplePane->isReadOnly();
  out << "\nsRichEdit1 " << s(f.descriptionPane->Text());
  out << "\nsRichEdit2 " << s(f.examplePane->Text());
  out << "\nsEdit2 " << s(f.subsectionNameField->text());
  out << "\nselected " << f.selection().CurrentSection() << ' '
      << f.selection().SelectedSubsection() << ' ' << f.subsectionList->CurrentRow();
  out << "\nCurrentRecord " << f.selection().CurrentRecord();
  out << "\ncancel buttons " << Visible(f.cancelSectionButton) << Visible(f.cancelSubsectionButton);
  // The window's own focus child: it is where the focus returns once a box closes.
  const QWidget* focus = f.focusWidget();
  out << "\nfocus " << (focus ? focus->objectName().toStdString() : "none");
  return out.str();
}

// Runs `act` on the popup or modal box that `open` brings up, from inside its
// own event loop. The timer dies with the call, so an act that never ran
// cannot fire into a later test.
void WhileOpen(const std::function<void()>& open, const std::function<void(QWidget&)>& act) {
  bool acted = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* shown = QApplication::activePopupWidget();
    if (!shown) shown = QApplication::activeModalWidget();
    if (!shown) {
      ADD_FAILURE() << "nothing opened";
      return;
    }
    act(*shown);
    acted = true;
    // An act that leaves it open must not hang the test.
    QTimer::singleShot(1000, shown, [shown] {
      if (!shown->isVisible()) return;
      ADD_FAILURE() << "the act left it open";
      shown->close();
    });
  });
  timer.start(0);
  open();
  EXPECT_TRUE(acted) << "the popup or box never opened";
}

class TextsTest : public UiTest {
 public:
  using UiTest::PressKey;
  using UiTest::Type;

  // The fixture base, with the subsection `subsection` of `section` picked
  // with the mouse.
  MainWindow& StartOn(const QString& section = kAlgorithms, const QString& subsection = kSorting,
                      const std::vector<FixtureRecord>& records = Records()) {
    WriteBase({kAlgorithms, kNetworks}, records);
    StartWindow();
    return Select(section, subsection);
  }

  MainWindow& Select(const QString& section, const QString& subsection) {
    MainWindow& f = Form();
    ReleaseMouseOver(*f.sectionList, section);
    ReleaseMouseOver(*f.subsectionList, subsection);
    EXPECT_EQ(f.subsectionNameField->text(), subsection);
    return f;
  }

  // A new window on the same directory, on the same subsection.
  MainWindow& Restart(const QString& section = kAlgorithms, const QString& subsection = kSorting) {
    CloseWindow();
    StartWindow();
    return Select(section, subsection);
  }

  static void ShowExample(MainWindow& f) {
    MouseClick(*f.switchTextButton);
    ASSERT_TRUE(Visible(f.examplePane));
  }

  // The first press of the edit button, answered Yes.
  void BeginEdit(MainWindow& f) {
    dialogs.AnswerYes();
    MouseClick(*f.editTextsButton);
    const std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].kind, BoxKind::Confirmation);
    ASSERT_EQ(f.mode(), ui::Mode::EditingTexts);
  }

  static TextPane& Shown(MainWindow& f) {
    return Visible(f.examplePane) ? *f.examplePane : *f.descriptionPane;
  }

  // A right-click where the panes lie, on whichever pane the user sees there,
  // then "Копировать все" in the menu that opens.
  static void CopyAllFromContextMenu(MainWindow& f) {
    const QPoint inWindow = f.descriptionPane->mapTo(&f, f.descriptionPane->rect().center());
    QWidget* target = f.childAt(inWindow);
    ASSERT_NE(target, nullptr);
    const QPoint local = target->mapFrom(&f, inWindow);
    WhileOpen(
        [&] {
          QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
          QCoreApplication::sendEvent(target, &event);
        },
        [&](QWidget& popup) {
          auto* menu = qobject_cast<QMenu*>(&popup);
          ASSERT_EQ(menu, f.paneMenu);
          QTest::mouseClick(menu, Qt::LeftButton, {},
                            menu->actionGeometry(f.copyAllAction).center());
        });
  }
};

// Lock-group states the text handlers leave.
const std::string kSubsectionSelected =
    LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5", "sBitBtn6", "sBitBtn8", "sRichEdit1",
                "sRichEdit2", "sBitBtn2", "sBitBtn9", "sBitBtn10"});
const std::string kTextEdit = LockBitsOf({"sRichEdit1", "sRichEdit2", "sBitBtn9"});

// ---------------------------------------------------------------------------
// The view switch

TEST_F(TextsTest, EachPressOfTheSwitchTogglesThePaneAndNothingElse) {
  MainWindow& f = StartOn();
  f.descriptionPane->setFocus();
  const std::string bitsBefore = LockBits();
  const std::string bytes = FileBytes();

  struct View {
    bool exampleShown;
    const char* label;
    const char* caption;
  };
  const View kAfterPress[] = {{true, "Пример:", "Описание"},
                              {false, "Описание:", "Пример"},
                              {true, "Пример:", "Описание"},
                              {false, "Описание:", "Пример"}};
  for (size_t press = 0; press < std::size(kAfterPress); ++press) {
    SCOPED_TRACE(testing::Message() << "press " << press + 1);
    const View& v = kAfterPress[press];
    MouseClick(*f.switchTextButton);
    EXPECT_EQ(f.exampleSwitched(), v.exampleShown);
    EXPECT_EQ(Visible(f.descriptionPane), !v.exampleShown);
    EXPECT_EQ(Visible(f.examplePane), v.exampleShown);
    EXPECT_EQ(f.paneCaption->text(), QString::fromUtf8(v.label));
    EXPECT_EQ(Caption(*f.switchTextButton), QString::fromUtf8(v.caption));
    // Texts, states and the file stay.
    EXPECT_EQ(f.descriptionPane->Text(), kSortingText);
    EXPECT_EQ(f.examplePane->Text(), kSortingExample);
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
    EXPECT_TRUE(f.examplePane->isReadOnly());
    EXPECT_EQ(LockBits(), bitsBefore);
    EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
    EXPECT_EQ(f.selection().CurrentRecord(), 1);
  }
  EXPECT_EQ(FileBytes(), bytes);
}

// ---------------------------------------------------------------------------
// Entering the edit

TEST_F(TextsTest, TheQuestionNamesTheShownTextAndYesUnlocksThatPane) {
  struct Case {
    bool exampleShown;
    const char* question;
  };
  for (const Case& c : {Case{false, "Изменить описание?"}, Case{true, "Изменить пример?"}}) {
    SCOPED_TRACE(c.question);
    MainWindow& f = StartOn();
    if (c.exampleShown) ShowExample(f);
    const std::string bytes = FileBytes();
    // The question comes before any change.
    f.editTextsButton->setFocus();
    const std::string expectedWhileAsked = Describe(f);
    std::string whileAsked;
    dialogs.onBox = [&](const Box&) { whileAsked = Describe(f); };
    dialogs.AnswerYes();

    MouseClick(*f.editTextsButton);

    EXPECT_EQ(dialogs.TakeBoxes(),
              (std::vector<Box>{{BoxKind::Confirmation, QString::fromUtf8(c.question)}}));
    EXPECT_EQ(whileAsked, expectedWhileAsked);
    TextPane& shown = c.exampleShown ? *f.examplePane : *f.descriptionPane;
    TextPane& hidden = c.exampleShown ? *f.descriptionPane : *f.examplePane;
    EXPECT_TRUE(Visible(&shown));
    EXPECT_FALSE(Visible(&hidden));
    EXPECT_EQ(QApplication::focusWidget(), &shown);
    EXPECT_FALSE(f.descriptionPane->isReadOnly());
    EXPECT_FALSE(f.examplePane->isReadOnly());
    EXPECT_EQ(LockBits(), kTextEdit);
    EXPECT_EQ(f.paneCaption->text(),
              c.exampleShown ? QStringLiteral("Пример:") : QStringLiteral("Описание:"));
    // The switch keeps saying what is shown.
    EXPECT_EQ(f.exampleSwitched(), c.exampleShown);
    EXPECT_EQ(Caption(*f.switchTextButton),
              c.exampleShown ? QStringLiteral("Описание") : QStringLiteral("Пример"));
    EXPECT_EQ(f.mode(), ui::Mode::EditingTexts);
    EXPECT_EQ(Caption(*f.editTextsButton), QStringLiteral("Принять"));
    EXPECT_FALSE(Visible(f.cancelSectionButton));
    EXPECT_FALSE(Visible(f.cancelSubsectionButton));
    EXPECT_EQ(FileBytes(), bytes) << "entering the edit writes nothing";

    // What is typed lands in the shown pane.
    Type(shown, QStringLiteral("Ж"));
    EXPECT_TRUE(shown.Text().startsWith(u'Ж'));
    CloseWindow();
  }
}

TEST_F(TextsTest, AnyAnswerButYesChangesNothing) {
  for (const int answer : {ui::mrCancel, kOk, 0}) {
    for (const bool exampleShown : {false, true}) {
      SCOPED_TRACE(testing::Message() << "answer " << answer << ", example " << exampleShown);
      MainWindow& f = StartOn();
      if (exampleShown) ShowExample(f);
      f.editTextsButton->setFocus();
      const std::string before = Describe(f);
      const std::string bytes = FileBytes();
      dialogs.Answer(answer);

      MouseClick(*f.editTextsButton);

      EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
      EXPECT_EQ(Describe(f), before);
      EXPECT_EQ(FileBytes(), bytes);
      CloseWindow();
    }
  }
}

// The real question box, answered as a user answers it.
TEST_F(TextsTest, TheRealQuestionBoxOnlyProceedsOnYes) {
  ui::SetApplicationTitle(QStringLiteral("База Сольвир"));
  WriteBase({kAlgorithms, kNetworks}, Records());
  ui::QtDialogs real;
  struct Answering {
    const char* name;
    std::function<void(QMessageBox&)> act;
    bool enters;
  };
  const Answering kAnswers[] = {
      {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
      {"closing the box", [](QMessageBox& box) { box.close(); }, false},
      {"Enter at once",
       [](QMessageBox& box) {
         ASSERT_EQ(box.focusWidget(), box.button(QMessageBox::Cancel));
         QTest::keyClick(box.focusWidget(), Qt::Key_Return);
       },
       false},
      {"a click on Cancel",
       [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Cancel), Qt::LeftButton); },
       false},
      {"a click on Yes",
       [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); },
       true},
  };
  for (const Answering& a : kAnswers) {
    SCOPED_TRACE(a.name);
    MainWindow f(real);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ReleaseMouseOver(*f.sectionList, kAlgorithms);
    ReleaseMouseOver(*f.subsectionList, kSorting);
    f.editTextsButton->setFocus();
    const std::string before = Describe(f);

    WhileOpen([&] { MouseClick(*f.editTextsButton); },
              [&](QWidget& shown) {
                auto* box = qobject_cast<QMessageBox*>(&shown);
                ASSERT_NE(box, nullptr);
                EXPECT_TRUE(QTest::qWaitForWindowActive(box));
                EXPECT_EQ(box->text(), QStringLiteral("Изменить описание?"));
                EXPECT_EQ(box->icon(), QMessageBox::Question);
                a.act(*box);
              });

    if (a.enters) {
      EXPECT_EQ(f.mode(), ui::Mode::EditingTexts);
      EXPECT_FALSE(f.descriptionPane->isReadOnly());
      EXPECT_EQ(f.focusWidget(), f.descriptionPane);
    } else {
      EXPECT_EQ(Describe(f), before);
    }
  }
}

// ---------------------------------------------------------------------------
// The accept

struct AcceptCase {
  const char* name;
  bool exampleShown;
  std::function<void(MainWindow&)> edit;  // run in the edit mode
  QString description;                    // the texts a restart shows
  QString example;
  std::optional<QString> storedDescription = std::nullopt;  // of the fixture; else the usual
  // What the file holds after the accept, where it differs from what a
  // restart shows: a changed text is stored with CR LF breaks.
  std::optional<QString> fileDescription = std::nullopt;
  std::optional<QString> fileExample = std::nullopt;
  // The characters the accept asks about, as the question lists them; the
  // answer is yes, and the panes then show them as the '?' stored.
  QString unheld = {};
};

const AcceptCase kAcceptCases[] = {
    {"nothing changed", false, [](MainWindow&) {}, kSortingText, kSortingExample},
    {"description typed, the example stored again", false,
     [](MainWindow& f) { TextsTest::Type(*f.descriptionPane, QStringLiteral("Быстро. ")); },
     QStringLiteral("Быстро. ") + kSortingText, kSortingExample},
    {"example typed in the example view, the description stored again", true,
     [](MainWindow& f) { TextsTest::Type(*f.examplePane, QStringLiteral("// пример\t")); },
     kSortingText, QStringLiteral("// пример\t") + kSortingExample},
    {"Enter typed in the pane", false,
     [](MainWindow& f) {
       TextsTest::Type(*f.descriptionPane, QStringLiteral("Итог:"));
       TextsTest::PressKey(*f.descriptionPane, Qt::Key_Return);
     },
     QStringLiteral("Итог:\n") + kSortingText, kSortingExample, std::nullopt,
     QStringLiteral("Итог:\r\n") + kSortingText},
    {"LF lines and blanks at both ends kept", false,
     [](MainWindow& f) {
       f.descriptionPane->setPlainText(QStringLiteral("  первая\nвторая\n\nчетвёртая\n "));
     },
     QStringLiteral("  первая\nвторая\n\nчетвёртая\n "), kSortingExample, std::nullopt,
     QStringLiteral("  первая\r\nвторая\r\n\r\nчетвёртая\r\n ")},
    {"CR LF lines pasted", false,
     [](MainWindow& f) {
       f.descriptionPane->setPlainText(QStringLiteral("строка 1\r\nстрока 2\r\n"));
     },
     QStringLiteral("строка 1\nстрока 2\n"), kSortingExample, std::nullopt,
     QStringLiteral("строка 1\r\nстрока 2\r\n")},
    // Texts nobody edited keep their bytes: an accept changes only what was
    // edited.
    {"CR LF lines of an older base, accepted unchanged", false, [](MainWindow&) {},
     QStringLiteral("старая\nбаза\n"), kSortingExample, QStringLiteral("старая\r\nбаза\r\n"),
     QStringLiteral("старая\r\nбаза\r\n")},
    {"lone CR and mixed breaks, accepted unchanged", false, [](MainWindow&) {},
     QStringLiteral("а\nб\nв\n"), kSortingExample, QStringLiteral("а\rб\r\nв\n"),
     QStringLiteral("а\rб\r\nв\n")},
    {"mixed breaks, one word typed: the whole text with CR LF", false,
     [](MainWindow& f) { TextsTest::Type(*f.descriptionPane, QStringLiteral("Ещё ")); },
     QStringLiteral("Ещё а\nб\nв\n"), kSortingExample, QStringLiteral("а\rб\r\nв\n"),
     QStringLiteral("Ещё а\r\nб\r\nв\r\n")},
    {"both emptied", false,
     [](MainWindow& f) {
       f.descriptionPane->clear();
       f.examplePane->clear();
     },
     QString(), QString()},
    {"every letter of the Russian alphabet", true,
     [](MainWindow& f) {
       f.examplePane->setPlainText(
           QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\n"
                          "абвгдеёжзийклмнопрстуфхцчшщъыьэюя №«»—€"));
     },
     kSortingText,
     QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\nабвгдеёжзийклмнопрстуфхцчшщъыьэюя №«»—€"),
     std::nullopt, std::nullopt,
     QStringLiteral(
         "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\r\nабвгдеёжзийклмнопрстуфхцчшщъыьэюя №«»—€")},
    {"characters outside code page 1251 come back as ?", false,
     [](MainWindow& f) { TextsTest::Type(*f.descriptionPane, QStringLiteral("✓ 日本 😀 ")); },
     QStringLiteral("? ?? ? ") + kSortingText, kSortingExample, std::nullopt, std::nullopt,
     std::nullopt, QStringLiteral("✓ 日 本 😀")},
};

TEST_F(TextsTest, AcceptStoresBothTextsAndARestartShowsThem) {
  for (const AcceptCase& c : kAcceptCases) {
    SCOPED_TRACE(c.name);
    std::vector<FixtureRecord> records = Records(c.storedDescription.value_or(kSortingText));
    MainWindow& f = StartOn(kAlgorithms, kSorting, records);
    if (c.exampleShown) ShowExample(f);
    BeginEdit(f);
    c.edit(f);
    const QString typedDescription = f.descriptionPane->Text();
    const QString typedExample = f.examplePane->Text();
    SetTodayForTesting(kLaterToday);

    if (!c.unheld.isEmpty()) dialogs.AnswerYes();
    MouseClick(*f.editTextsButton);

    EXPECT_EQ(dialogs.TakeBoxes(),
              c.unheld.isEmpty() ? std::vector<Box>{} : std::vector<Box>{UnheldQuestion(c.unheld)});
    // The window: the subsection-selected state, on the pane that was shown.
    EXPECT_EQ(LockBits(), kSubsectionSelected);
    EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
    EXPECT_EQ(Caption(*f.editTextsButton), QStringLiteral("Изменить"));
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
    EXPECT_TRUE(f.examplePane->isReadOnly());
    EXPECT_EQ(Visible(f.examplePane), c.exampleShown);
    EXPECT_EQ(Visible(f.descriptionPane), !c.exampleShown);
    EXPECT_EQ(f.exampleSwitched(), c.exampleShown);
    EXPECT_EQ(f.paneCaption->text(),
              c.exampleShown ? QStringLiteral("Пример:") : QStringLiteral("Описание:"));
    EXPECT_EQ(f.descriptionPane->Text(), c.unheld.isEmpty() ? typedDescription : c.description);
    EXPECT_EQ(f.examplePane->Text(), c.unheld.isEmpty() ? typedExample : c.example);
    EXPECT_EQ(f.catalog().Header().savedDate, kLaterToday);
    const QString fileDescription = c.fileDescription.value_or(c.description);
    const QString fileExample = c.fileExample.value_or(c.example);
    EXPECT_EQ(QString::fromStdU16String(f.catalog().Description(1)), fileDescription);
    EXPECT_EQ(QString::fromStdU16String(f.catalog().Example(1)), fileExample);

    // The file: this record's two texts, the date; nothing else.
    std::vector<FixtureRecord> expected = Positioned(records);
    expected[0].description = fileDescription;
    expected[0].example = fileExample;
    const StoredBase stored = ReadStoredBase();
    EXPECT_EQ(stored.records, expected);
    EXPECT_EQ(stored.sections, (QStringList{kAlgorithms, kNetworks}));
    EXPECT_EQ(stored.hat.savedDate, kLaterToday);
    EXPECT_EQ(stored.hat.recordCount, 3);

    // A new window shows them.
    MainWindow& again = Restart();
    EXPECT_EQ(again.descriptionPane->Text(), c.description);
    EXPECT_EQ(again.examplePane->Text(), c.example);
    EXPECT_TRUE(dialogs.TakeBoxes().empty());
    CloseWindow();
    SetTodayForTesting(kToday);
  }
}

// A megabyte on one line (with CR LF lines around it, as bases from the
// original platform hold them) shows, copies whole, and an accept of it
// unchanged leaves the file as it was.
TEST_F(TextsTest, AHugeOneLineTextShowsCopiesAndStaysAsStored) {
  const QString line = QString(1 << 20, u'ж') + QStringLiteral(" конец");
  const QString stored = QStringLiteral("начало\r\n") + line + QStringLiteral("\r\n");
  MainWindow& f = StartOn(kAlgorithms, kSorting, Records(stored));
  const QString shown = QStringLiteral("начало\n") + line + QStringLiteral("\n");
  EXPECT_EQ(f.descriptionPane->Text(), shown);
  MouseClick(*f.copyButton);
  EXPECT_EQ(ClipboardText(), shown);

  BeginEdit(f);
  MouseClick(*f.editTextsButton);
  EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
  EXPECT_EQ(ReadStoredBase().records, Positioned(Records(stored)));
}

// Going back from the question about characters the base cannot hold keeps
// the edit open with everything typed, and writes nothing.
TEST_F(TextsTest, AnAcceptWithUnheldCharactersCanGoBackToTheEdit) {
  MainWindow& f = StartOn(kAlgorithms, kSorting, Records(kSortingText));
  BeginEdit(f);
  Type(*f.descriptionPane, QStringLiteral("Ракета 🚀, 中文 → "));
  const QString typedDescription = f.descriptionPane->Text();
  const QString typedExample = f.examplePane->Text();
  const std::string before = FileBytes();

  dialogs.AnswerCancel();
  MouseClick(*f.editTextsButton);

  EXPECT_EQ(dialogs.TakeBoxes(), std::vector<Box>{UnheldQuestion(QStringLiteral("🚀 中 文 →"))});
  EXPECT_EQ(f.mode(), ui::Mode::EditingTexts);
  EXPECT_FALSE(f.descriptionPane->isReadOnly());
  EXPECT_EQ(f.focusWidget(), f.descriptionPane);
  EXPECT_EQ(f.descriptionPane->Text(), typedDescription);
  EXPECT_EQ(f.examplePane->Text(), typedExample);
  EXPECT_EQ(FileBytes(), before);
}

// Line breaks come back as the pane gave them: what the pane held at the
// accept is what it holds after a restart; the file holds it with CR LF.
TEST_F(TextsTest, AcceptedLineBreaksComeBackIdenticalAfterARestart) {
  for (const QString& text : {QStringLiteral("а\r\nб\r\n"), QStringLiteral("а\nб\n"),
                              QStringLiteral("а\rб"), QStringLiteral("\n\n")}) {
    SCOPED_TRACE(text.toStdString());
    MainWindow& f = StartOn();
    BeginEdit(f);
    f.descriptionPane->setPlainText(text);
    f.examplePane->setPlainText(text);
    const QString paneGave = f.descriptionPane->Text();
    MouseClick(*f.editTextsButton);

    EXPECT_EQ(ReadStoredBase().records[0].description,
              QString(paneGave).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    MainWindow& again = Restart();
    EXPECT_EQ(again.descriptionPane->Text(), paneGave);
    EXPECT_EQ(again.examplePane->Text(), paneGave);
    // A second accept without a change stores the very same texts.
    const std::string bytes = FileBytes();
    BeginEdit(again);
    MouseClick(*again.editTextsButton);
    EXPECT_EQ(FileBytes(), bytes);
    CloseWindow();
  }
}

TEST_F(TextsTest, AcceptIntoASubsectionOfTheOtherSectionTouchesOnlyIt) {
  MainWindow& f = StartOn(kNetworks, QStringLiteral("TCP"));
  ASSERT_EQ(f.selection().CurrentRecord(), 2);
  BeginEdit(f);
  Type(*f.descriptionPane, QStringLiteral("TCP: "));
  MouseClick(*f.editTextsButton);

  std::vector<FixtureRecord> expected = Positioned(Records());
  expected[1].description = QStringLiteral("TCP: ") + expected[1].description;
  EXPECT_EQ(ReadStoredBase().records, expected);
}

// A failed rewrite leaves the file and memory as they were, and the typed
// texts in the edit, ready for another accept.
TEST_F(TextsTest, FailedRewriteKeepsTheOldBaseAndTheTypedTexts) {
  struct FaultCase {
    const char* name;
    io::Op op;
    int nth;
  };
  const FaultCase kFaults[] = {{"open", io::Op::Open, 1},
                               {"first write", io::Op::Write, 1},
                               {"close", io::Op::Close, 1},
                               {"sync", io::Op::Sync, 1},
                               {"rename", io::Op::Rename, 1}};
  for (const FaultCase& fault : kFaults) {
    for (const bool exampleShown : {false, true}) {
      SCOPED_TRACE(testing::Message() << fault.name << ", example " << exampleShown);
      MainWindow& f = StartOn();
      if (exampleShown) ShowExample(f);
      const std::string bytes = FileBytes();
      const SubsectionRecord recordBefore = f.catalog().Record(1);
      BeginEdit(f);
      TextPane& shown = Shown(f);
      Type(shown, QStringLiteral("Новое: "));
      const QString description = f.descriptionPane->Text();
      const QString example = f.examplePane->Text();
      const std::string editState = Describe(f);
      SetTodayForTesting(kLaterToday);
      {
        fault::InjectedFault armed({fault.op, fault.nth});
        MouseClick(*f.editTextsButton);
      }

      const std::vector<Box> boxes = dialogs.TakeBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].kind, BoxKind::Error);
      EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Не удалось записать базу")))
          << boxes[0].text.toStdString();
      EXPECT_EQ(FileBytes(), bytes);
      const SubsectionRecord& record = f.catalog().Record(1);
      EXPECT_EQ(record.description, recordBefore.description);
      EXPECT_EQ(record.example, recordBefore.example);
      EXPECT_EQ(f.catalog().Header().savedDate, kToday);
      // Still editing, on the same pane, with what was typed.
      EXPECT_EQ(Describe(f), editState);
      EXPECT_EQ(LockBits(), kTextEdit);

      // The next accept stores them.
      MouseClick(*f.editTextsButton);
      EXPECT_TRUE(dialogs.TakeBoxes().empty());
      EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
      EXPECT_EQ(LockBits(), kSubsectionSelected);
      const StoredBase stored = ReadStoredBase();
      EXPECT_EQ(stored.records[0].description, description);
      EXPECT_EQ(stored.records[0].example, example);
      EXPECT_EQ(stored.hat.savedDate, kLaterToday);
      CloseWindow();
      SetTodayForTesting(kToday);
    }
  }
}

// ---------------------------------------------------------------------------
// A subsection that is no longer selected

// Breaks of the pairing through which an edit writes: the current record and
// the subsection selected in the current section. A real delete breaks it and
// locks the edit button with it (AfterARealDelete... below), and nothing the
// user can reach while the button is usable breaks it; so these break it
// through the catalog. The refusal is the catalog's, the window has to show it.
struct StaleCase {
  const char* name;
  std::function<void(MainWindow&)> breakSelection;
};
const StaleCase kStaleCases[] = {
    {"the record forgotten, the subsection still highlighted",
     [](MainWindow& f) { f.selection().ForgetCurrentRecord(); }},
    {"no subsection selected, the record kept",
     [](MainWindow& f) {
       f.selection().ClearSubsection();
       f.subsectionList->ClearSelection();
     }},
    {"no subsection selected and no record",
     [](MainWindow& f) {
       f.selection().ForgetCurrentRecord();
       f.selection().ClearSubsection();
       f.subsectionList->ClearSelection();
     }},
    {"another subsection of the section selected, the record kept",
     [](MainWindow& f) { f.selection().HighlightSubsection(1); }},
    {"a subsection of the other section selected, the record kept",
     [](MainWindow& f) {
       f.selection().SelectSection(1, f.catalog().ListSection(1));
       f.selection().HighlightSubsection(0);
     }},
};

TEST_F(TextsTest, NoEditStartsWithoutASelectedSubsection) {
  for (const StaleCase& c : kStaleCases) {
    SCOPED_TRACE(c.name);
    MainWindow& f = StartOn();
    c.breakSelection(f);
    ASSERT_TRUE(Enabled(f.editTextsButton));
    f.editTextsButton->setFocus();
    const std::string before = Describe(f);
    const std::string bytes = FileBytes();

    MouseClick(*f.editTextsButton);  // no question is scripted: none may be asked

    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kSelectFirst}}));
    EXPECT_EQ(Describe(f), before);
    EXPECT_EQ(FileBytes(), bytes);
    CloseWindow();
  }
}

TEST_F(TextsTest, AcceptWritesNothingOnceTheSubsectionIsNoLongerSelected) {
  for (const StaleCase& c : kStaleCases) {
    for (const bool exampleShown : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << ", example " << exampleShown);
      MainWindow& f = StartOn();
      if (exampleShown) ShowExample(f);
      const std::string bytes = FileBytes();
      const std::vector<FixtureRecord> records = MemoryRecords();
      BeginEdit(f);
      Type(Shown(f), QStringLiteral("не сюда "));
      const QString description = f.descriptionPane->Text();
      const QString example = f.examplePane->Text();
      // Nothing the user can reach during the edit does this; the accept
      // must not rely on that.
      c.breakSelection(f);
      SetTodayForTesting(kLaterToday);

      MouseClick(*f.editTextsButton);

      EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kSelectFirst}}));
      EXPECT_EQ(FileBytes(), bytes);
      EXPECT_EQ(f.catalog().Header().savedDate, kToday);
      EXPECT_EQ(MemoryRecords(), records);
      // No subsection: lists and add usable, nothing to edit; the typed
      // texts stay readable and copyable.
      EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5", "sRichEdit1",
                                        "sRichEdit2", "sBitBtn2", "sBitBtn10"}));
      EXPECT_EQ(f.mode(), ui::Mode::SubsectionGone);
      EXPECT_EQ(Caption(*f.editTextsButton), QStringLiteral("Изменить"));
      EXPECT_TRUE(f.descriptionPane->isReadOnly());
      EXPECT_TRUE(f.examplePane->isReadOnly());
      EXPECT_EQ(f.descriptionPane->Text(), description);
      EXPECT_EQ(f.examplePane->Text(), example);
      EXPECT_EQ(Visible(f.examplePane), exampleShown);
      EXPECT_EQ(f.selection().SelectedSubsection(), -1);
      EXPECT_EQ(f.subsectionList->CurrentRow(), -1);
      EXPECT_EQ(f.subsectionNameField->text(), QString());
      EXPECT_EQ(f.selection().CurrentRecord(), 0);

      // A fresh selection edits the record it shows.
      Select(kAlgorithms, kSearch);
      BeginEdit(f);
      MouseClick(*f.editTextsButton);
      EXPECT_TRUE(dialogs.TakeBoxes().empty());
      EXPECT_EQ(ReadStoredBase().records, Positioned(Records()));
      CloseWindow();
      SetTodayForTesting(kToday);
    }
  }
}

// The same road through the real delete: its record's slot is taken by the
// record behind it, which no edit may reach by the old number.
TEST_F(TextsTest, AfterARealDeleteTheTextsAreEditedOnlyThroughANewSelection) {
  MainWindow& f = StartOn();
  dialogs.AnswerYes();
  MouseClick(*f.deleteSubsectionButton);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);
  ASSERT_EQ(f.catalog().Header().recordCount, 2);
  const std::string bytes = FileBytes();
  f.editTextsButton->setFocus();
  const std::string before = Describe(f);

  MouseClick(*f.editTextsButton);  // a locked button: nothing happens
  EXPECT_FALSE(Enabled(f.editTextsButton));
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  // And the catalog itself has no record left to write through.
  EXPECT_EQ(f.selection().CurrentRecord(), 0);
  EXPECT_FALSE(f.selection().CurrentRecordIsSelected());
  EXPECT_EQ(f.catalog().SetTexts(f.selection().CurrentRecord(), u"не сюда", u"не сюда"),
            Refusal::NoSubsection);
  EXPECT_EQ(Describe(f), before);
  EXPECT_EQ(FileBytes(), bytes);

  Select(kAlgorithms, kSearch);
  BeginEdit(f);
  Type(*f.descriptionPane, QStringLiteral("Быстрый. "));
  MouseClick(*f.editTextsButton);
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  std::vector<FixtureRecord> expected = Positioned(Records());
  expected.erase(expected.begin());
  expected[1].position = 1;
  expected[1].description = QStringLiteral("Быстрый. ") + expected[1].description;
  EXPECT_EQ(ReadStoredBase().records, expected);
}

// ---------------------------------------------------------------------------
// Copying

struct CopyCase {
  const char* name;
  bool exampleShown;
  QString description;
  QString example;
  int selectFrom, selectTo;  // a selection in the shown pane; equal for none
  QString copied;
};

const CopyCase kCopyCases[] = {
    {"the description, a part of it selected", false, QStringLiteral("целиком весь текст"),
     QStringLiteral("пример"), 3, 8, QStringLiteral("целиком весь текст")},
    {"the example when it is shown", true, QStringLiteral("описание"),
     QStringLiteral("пример целиком"), 0, 6, QStringLiteral("пример целиком")},
    {"an empty description", false, QString(), QStringLiteral("пример"), 0, 0, QString()},
    {"an empty example", true, QStringLiteral("описание"), QString(), 0, 0, QString()},
    {"lines", false, QStringLiteral("раз\r\nдва\nтри"), QString(), 4, 6,
     QStringLiteral("раз\nдва\nтри")},
};

TEST_F(TextsTest, CopyTakesTheWholeShownPane) {
  const std::pair<const char*, std::function<void(MainWindow&)>> kRoutes[] = {
      {"the copy button", [](MainWindow& f) { MouseClick(*f.copyButton); }},
      {"the context menu", [](MainWindow& f) { CopyAllFromContextMenu(f); }},
  };
  for (const CopyCase& c : kCopyCases) {
    for (const auto& [route, copy] : kRoutes) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << route);
      std::vector<FixtureRecord> records = Records();
      records[0].description = c.description;
      records[0].example = c.example;
      MainWindow& f = StartOn(kAlgorithms, kSorting, records);
      if (c.exampleShown) ShowExample(f);
      QTextCursor cursor = Shown(f).textCursor();
      cursor.setPosition(c.selectFrom);
      cursor.setPosition(c.selectTo, QTextCursor::KeepAnchor);
      Shown(f).setTextCursor(cursor);
      ui::SetClipboardText(QStringLiteral("что-то прежнее"));
      f.copyButton->setFocus();  // where a click on it puts the focus
      const std::string before = Describe(f);

      copy(f);

      EXPECT_EQ(ClipboardText(), c.copied);
      EXPECT_EQ(Describe(f), before);
      CloseWindow();
    }
  }
}

TEST_F(TextsTest, DuringTheEditOnlyTheContextMenuCopiesTheUnacceptedText) {
  for (const bool exampleShown : {false, true}) {
    SCOPED_TRACE(exampleShown ? "example" : "description");
    MainWindow& f = StartOn();
    if (exampleShown) ShowExample(f);
    const std::string bytes = FileBytes();
    BeginEdit(f);
    Type(Shown(f), QStringLiteral("ещё не принято "));
    const QString typed = Shown(f).Text();
    ui::SetClipboardText(QStringLiteral("что-то прежнее"));

    MouseClick(*f.copyButton);  // disabled: the click goes nowhere
    EXPECT_EQ(ClipboardText(), QStringLiteral("что-то прежнее"));

    CopyAllFromContextMenu(f);
    EXPECT_EQ(ClipboardText(), typed);
    EXPECT_EQ(f.mode(), ui::Mode::EditingTexts);
    EXPECT_EQ(LockBits(), kTextEdit);
    EXPECT_EQ(FileBytes(), bytes);
    CloseWindow();
  }
}

// ---------------------------------------------------------------------------
// The states of the text controls

TEST_F(TextsTest, TextControlsFollowTheSelectionAndTheEdit) {
  enum class Panes { EmptyDisabled, ReadOnlyWithTexts, WritableWithTexts };
  struct Row {
    const char* name;
    std::function<void(TextsTest&, MainWindow&)> reach;
    std::string lockBits;
    bool editing;
    const char* editCaption;
    Panes panes;
  };
  const std::string sectionSelected =
      LockBitsOf({"sListBox3", "sBitBtn3", "sBitBtn4", "sBitBtn7", "sListBox4", "sBitBtn5"});
  const Row kRows[] = {
      {"at start", [](TextsTest&, MainWindow&) {}, LockBitsOf({"sListBox3", "sBitBtn3"}), false,
       "Изменить", Panes::EmptyDisabled},
      {"after a section selection",
       [](TextsTest&, MainWindow& f) { ReleaseMouseOver(*f.sectionList, kAlgorithms); },
       sectionSelected, false, "Изменить", Panes::EmptyDisabled},
      {"after a section selection that follows a subsection",
       [](TextsTest& t, MainWindow& f) {
         t.Select(kAlgorithms, kSorting);
         ShowExample(f);
         ReleaseMouseOver(*f.sectionList, kNetworks);
       },
       sectionSelected, false, "Изменить", Panes::EmptyDisabled},
      {"subsection selected", [](TextsTest& t, MainWindow&) { t.Select(kAlgorithms, kSorting); },
       kSubsectionSelected, false, "Изменить", Panes::ReadOnlyWithTexts},
      {"text edit",
       [](TextsTest& t, MainWindow& f) {
         t.Select(kAlgorithms, kSorting);
         t.BeginEdit(f);
       },
       kTextEdit, true, "Принять", Panes::WritableWithTexts},
      {"after an accept",
       [](TextsTest& t, MainWindow& f) {
         t.Select(kAlgorithms, kSorting);
         t.BeginEdit(f);
         MouseClick(*f.editTextsButton);
       },
       kSubsectionSelected, false, "Изменить", Panes::ReadOnlyWithTexts},
      {"after an accept in the example view",
       [](TextsTest& t, MainWindow& f) {
         t.Select(kAlgorithms, kSorting);
         ShowExample(f);
         t.BeginEdit(f);
         MouseClick(*f.editTextsButton);
       },
       kSubsectionSelected, false, "Изменить", Panes::ReadOnlyWithTexts},
      {"reselected during the example view",
       [](TextsTest& t, MainWindow& f) {
         t.Select(kAlgorithms, kSorting);
         ShowExample(f);
         t.Select(kAlgorithms, kSearch);
       },
       kSubsectionSelected, false, "Изменить", Panes::ReadOnlyWithTexts},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    WriteBase({kAlgorithms, kNetworks}, Records());
    MainWindow& f = StartWindow();
    row.reach(*this, f);

    EXPECT_EQ(LockBits(), row.lockBits);
    EXPECT_EQ(f.mode() == ui::Mode::EditingTexts, row.editing);
    EXPECT_EQ(Caption(*f.editTextsButton), QString::fromUtf8(row.editCaption));
    switch (row.panes) {
      case Panes::EmptyDisabled:
        EXPECT_TRUE(f.descriptionPane->Text().isEmpty());
        EXPECT_TRUE(f.examplePane->Text().isEmpty());
        break;
      case Panes::ReadOnlyWithTexts:
      case Panes::WritableWithTexts: {
        const bool writable = row.panes == Panes::WritableWithTexts;
        EXPECT_EQ(f.descriptionPane->isReadOnly(), !writable);
        EXPECT_EQ(f.examplePane->isReadOnly(), !writable);
        const int32_t slot = f.selection().CurrentRecord();
        EXPECT_EQ(f.descriptionPane->Text(),
                  QString::fromStdU16String(f.catalog().Description(slot)));
        EXPECT_EQ(f.examplePane->Text(), QString::fromStdU16String(f.catalog().Example(slot)));
        EXPECT_TRUE(f.selection().CurrentRecordIsSelected());
        break;
      }
    }
    EXPECT_TRUE(dialogs.TakeBoxes().empty());
    CloseWindow();
  }
}

}  // namespace
}  // namespace solvir::uitest

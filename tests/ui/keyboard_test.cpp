// The window from the keyboard: the highlighted entry is the one the buttons
// act on, however the highlight moved; every button's key, acting only where
// the mode enables the button; Enter and Esc; the add field's text selected;
// accessible names; the panes' fonts, zoom and menu.
#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;
using ui::Mode;

// Start writes these three names as the stored section table, in this order. The tests take Linux,
// Git and the third as table indexes 0, 1 and 2, whatever order the sorted list shows them in.
const QString kLinux = QStringLiteral("Linux");
const QString kGit = QStringLiteral("Git");
const QString kEmpty = QStringLiteral("Пустой");

// Linux's subsections in table order; the list shows them sorted:
// awk grep ls sed tar.
const QStringList kTools = {QStringLiteral("tar"), QStringLiteral("grep"), QStringLiteral("ls"),
                            QStringLiteral("awk"), QStringLiteral("sed")};

// This is the warning expected each time Esc leaves an edit whose text differs from the stored
// one. Three tests compare the harness's boxes against it.
const Box kDropEditQuestion{
    BoxKind::Warning,
    QStringLiteral("Отменить правку описания и примера?\nНабранный текст не сохранится.")};

// This gives the description stored for each record. ExpectCurrent and the edit tests rebuild the
// same text from it, so the fixture and the expectations cannot drift apart.
QString About(const QString& name) {
  return QStringLiteral("о ") + name;
}
// The example holds a line break and a tab, so the example pane gets multi-line text with a tab in
// it rather than a single word.
QString ExampleOf(const QString& name) {
  return name + QStringLiteral(" -h\n\tотступ");
}

// This gives the stored records in table order: the five tools of kTools under section 1, then
// commit under section 2 with an empty example. So records[0] is tar and records[1] is grep, which
// the edit tests rely on.
std::vector<FixtureRecord> Records() {
  std::vector<FixtureRecord> records;
  for (const QString& tool : kTools) records.push_back({1, tool, About(tool), ExampleOf(tool)});
  records.push_back({2, QStringLiteral("commit"), About(QStringLiteral("commit")), QString()});
  return records;
}

// This must match the window's warning to the character, since the tests compare whole boxes. The
// subsection name follows the fixed text.
QString SubsectionDeleteWarning(const QString& name) {
  return QStringLiteral("Удалить!? подраздел в месте с его описанием и примером?\nПодраздел: ") +
         name;
}
// The count is the number of subsections the section holds. For example, Linux gives 5, Git gives
// 1 and the third section gives 0, as the tests below pass them.
QString SectionDeleteWarning(const QString& name, int subsections) {
  return QStringLiteral("Удалить раздел с его подразделами!?\nРаздел: ") + name +
         QStringLiteral("\nВ разделе подразделов: ") + QString::number(subsections);
}

// Something other than any text of the base, to see whether a copy happened.
void SetClipboardTextForTest() {
  // After this call, a clipboard still holding this text proves that no copy happened.
  ui::SetClipboardText(QStringLiteral("прежнее"));
}

// This lists the stored names in table order, not in the list's sorted order. Deletion tests
// compare it against kTools with one name removed and commit appended.
QStringList StoredNames(const StoredBase& stored) {
  QStringList names;
  for (const FixtureRecord& r : stored.records) names.append(r.name);
  return names;
}

// This fixture builds every case on a freshly written base, so a case that deletes or writes
// cannot affect the next one.
class KeyboardTest : public UiTest {
 protected:
  // The old window is closed before the base is rewritten, so each new window loads the fresh
  // file. This lets the loops below call Start once per case.
  MainWindow& Start() {
    CloseWindow();
    WriteBase({kLinux, kGit, kEmpty}, Records());
    return StartWindow();
  }

  // Linux clicked, then `tool` clicked.
  MainWindow& StartOn(const QString& tool) {
    // The mouse release on each list is what makes the entry current and leaves the focus in the
    // subsection list, which the first test asserts.
    MainWindow& f = Start();
    ReleaseMouseOver(*f.sectionList, kLinux);
    ReleaseMouseOver(*f.subsectionList, tool);
    return f;
  }

  // The window shows `tool` as the current subsection, everywhere.
  void ExpectCurrent(const QString& tool) {
    // Every view of the current entry is checked: list row, name field, both panes, mode, the
    // selection and the catalog name. A highlight that moved without the selection following
    // therefore fails at least one check.
    const MainWindow& f = Form();
    EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), tool);
    EXPECT_EQ(f.subsectionNameField->text(), tool);
    EXPECT_EQ(f.descriptionPane->Text(), About(tool));
    EXPECT_EQ(f.examplePane->Text(), ExampleOf(tool));
    EXPECT_EQ(f.mode(), Mode::SubsectionSelected);
    // CurrentRecord is only read below once a record is known to be selected; ASSERT stops the
    // check before that read otherwise.
    ASSERT_TRUE(f.selection().CurrentRecordIsSelected());
    EXPECT_EQ(QString::fromStdU16String(f.catalog().Name(f.selection().CurrentRecord())), tool);
  }
};

// ---------------------------------------------------------------------------
// The highlight is the current entry

// Clicked "ls", moved the highlight by a key, deleted: the highlighted entry
// goes, and no other.
TEST_F(KeyboardTest, EveryKeyThatMovesTheHighlightMakesItsEntryTheOneDeleted) {
  // Each case gives a key and the subsection its move should make current.
  struct Case {
    const char* name;
    Qt::Key key;
    QString lands;
  };
  // Starting from ls in the sorted list awk grep ls sed tar: Up lands on grep, Down on sed, Home
  // and Page Up on awk, End and Page Down on tar. Typing s lands on sed, the first name starting
  // with s.
  const Case cases[] = {
      {"Up", Qt::Key_Up, QStringLiteral("grep")},
      {"Down", Qt::Key_Down, QStringLiteral("sed")},
      {"Home", Qt::Key_Home, QStringLiteral("awk")},
      {"End", Qt::Key_End, QStringLiteral("tar")},
      {"Page Up", Qt::Key_PageUp, QStringLiteral("awk")},
      {"Page Down", Qt::Key_PageDown, QStringLiteral("tar")},
      {"first letter", Qt::Key_S, QStringLiteral("sed")},
  };
  // Each key is tried twice, once deleting with the Delete key and once with the button, so both
  // paths must act on the highlighted entry.
  for (const Case& c : cases) {
    for (const bool byKey : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byKey ? ", Delete" : ", button"));
      // A fresh window is needed on each pass because the previous pass deleted a record from the
      // base.
      MainWindow& f = StartOn(QStringLiteral("ls"));
      ASSERT_EQ(QApplication::focusWidget(), f.subsectionList) << "the click left the focus there";
      // The letter is typed as text so the list's keyboard search sees it, rather than as a bare
      // key press.
      if (c.key == Qt::Key_S)
        Type(*f.subsectionList, QStringLiteral("s"));
      else
        PressKey(*f.subsectionList, c.key);
      ExpectCurrent(c.lands);

      // The answer is set before the delete, because the warning box opens during the key press or
      // click and is answered there.
      dialogs.AnswerYes();
      if (byKey)
        PressKey(*f.subsectionList, Qt::Key_Delete);
      else
        MouseClick(*f.deleteSubsectionButton);

      EXPECT_EQ(dialogs.TakeBoxes(),
                (std::vector<Box>{{BoxKind::Warning, SubsectionDeleteWarning(c.lands)}}));
      // This builds the expected stored order: table order minus the deleted tool, with commit
      // last. For End, which deletes tar, that gives grep ls awk sed commit.
      QStringList left = kTools;
      left.removeOne(c.lands);
      left.append(QStringLiteral("commit"));
      EXPECT_EQ(StoredNames(ReadStoredBase()), left);
      EXPECT_EQ(f.mode(), Mode::SubsectionGone);
    }
  }
}

// The road of the report: tar clicked, Up twice, «Удалить».
TEST_F(KeyboardTest, UpTwiceFromTarDeletesGrepAndKeepsTar) {
  // In the sorted list, two Ups from tar go tar, sed, ls, and a third reaches grep. Only grep may
  // go, and tar must remain unchanged.
  MainWindow& f = StartOn(QStringLiteral("tar"));
  PressKey(*f.subsectionList, Qt::Key_Up);
  PressKey(*f.subsectionList, Qt::Key_Up);
  ExpectCurrent(QStringLiteral("ls"));
  PressKey(*f.subsectionList, Qt::Key_Up);
  ExpectCurrent(QStringLiteral("grep"));

  dialogs.AnswerYes();
  MouseClick(*f.deleteSubsectionButton);
  EXPECT_EQ(
      dialogs.TakeBoxes(),
      (std::vector<Box>{{BoxKind::Warning, SubsectionDeleteWarning(QStringLiteral("grep"))}}));
  const StoredBase stored = ReadStoredBase();
  EXPECT_FALSE(StoredNames(stored).contains(QStringLiteral("grep")));
  ASSERT_TRUE(StoredNames(stored).contains(QStringLiteral("tar")));
  // tar stays the first stored record, and every field of it, including the last one, must compare
  // equal.
  EXPECT_EQ(stored.records[0],
            (FixtureRecord{1, QStringLiteral("tar"), About(QStringLiteral("tar")),
                           ExampleOf(QStringLiteral("tar")), 1}));
}

// One key moves the section highlight. The entry it lands on must then be shown, be the current
// section, and be the section deleted.
TEST_F(KeyboardTest, TheSectionHighlightedByKeysIsTheOneListedAndDeleted) {
  MainWindow& f = Start();
  ReleaseMouseOver(*f.sectionList, kLinux);
  // Linux's row depends on how the section names sort. Moving toward whichever neighbour exists
  // keeps the single key press inside the list.
  const int row = f.sectionList->CurrentRow();
  // Whichever neighbour the Russian order gives Linux.
  const bool up = row > 0;
  PressKey(*f.sectionList, up ? Qt::Key_Up : Qt::Key_Down);
  const QString section = f.sectionList->Item(f.sectionList->CurrentRow());
  ASSERT_NE(section, kLinux);
  EXPECT_EQ(f.sectionNameField->text(), section);
  EXPECT_EQ(f.mode(), Mode::SectionSelected);
  const QStringList sections = {kLinux, kGit, kEmpty};
  // The selection holds the stored table index, not the list row. For example, Git must give 1
  // even if it is listed first.
  EXPECT_EQ(f.selection().CurrentSection(), sections.indexOf(section));
  // Of the two possible neighbours, only Git has a subsection (commit); the other section has
  // none.
  const int subsections = section == kGit ? 1 : 0;
  EXPECT_EQ(f.subsectionList->Count(), subsections);

  dialogs.AnswerYes();
  PressKey(*f.sectionList, Qt::Key_Delete);
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::Warning, SectionDeleteWarning(section, subsections)}}));
  QStringList left = sections;
  left.removeOne(section);
  EXPECT_EQ(ReadStoredBase().sections, left);
  // Six records are stored. Deleting a section removes its subsections with it: 6 - 1 = 5 for Git,
  // 6 for the empty section.
  EXPECT_EQ(StoredNames(ReadStoredBase()).size(), kTools.size() + 1 - subsections);
}

// Ctrl+click and Ctrl+Space would take the highlight off the current entry in
// a plain list; here it stays, and so does everything the entry shows.
TEST_F(KeyboardTest, NothingTakesTheHighlightOffTheCurrentEntry) {
  // Both Ctrl+click and Ctrl+Space are sent onto the entry that is already current. After each,
  // all views must still show grep.
  MainWindow& f = StartOn(QStringLiteral("grep"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("grep"), Qt::LeftButton, Qt::ControlModifier);
  ExpectCurrent(QStringLiteral("grep"));
  PressKey(*f.subsectionList, Qt::Key_Space, Qt::ControlModifier);
  ExpectCurrent(QStringLiteral("grep"));
  // A Ctrl+click on the current section must leave it current too, at table index 0.
  ReleaseMouseOver(*f.sectionList, kLinux, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), kLinux);
  EXPECT_EQ(f.selection().CurrentSection(), 0);
}

// Moving into a list with Tab highlights nothing by itself: the first Down
// makes the first entry current, and nothing was selected before it.
TEST_F(KeyboardTest, TheFirstDownInAFreshListPicksTheFirstEntry) {
  // Straight after start, the focus is in the section list, but no row is current and no section
  // is selected.
  MainWindow& f = Start();
  ASSERT_EQ(QApplication::focusWidget(), f.sectionList);
  EXPECT_EQ(f.selection().CurrentSection(), -1);
  EXPECT_FALSE(f.sectionList->currentIndex().isValid());
  PressKey(*f.sectionList, Qt::Key_Down);
  EXPECT_EQ(f.sectionList->CurrentRow(), 0);
  // The section at the selection's index must be the one listed first, whichever name sorts there.
  EXPECT_EQ(MemorySections().value(f.selection().CurrentSection()), f.sectionList->Item(0));
  EXPECT_EQ(f.sectionNameField->text(), f.sectionList->Item(0));
  EXPECT_EQ(f.mode(), Mode::SectionSelected);
}

// ---------------------------------------------------------------------------
// Keys

enum class From { Idle, Section, Subsection, Editing, AddingSection, RenamingSubsection };

// This gives the label used in SCOPED_TRACE messages. "?" is returned only for a value outside the
// enum.
const char* FromName(From from) {
  switch (from) {
    case From::Idle:
      return "idle";
    case From::Section:
      return "section";
    case From::Subsection:
      return "subsection";
    case From::Editing:
      return "editing";
    case From::AddingSection:
      return "adding a section";
    case From::RenamingSubsection:
      return "renaming a subsection";
  }
  return "?";
}

// Each starting mode is reached with the mouse, so a key test begins from the same state a user
// would.
class KeysTest : public KeyboardTest {
 protected:
  // Reaches `from` with the mouse, on Linux and its "grep".
  MainWindow& StartFrom(From from) {
    // The order matters. The add button is clicked only after Linux is chosen, and the Section and
    // AddingSection states return before any subsection is clicked.
    MainWindow& f = Start();
    if (from == From::Idle) return f;
    ReleaseMouseOver(*f.sectionList, kLinux);
    if (from == From::AddingSection) MouseClick(*f.addSectionButton);
    if (from == From::Section || from == From::AddingSection) return f;
    ReleaseMouseOver(*f.subsectionList, QStringLiteral("grep"));
    // Editing and renaming each ask for confirmation first. The Yes is set before the click, and
    // the boxes are taken afterwards, so a case's checks see only the boxes its own key raised.
    if (from == From::Editing || from == From::RenamingSubsection) {
      dialogs.AnswerYes();
      MouseClick(from == From::Editing ? *f.editTextsButton : *f.renameSubsectionButton);
      dialogs.TakeBoxes();
    }
    return f;
  }
};

// Each key, where it acts and where the mode leaves its button disabled.
TEST_F(KeysTest, EachKeyActsOnlyWhereItsButtonIsEnabled) {
  using Focus = std::function<QWidget&(MainWindow&)>;
  // Each of these returns a widget of the window built for the case, since a new window is started
  // on every pass.
  const Focus sections = [](MainWindow& f) -> QWidget& { return *f.sectionList; };
  const Focus subsections = [](MainWindow& f) -> QWidget& { return *f.subsectionList; };
  const Focus pane = [](MainWindow& f) -> QWidget& { return *f.descriptionPane; };
  const Focus addButton = [](MainWindow& f) -> QWidget& { return *f.addSectionButton; };
  const Focus nameField = [](MainWindow& f) -> QWidget& { return *f.subsectionNameField; };
  const QString editQuestion = QStringLiteral("Изменить описание?");
  const QString renameSection = QStringLiteral("Изменить название раздела?\nРаздел: Linux");
  const QString renameSubsection = QStringLiteral("Изменить название подраздела?\nПодраздел: grep");
  // Alt with Д, Б, П: the letters the captions mark.
  const QKeySequence altD(QKeyCombination(Qt::AltModifier, Qt::Key(0x414)));
  const QKeySequence altB(QKeyCombination(Qt::AltModifier, Qt::Key(0x411)));
  const QKeySequence altP(QKeyCombination(Qt::AltModifier, Qt::Key(0x41F)));

  struct Case {
    const char* name;
    From from;
    Focus focus;
    QKeySequence key;
    // The reply is set before the key is sent. Delete rows answer Cancel, so the mode stays
    // selected and nothing is written.
    int answer;  // 0: no question
    std::vector<Box> boxes;
    Mode mode;
    // This is true only for the row that accepts an edit; every other row must leave the file's
    // bytes unchanged.
    bool writes = false;  // only an accept does
  };
  // The first group of rows checks that each key acts where its button is enabled. The group after
  // the inner comment sends the same kinds of keys where the mode leaves the button disabled, and
  // expects no box, no mode change and no write.
  const Case cases[] = {
      {"Ins adds a section", From::Section, sections, Qt::Key_Insert, 0, {}, Mode::AddingSection},
      {"Ctrl+N adds a section",
       From::Section,
       sections,
       Qt::CTRL | Qt::Key_N,
       0,
       {},
       Mode::AddingSection},
      {"Ins adds a subsection",
       From::Subsection,
       subsections,
       Qt::Key_Insert,
       0,
       {},
       Mode::AddingSubsection},
      {"Ctrl+N adds a subsection",
       From::Subsection,
       subsections,
       Qt::CTRL | Qt::Key_N,
       0,
       {},
       Mode::AddingSubsection},
      {"F2 renames the section",
       From::Section,
       sections,
       Qt::Key_F2,
       ui::mrYes,
       {{BoxKind::Confirmation, renameSection}},
       Mode::RenamingSection},
      {"F2 renames the subsection",
       From::Subsection,
       subsections,
       Qt::Key_F2,
       ui::mrYes,
       {{BoxKind::Confirmation, renameSubsection}},
       Mode::RenamingSubsection},
      {"Delete asks about the section",
       From::Section,
       sections,
       Qt::Key_Delete,
       ui::mrCancel,
       {{BoxKind::Warning, SectionDeleteWarning(kLinux, 5)}},
       Mode::SectionSelected},
      {"Delete asks about the subsection",
       From::Subsection,
       subsections,
       Qt::Key_Delete,
       ui::mrCancel,
       {{BoxKind::Warning, SubsectionDeleteWarning(QStringLiteral("grep"))}},
       Mode::SubsectionSelected},
      {"Ctrl+E edits",
       From::Subsection,
       subsections,
       Qt::CTRL | Qt::Key_E,
       ui::mrYes,
       {{BoxKind::Confirmation, editQuestion}},
       Mode::EditingTexts},
      {"Esc leaves a section add",
       From::AddingSection,
       addButton,
       Qt::Key_Escape,
       0,
       {},
       Mode::Idle},
      {"Esc leaves a subsection rename",
       From::RenamingSubsection,
       nameField,
       Qt::Key_Escape,
       0,
       {},
       Mode::ChoosingSubsection},
      {"Alt+Д adds a section", From::Section, sections, altD, 0, {}, Mode::AddingSection},
      {"Alt+Б adds a subsection", From::Section, sections, altB, 0, {}, Mode::AddingSubsection},
      {"Alt+П accepts the edit", From::Editing, pane, altP, 0, {}, Mode::SubsectionSelected, true},
      // Where the mode leaves the button disabled, its key does nothing.
      {"Delete with no section", From::Idle, sections, Qt::Key_Delete, 0, {}, Mode::Idle},
      {"F2 in a list with no subsection",
       From::Section,
       subsections,
       Qt::Key_F2,
       0,
       {},
       Mode::SectionSelected},
      {"Ctrl+E with no subsection",
       From::Section,
       sections,
       Qt::CTRL | Qt::Key_E,
       0,
       {},
       Mode::SectionSelected},
      {"Ctrl+E while editing",
       From::Editing,
       pane,
       Qt::CTRL | Qt::Key_E,
       0,
       {},
       Mode::EditingTexts},
      {"Ctrl+Enter outside an edit",
       From::Subsection,
       subsections,
       Qt::CTRL | Qt::Key_Return,
       0,
       {},
       Mode::SubsectionSelected},
      {"Ins while adding",
       From::AddingSection,
       addButton,
       Qt::Key_Insert,
       0,
       {},
       Mode::AddingSection},
      {"Esc with nothing open",
       From::Subsection,
       subsections,
       Qt::Key_Escape,
       0,
       {},
       Mode::SubsectionSelected},
      {"Alt+Д while editing", From::Editing, pane, altD, 0, {}, Mode::EditingTexts},
  };
  // Each row starts a new window, takes a snapshot of the base file, focuses the row's widget,
  // then sends the key.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " (from " + FromName(c.from) + ")");
    MainWindow& f = StartFrom(c.from);
    const std::string bytes = FileBytes();
    QWidget& target = c.focus(f);
    target.setFocus();
    if (c.answer != 0) dialogs.Answer(c.answer);
    // Only the first combination of the sequence is sent; every row holds a single key.
    const QKeyCombination key = c.key[0];
    // Keys whose code lies above the Latin-1 range are sent with their lowercase text, because a
    // mnemonic needs the character and not just the key code.
    if (key.key() > 0xff && key.key() <= 0xffff) {
      // A letter beyond Latin-1 travels with its text; the button a mnemonic
      // presses shows the press for a moment before it clicks.
      QTest::sendKeyEvent(QTest::Click, &target, key.key(), QString(QChar(key.key())).toLower(),
                          key.keyboardModifiers());
      // The wait covers the moment the pressed button shows before it clicks. Without it, the mode
      // would be checked before the click had happened.
      QTest::qWait(300);
    } else {
      PressKey(target, key.key(), key.keyboardModifiers());
    }

    EXPECT_EQ(dialogs.TakeBoxes(), c.boxes);
    EXPECT_EQ(f.mode(), c.mode);
    // The file bytes are compared against the snapshot taken before the key.
    EXPECT_EQ(FileBytes() != bytes, c.writes) << "a key that opens, asks or leaves writes nothing";
  }
}

TEST_F(KeysTest, CtrlEnterStoresTheEditAndEscDropsIt) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "Ctrl+Enter" : "Esc");
    MainWindow& f = StartFrom(From::Subsection);
    // The focus is put back in the list so that Ctrl+E is judged from there, as in the keys table.
    f.subsectionList->setFocus();
    dialogs.AnswerYes();
    PressKey(*f.subsectionList, Qt::Key_E, Qt::ControlModifier);
    dialogs.TakeBoxes();
    // Starting an edit must move the focus into the description pane, since the typing below goes
    // there.
    ASSERT_EQ(QApplication::focusWidget(), f.descriptionPane);
    const std::string before = FileBytes();
    // Ctrl+End puts the cursor at the end of the text, so the typed words are appended. That gives
    // the expected stored text of About plus the typed text.
    PressKey(*f.descriptionPane, Qt::Key_End, Qt::ControlModifier);
    Type(*f.descriptionPane, QStringLiteral(" и ещё"));
    // Only Esc asks, because text was typed; Ctrl+Enter accepts without a box.
    if (!accept) dialogs.AnswerYes();
    PressKey(*f.descriptionPane, accept ? Qt::Key_Return : Qt::Key_Escape,
             accept ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(dialogs.TakeBoxes(),
              accept ? std::vector<Box>{} : std::vector<Box>{kDropEditQuestion});

    EXPECT_EQ(f.mode(), Mode::SubsectionSelected);
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
    // records[1] is grep, by the order Records writes.
    const QString stored = ReadStoredBase().records[1].description;
    if (accept) {
      EXPECT_EQ(stored, About(QStringLiteral("grep")) + QStringLiteral(" и ещё"));
      // The shown text must equal the stored text, so the accepting Ctrl+Enter must not also have
      // inserted a line break.
      EXPECT_EQ(f.descriptionPane->Text(), stored) << "no line break typed by the accept";
    } else {
      EXPECT_TRUE(FileBytes() == before);
      EXPECT_EQ(f.descriptionPane->Text(), About(QStringLiteral("grep")));
    }
  }
}

// Esc leaves an edit at once while the texts are as stored; once anything
// was typed it asks first, and only Yes throws the typed text away.
TEST_F(KeysTest, EscAsksBeforeItThrowsTypedTextAway) {
  // Each case types text at the end of the description, erases some characters, then presses Esc
  // with or without a reply set.
  const struct {
    const char* name;
    QString typed;  // at the end of the description
    int erased;     // then Backspace this many times
    std::optional<int> answer;
    bool left;
  } cases[] = {
      {"nothing typed", {}, 0, std::nullopt, true},
      {"typed and erased again", QStringLiteral("xy"), 2, std::nullopt, true},
      {"typed, answered Cancel", QStringLiteral(" и ещё"), 0, ui::mrCancel, false},
      {"typed, answered Yes", QStringLiteral(" и ещё"), 0, ui::mrYes, true},
      {"a line erased, answered Yes", {}, 1, ui::mrYes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& f = StartFrom(From::Subsection);
    dialogs.AnswerYes();
    PressKey(*f.subsectionList, Qt::Key_E, Qt::ControlModifier);
    dialogs.TakeBoxes();
    const std::string before = FileBytes();
    PressKey(*f.descriptionPane, Qt::Key_End, Qt::ControlModifier);
    Type(*f.descriptionPane, c.typed);
    for (int i = 0; i < c.erased; ++i) PressKey(*f.descriptionPane, Qt::Key_Backspace);
    // The text is taken before Esc, so the Cancel case can check that the typed text is still
    // shown afterwards.
    const QString shown = f.descriptionPane->Text();
    if (c.answer) dialogs.Answer(*c.answer);

    PressKey(*f.descriptionPane, Qt::Key_Escape);
    EXPECT_EQ(dialogs.TakeBoxes(),
              c.answer ? std::vector<Box>{kDropEditQuestion} : std::vector<Box>{});
    EXPECT_EQ(f.mode(), c.left ? Mode::SubsectionSelected : Mode::EditingTexts);
    EXPECT_EQ(f.descriptionPane->Text(), c.left ? About(QStringLiteral("grep")) : shown);
    EXPECT_EQ(f.descriptionPane->isReadOnly(), c.left);
    if (!c.left) {
      EXPECT_EQ(QApplication::focusWidget(), f.descriptionPane);
    }
    // No case may write: Esc either drops the edit or stays in it.
    EXPECT_TRUE(FileBytes() == before);
  }
}

// Esc in an edit begun on the example: the example stays shown, as stored.
TEST_F(KeysTest, EscInAnExampleEditKeepsTheExampleShown) {
  MainWindow& f = StartFrom(From::Subsection);
  // Ctrl+Tab switches to the example pane. Ctrl+E then asks about the example rather than the
  // description.
  PressKey(*f.subsectionList, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_TRUE(Visible(f.examplePane));
  dialogs.AnswerYes();
  PressKey(*f.subsectionList, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::Confirmation, QStringLiteral("Изменить пример?")}}));
  ASSERT_EQ(QApplication::focusWidget(), f.examplePane);
  Type(*f.examplePane, QStringLiteral("лишнее"));
  dialogs.AnswerYes();
  PressKey(*f.examplePane, Qt::Key_Escape);
  EXPECT_EQ(dialogs.TakeBoxes(), std::vector<Box>{kDropEditQuestion});
  // After the edit is dropped, the example pane must still be the one shown, holding the stored
  // text, with the switch button's caption naming the other pane.
  EXPECT_TRUE(Visible(f.examplePane));
  EXPECT_EQ(f.examplePane->Text(), ExampleOf(QStringLiteral("grep")));
  EXPECT_EQ(Caption(*f.switchTextButton), QStringLiteral("Описание"));
  EXPECT_EQ(f.mode(), Mode::SubsectionSelected);
}

// Ctrl+Shift+C copies whichever pane is shown. Ctrl+Tab switches the pane without moving the focus
// out of the list.
TEST_F(KeysTest, CopyAndSwitchKeys) {
  MainWindow& f = StartFrom(From::Subsection);
  SetClipboardTextForTest();
  PressKey(*f.subsectionList, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), About(QStringLiteral("grep")));
  PressKey(*f.subsectionList, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(Visible(f.examplePane));
  EXPECT_EQ(QApplication::focusWidget(), f.subsectionList) << "Ctrl+Tab moves no focus";
  PressKey(*f.subsectionList, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), ExampleOf(QStringLiteral("grep")));
  PressKey(*f.subsectionList, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(Visible(f.descriptionPane));

  // While an edit is open the copy button is locked, and so is its key.
  dialogs.AnswerYes();
  PressKey(*f.subsectionList, Qt::Key_E, Qt::ControlModifier);
  dialogs.TakeBoxes();
  // The clipboard is reset first, so an unchanged value after the key proves the locked copy key
  // did nothing.
  SetClipboardTextForTest();
  PressKey(*f.descriptionPane, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), QStringLiteral("прежнее"));
}

// Enter goes on to what the entry holds; the focus stays in a list after a
// click and comes back to it when a name field closes.
TEST_F(KeysTest, EnterMovesOnAndTheFocusComesBackToTheList) {
  MainWindow& f = Start();
  ReleaseMouseOver(*f.sectionList, kLinux);
  EXPECT_EQ(QApplication::focusWidget(), f.sectionList);
  // Enter on a section moves the focus into its subsection list. Enter on a subsection moves it
  // into the description pane.
  PressKey(*f.sectionList, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.subsectionList);
  PressKey(*f.subsectionList, Qt::Key_Down);
  ExpectCurrent(QStringLiteral("awk"));
  // A keypad Enter is sent with the keypad modifier, as that key arrives, and must act like
  // Return.
  PressKey(*f.subsectionList, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(QApplication::focusWidget(), f.descriptionPane);

  f.subsectionList->setFocus();
  PressKey(*f.subsectionList, Qt::Key_Insert);
  ASSERT_EQ(QApplication::focusWidget(), f.subsectionNameField);
  // Esc from an add field returns the mode to choosing and the focus to the list it came from.
  PressKey(*f.subsectionNameField, Qt::Key_Escape);
  EXPECT_EQ(f.mode(), Mode::ChoosingSubsection);
  EXPECT_EQ(QApplication::focusWidget(), f.subsectionList);

  // An add accepted with Enter: the field closes, the focus is in its list.
  ReleaseMouseOver(*f.sectionList, kGit);
  // Insert in the section list opens the add field. The typed name replaces the held text, and
  // Enter stores the new section last in the table.
  PressKey(*f.sectionList, Qt::Key_Insert);
  Type(*f.sectionNameField, QStringLiteral("Сети"));
  PressKey(*f.sectionNameField, Qt::Key_Return);
  EXPECT_EQ(ReadStoredBase().sections.last(), QStringLiteral("Сети"));
  EXPECT_EQ(QApplication::focusWidget(), f.sectionList);
}

// «Добавить» opens the field on what it holds, selected: typing replaces it.
TEST_F(KeysTest, TheAddFieldOpensWithItsTextSelected) {
  struct Case {
    const char* name;
    bool section;
    QString held;
  };
  // Each add field opens holding the current entry's name: Linux for a section, grep for a
  // subsection.
  const Case cases[] = {{"section", true, kLinux}, {"subsection", false, QStringLiteral("grep")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& f = StartFrom(c.section ? From::Section : From::Subsection);
    QLineEdit& field = c.section ? *f.sectionNameField : *f.subsectionNameField;
    MouseClick(c.section ? *f.addSectionButton : *f.addSubsectionButton);
    EXPECT_EQ(field.text(), c.held);
    // The whole text is selected, so typing replaces it; the stored name is then only the typed
    // text.
    EXPECT_EQ(field.selectedText(), c.held);
    EXPECT_EQ(QApplication::focusWidget(), &field);
    Type(field, QStringLiteral("Новое"));
    PressKey(field, Qt::Key_Return);
    const StoredBase stored = ReadStoredBase();
    if (c.section)
      EXPECT_EQ(stored.sections.last(), QStringLiteral("Новое"));
    else
      EXPECT_EQ(stored.records.back().name, QStringLiteral("Новое"));
  }
}

// ---------------------------------------------------------------------------
// Tooltips and accessibility

TEST_F(KeysTest, ButtonsNameTheirKeysAndEveryControlSaysWhatItIs) {
  // Buttons are checked in three modes, since their names may change with the mode. findChildren
  // also returns buttons that are hidden or disabled, so those are checked as well.
  for (const From from : {From::Subsection, From::AddingSection, From::Editing}) {
    SCOPED_TRACE(FromName(from));
    MainWindow& f = StartFrom(from);
    std::set<QString> names;
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
      SCOPED_TRACE(b->objectName().toStdString());
      const QString name = b->accessibleName();
      EXPECT_FALSE(name.isEmpty());
      // Two buttons with the same accessible name would be indistinguishable to a screen reader;
      // the set rejects a duplicate.
      EXPECT_TRUE(names.insert(name).second) << "two buttons called " << name.toStdString();
      EXPECT_FALSE(b->toolTip().isEmpty());
      // The interface a screen reader sees gives the same name.
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->text(QAccessible::Name), name);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.sectionList, f.subsectionList, f.sectionNameField,
                                         f.subsectionNameField, f.descriptionPane, f.examplePane})
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }

  MainWindow& f = StartFrom(From::Subsection);
  // The edit button appears twice because its tooltip must name both Ctrl+E and Ctrl+Enter.
  const std::pair<QPushButton*, const char*> keys[] = {
      {f.addSectionButton, "Ins"},    {f.addSubsectionButton, "Ctrl+N"},
      {f.renameSectionButton, "F2"},  {f.deleteSubsectionButton, "Delete"},
      {f.editTextsButton, "Ctrl+E"},  {f.editTextsButton, "Ctrl+Enter"},
      {f.copyButton, "Ctrl+Shift+C"}, {f.switchTextButton, "Ctrl+Tab"},
      {f.cancelSectionButton, "Esc"}};
  for (const auto& [button, key] : keys)
    EXPECT_TRUE(button->toolTip().contains(QString::fromLatin1(key)))
        << button->objectName().toStdString() << ": " << button->toolTip().toStdString();

  // A caption's buddy is the widget its mnemonic focuses. The pane caption's buddy must follow the
  // switch to the example pane.
  EXPECT_EQ(f.sectionsCaption->buddy(), f.sectionList);
  EXPECT_EQ(f.subsectionsCaption->buddy(), f.subsectionList);
  EXPECT_EQ(f.paneCaption->buddy(), f.descriptionPane);
  MouseClick(*f.switchTextButton);
  EXPECT_EQ(f.paneCaption->buddy(), f.examplePane);
  EXPECT_EQ(f.switchTextButton->accessibleName(), QStringLiteral("Показать описание"));

  // A name longer than the list is wide shows whole in its tooltip.
  const QModelIndex first = f.subsectionList->model()->index(0, 0);
  // The tooltip of the first subsection repeats its full display text, so a name cut off by the
  // list's width can still be read.
  EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), first.data(Qt::DisplayRole).toString());
}

// ---------------------------------------------------------------------------
// The panes

TEST_F(KeysTest, TheExampleIsInTheFixedFontWithFourCharacterTabs) {
  MainWindow& f = StartFrom(From::Subsection);
  // What makes a font fixed to the reader: a narrow and a wide letter take
  // the same room. (The font's own fixed-pitch flag is not it: some monospace
  // fonts, Noto Sans Mono among them, do not set it.)
  const auto fixed = [](const ui::TextPane& pane) {
    const QFontMetricsF metrics(pane.font());
    return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W') &&
           metrics.horizontalAdvance(u'.') == metrics.horizontalAdvance(u'M');
  };
  EXPECT_TRUE(fixed(*f.examplePane));
  const auto tabOf = [](const ui::TextPane& pane) {
    // The tab stop is measured in space widths, so 4.0 means a tab spans exactly four spaces at
    // the pane's font.
    return pane.tabStopDistance() / QFontMetricsF(pane.font()).horizontalAdvance(u' ');
  };
  EXPECT_DOUBLE_EQ(tabOf(*f.examplePane), 4.0);
  EXPECT_DOUBLE_EQ(tabOf(*f.descriptionPane), 4.0);
  // Until the action is triggered, the description uses the window's own font family.
  EXPECT_EQ(f.descriptionPane->font().family(), f.font().family());

  // Triggering the action gives the description the example's font family and keeps its four-space
  // tabs.
  f.fixedDescriptionAction->trigger();
  EXPECT_EQ(f.descriptionPane->font().family(), f.examplePane->font().family());
  EXPECT_TRUE(fixed(*f.descriptionPane));
  EXPECT_DOUBLE_EQ(tabOf(*f.descriptionPane), 4.0);
}

TEST_F(KeysTest, ZoomKeysZoomBothPanesAndTheZoomIsRemembered) {
  MainWindow& f = StartFrom(From::Subsection);
  const auto sizeOf = [](const QFont& font) {
    // Qt's pixelSize is -1 when a font's size was set in points, so the point size is used then.
    // Either way, a zoom step must add exactly 1.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
  };
  const double description = sizeOf(f.descriptionPane->font());
  const double example = sizeOf(f.examplePane->font());
  // Ctrl+Plus and Ctrl+= are each a zoom-in step, sent from two different widgets. After both, the
  // zoom is 2 and each pane's size is 2 more.
  PressKey(*f.subsectionList, Qt::Key_Plus, Qt::ControlModifier);
  PressKey(*f.descriptionPane, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(f.paneZoom(), 2);
  EXPECT_EQ(sizeOf(f.descriptionPane->font()), description + 2);
  EXPECT_EQ(sizeOf(f.examplePane->font()), example + 2);
  PressKey(*f.subsectionList, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(f.paneZoom(), 1);
  f.fixedDescriptionAction->trigger();

  // A new window must read back a zoom of 1 and the fixed-font setting, so the example's size is
  // the start size plus 1.
  CloseWindow();
  MainWindow& again = StartWindow();
  EXPECT_EQ(again.paneZoom(), 1);
  EXPECT_TRUE(again.fixedDescriptionAction->isChecked());
  EXPECT_EQ(sizeOf(again.examplePane->font()), example + 1);
  // Ctrl+0 resets the zoom to 0 and the example back to its starting size.
  PressKey(*again.sectionList, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(again.paneZoom(), 0);
  EXPECT_EQ(sizeOf(again.examplePane->font()), example);
}

// Right-click in a pane: Qt's own items for the text, then the window's.
TEST_F(KeysTest, ThePaneMenuIsQtsOwnWithCopyAll) {
  MainWindow& f = StartFrom(From::Subsection);
  for (ui::TextPane* pane : {f.descriptionPane, f.examplePane}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    // The pane is shown so its viewport receives the context menu event.
    pane->show();
    QStringList names;
    bool opened = false;
    // The menu blocks in its own event loop while open. This zero-delay timer runs inside that
    // loop, records the actions and closes the menu, so sendEvent can return.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // If no popup menu is open, opened stays false and the ASSERT below fails.
      if (!menu) return;
      opened = true;
      for (QAction* a : menu->actions()) names.append(a->objectName());
      EXPECT_TRUE(menu->actions().contains(f.copyAllAction));
      EXPECT_TRUE(menu->actions().contains(f.fixedDescriptionAction));
      menu->close();
    });
    const QPoint at = pane->viewport()->rect().center();
    // The event is placed at the viewport's centre, with the matching global position, as a mouse
    // right-click would deliver it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(pane->viewport(), &event);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(names.contains(QStringLiteral("edit-copy")));
    EXPECT_TRUE(names.contains(QStringLiteral("select-all")));
    // indexOf gives -1 for a missing name, so this also fails if the action named r1 is absent.
    // Qt's select-all must come before it.
    EXPECT_LT(names.indexOf(QStringLiteral("select-all")), names.indexOf(QStringLiteral("r1")));
    // Qt's items leave with the menu; the window's stay.
    EXPECT_EQ(f.paneMenu->actions().first(), f.copyAllAction);
    for (QAction* a : f.paneMenu->actions())
      EXPECT_NE(a->objectName(), QStringLiteral("edit-copy"));
  }
  // The example pane was shown only so it could receive its menu; it is hidden again after the
  // loop.
  f.examplePane->hide();
}

}  // namespace
}  // namespace solvir::uitest

// What the modes leave of the pane and the controls, Enter and Esc in the name
// fields, the cancel buttons, and the guard around every handler: a failure
// that escapes a handler ends its event in an error box. Every mode is reached
// the way a user reaches it.
#include <QApplication>
#include <QSignalSpy>
#include <cerrno>
#include <functional>

#include "store/file_io.h"
#include "tests/ui/harness.h"
#include "tests/common/injected_fault.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;
using ui::Mode;

// The section and subsection names the fixture base holds, and kNewName, the name every accept in
// these tests stores.
const QString kAlpha = QStringLiteral("Альфа");
const QString kBeta = QStringLiteral("Бета");
const QString kOne = QStringLiteral("один");
const QString kNewName = QStringLiteral("Новое");
// Error boxes for a failed write are matched by this prefix with startsWith, so any detail after
// it is accepted.
const QString kSaveFailed = QStringLiteral("Не удалось записать базу Quilmar_Base.kbf.");

// Each window state is reached by user gestures: clicks, key presses and scripted answers. A test
// therefore also checks the way into the state.
class LockingTest : public UiTest {
 protected:
  // A base with two sections, the first with two subsections; the window on it.
  MainWindow& Start() {
    // Both records belong to section 1, which is kAlpha, since selecting kAlpha later lists two
    // subsections. Only "один" has a description and an example. kBeta has no subsections.
    WriteBase({kAlpha, kBeta}, {{1, kOne, QStringLiteral("о первом"), QStringLiteral("пример 1")},
                                {1, QStringLiteral("два"), QString(), QString()}});
    return StartWindow();
  }

  // The first section clicked.
  MainWindow& StartWithSection() {
    MainWindow& f = Start();
    ReleaseMouseOver(*f.sectionList, kAlpha);
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. A wrong mode is still reported.
    EXPECT_EQ(f.mode(), Mode::SectionSelected);
    return f;
  }

  // The first section and its subsection "один" clicked.
  MainWindow& StartWithSelection() {
    MainWindow& f = StartWithSection();
    ReleaseMouseOver(*f.subsectionList, kOne);
    EXPECT_EQ(f.mode(), Mode::SubsectionSelected);
    return f;
  }

  // Enters one of the four name modes as a user does: from a selected section
  // for the section modes, from a selected subsection for the others.
  MainWindow& StartIn(Mode mode) {
    // Section modes start from a selected section and subsection modes from a selected subsection.
    const bool section = mode == Mode::AddingSection || mode == Mode::RenamingSection;
    MainWindow& f = section ? StartWithSection() : StartWithSelection();
    QPushButton* button = mode == Mode::AddingSection      ? f.addSectionButton
                          : mode == Mode::RenamingSection  ? f.renameSectionButton
                          : mode == Mode::AddingSubsection ? f.addSubsectionButton
                                                           : f.renameSubsectionButton;
    // Only the rename buttons ask a question first. The answer is scripted before the click, and
    // the box count then requires exactly one box for a rename and none for an add.
    const bool asks = mode == Mode::RenamingSection || mode == Mode::RenamingSubsection;
    if (asks) dialogs.AnswerYes();
    MouseClick(*button);
    EXPECT_EQ(dialogs.TakeBoxes().size(), asks ? 1u : 0u);
    EXPECT_EQ(f.mode(), mode);
    return f;
  }

  // The two section modes edit the section name field. Every other mode falls to the subsection
  // name field.
  static ui::NameField& FieldOf(MainWindow& f, Mode mode) {
    return mode == Mode::AddingSection || mode == Mode::RenamingSection ? *f.sectionNameField
                                                                        : *f.subsectionNameField;
  }
};

// ---------------------------------------------------------------------------
// The pane a mode shows

// The example view, then a gesture that changes the lists or opens a name
// field: the description comes back, read-only, and the switch offers the
// example again.
TEST_F(LockingTest, LeavingTheTextsShowsTheDescriptionAgainWhileTheExampleWasShown) {
  // A gesture made while the example is shown, the mode it must lead to, the expected lock bits,
  // and whether the description and example texts stay filled.
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> act;
    Mode mode;
    std::string lockBits;
    bool textsKept;
  };
  // Only the accepted rename keeps the texts, and the checks below show the subsection stays
  // selected. A declined rename, an add and a click on kBeta all end with empty panes.
  const Case kCases[] = {
      {"subsection rename asked",
       [this](MainWindow& f) {
         dialogs.AnswerYes();
         MouseClick(*f.renameSubsectionButton);
       },
       Mode::RenamingSubsection, LockBitsOf({"sEdit2", "sBitBtn6"}), true},
      {"subsection rename declined",
       [this](MainWindow& f) {
         dialogs.AnswerCancel();
         MouseClick(*f.renameSubsectionButton);
       },
       Mode::ChoosingSubsection, LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}), false},
      {"subsection add", [](MainWindow& f) { MouseClick(*f.addSubsectionButton); },
       Mode::AddingSubsection, LockBitsOf({"sEdit2", "sBitBtn5"}), false},
      {"another section clicked", [](MainWindow& f) { ReleaseMouseOver(*f.sectionList, kBeta); },
       Mode::SectionSelected,
       LockBitsOf({"sListBox3", "sBitBtn3", "sBitBtn4", "sBitBtn7", "sListBox4", "sBitBtn5"}),
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh window, closed at its end, so nothing carries over into the next
    // case.
    MainWindow& f = StartWithSelection();
    MouseClick(*f.switchTextButton);
    // The checks below assume the example was on screen, so the case stops here if the switch did
    // not show it.
    ASSERT_TRUE(Visible(f.examplePane));

    c.act(f);
    // Drains the scripted boxes so a rename question does not count toward a later case.
    dialogs.TakeBoxes();

    EXPECT_EQ(f.mode(), c.mode);
    EXPECT_EQ(LockBits(), c.lockBits);
    EXPECT_TRUE(Visible(f.descriptionPane));
    EXPECT_FALSE(Visible(f.examplePane));
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
    EXPECT_TRUE(f.examplePane->isReadOnly());
    EXPECT_EQ(f.paneCaption->text(), QStringLiteral("Описание:"));
    // The switch names the text it shows next: the example, as the
    // description is on screen.
    EXPECT_FALSE(f.exampleSwitched());
    EXPECT_EQ(Caption(*f.switchTextButton), QStringLiteral("Пример"));
    EXPECT_EQ(f.descriptionPane->Text(), c.textsKept ? QStringLiteral("о первом") : QString());
    EXPECT_EQ(f.examplePane->Text(), c.textsKept ? QStringLiteral("пример 1") : QString());
    // The rename mode also keeps the selection. The accept button is relabelled, only the
    // subsection cancel button shows, and both name fields hold the current names.
    if (c.mode == Mode::RenamingSubsection) {
      EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Принять"));
      EXPECT_TRUE(Visible(f.cancelSubsectionButton));
      EXPECT_TRUE(Enabled(f.cancelSubsectionButton));
      EXPECT_FALSE(Visible(f.cancelSectionButton));
      EXPECT_EQ(f.subsectionNameField->text(), kOne);
      EXPECT_EQ(f.sectionNameField->text(), kAlpha);
      EXPECT_EQ(f.selection().CurrentSection(), 0);
      EXPECT_EQ(f.selection().SelectedSubsection(), 0);
      EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), kOne);
    }
    CloseWindow();
  }
}

// ---------------------------------------------------------------------------
// Enter and Esc

enum class Outcome { Accepted, Cancelled, Typed };

// One key case: the name mode to enter, the key and its modifiers, and whether the key accepts,
// cancels or is typed.
struct KeyCase {
  const char* name;
  Mode mode;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Outcome outcome;
};

// Return and keypad Enter accept with or without Shift or Ctrl. Esc cancels, even with Shift. A
// letter is typed into the field.
const KeyCase kKeyCases[] = {
    {"add mode, Enter", Mode::AddingSection, Qt::Key_Return, {}, Outcome::Accepted},
    {"add mode, keypad Enter", Mode::AddingSection, Qt::Key_Enter, Qt::KeypadModifier,
     Outcome::Accepted},
    {"add mode, Shift+Enter", Mode::AddingSection, Qt::Key_Return, Qt::ShiftModifier,
     Outcome::Accepted},
    {"add mode, Ctrl+Enter", Mode::AddingSection, Qt::Key_Return, Qt::ControlModifier,
     Outcome::Accepted},
    {"add mode, Esc", Mode::AddingSection, Qt::Key_Escape, {}, Outcome::Cancelled},
    {"add mode, Shift+Esc", Mode::AddingSection, Qt::Key_Escape, Qt::ShiftModifier,
     Outcome::Cancelled},
    {"add mode, a letter", Mode::AddingSection, Qt::Key_A, {}, Outcome::Typed},
    {"rename mode, Enter", Mode::RenamingSection, Qt::Key_Return, {}, Outcome::Accepted},
    {"rename mode, Esc", Mode::RenamingSection, Qt::Key_Escape, {}, Outcome::Cancelled},
    {"subsection add mode, Enter", Mode::AddingSubsection, Qt::Key_Return, {}, Outcome::Accepted},
    {"subsection add mode, keypad Enter", Mode::AddingSubsection, Qt::Key_Enter, Qt::KeypadModifier,
     Outcome::Accepted},
    {"subsection add mode, Esc", Mode::AddingSubsection, Qt::Key_Escape, {}, Outcome::Cancelled},
    {"subsection rename mode, Enter",
     Mode::RenamingSubsection,
     Qt::Key_Return,
     {},
     Outcome::Accepted},
    {"subsection rename mode, Ctrl+Enter", Mode::RenamingSubsection, Qt::Key_Return,
     Qt::ControlModifier, Outcome::Accepted},
    {"subsection rename mode, Esc",
     Mode::RenamingSubsection,
     Qt::Key_Escape,
     {},
     Outcome::Cancelled},
    {"subsection rename mode, a letter", Mode::RenamingSubsection, Qt::Key_A, {}, Outcome::Typed},
};

TEST_F(LockingTest, EnterAcceptsAndEscCancelsTheModeOfTheField) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    MainWindow& f = StartIn(c.mode);
    ui::NameField& field = FieldOf(f, c.mode);
    // Replaces the field's text with kNewName. The file bytes taken after this are what a cancel
    // or a typed letter must leave unchanged.
    Retype(field, kNewName);
    const std::string before = FileBytes();

    PressKey(field, c.key, c.modifiers);

    // No key here may raise a box, not even a successful accept.
    EXPECT_TRUE(dialogs.TakeBoxes().empty());
    const bool section = &field == f.sectionNameField;
    switch (c.outcome) {
      case Outcome::Accepted: {
        // A section add ends in Idle and a section rename keeps the section selected. A subsection
        // add returns to choosing, and a subsection rename keeps the subsection selected.
        const Mode after = c.mode == Mode::AddingSection      ? Mode::Idle
                           : c.mode == Mode::RenamingSection  ? Mode::SectionSelected
                           : c.mode == Mode::AddingSubsection ? Mode::ChoosingSubsection
                                                              : Mode::SubsectionSelected;
        EXPECT_EQ(f.mode(), after);
        // The accept must reach the file. An add appends kNewName after the existing names, and a
        // rename replaces kAlpha at index 0 or "один" as record 0.
        const StoredBase stored = ReadStoredBase();
        switch (c.mode) {
          case Mode::AddingSection:
            EXPECT_EQ(stored.sections, (QStringList{kAlpha, kBeta, kNewName}));
            break;
          case Mode::RenamingSection:
            EXPECT_EQ(stored.sections, (QStringList{kNewName, kBeta}));
            break;
          case Mode::AddingSubsection:
            // Guards the index 2 below, so a missing record fails the test instead of reading past
            // the vector.
            ASSERT_EQ(stored.records.size(), 3u);
            EXPECT_EQ(stored.records[2].name, kNewName);
            break;
          default:
            ASSERT_EQ(stored.records.size(), 2u);
            EXPECT_EQ(stored.records[0].name, kNewName);
            break;
        }
        break;
      }
      case Outcome::Cancelled:
        // A cancel returns section modes to Idle and subsection modes to choosing. It also empties
        // the field and writes nothing.
        EXPECT_EQ(f.mode(), section ? Mode::Idle : Mode::ChoosingSubsection);
        EXPECT_EQ(field.text(), QString());
        EXPECT_EQ(FileBytes(), before);
        break;
      case Outcome::Typed:
        EXPECT_EQ(f.mode(), c.mode);
        // The letter lands after the retyped text and the mode stays as it was.
        EXPECT_EQ(field.text(), kNewName + u'a');
        EXPECT_EQ(FileBytes(), before);
        break;
    }
    CloseWindow();
  }
}

// The handler only looks at the key: the field goes on to handle it, after
// the accept.
TEST_F(LockingTest, TheFieldStillHandlesTheKeyAfterTheHandler) {
  MainWindow& f = StartIn(Mode::AddingSection);
  std::vector<std::string> order;
  // The slot records whether the new section is already in memory when returnPressed fires. This
  // proves the handler added the name before the field emitted its own signal.
  QObject::connect(f.sectionNameField, &QLineEdit::returnPressed, [&] {
    order.push_back(MemorySections().contains(QStringLiteral("Ёлка 2")) ? "returnPressed, added"
                                                                        : "returnPressed");
  });

  Retype(*f.sectionNameField, QStringLiteral("Ёлка 2"));
  PressKey(*f.sectionNameField, Qt::Key_Return);

  // The text stays in the field after the accept. The single entry shows returnPressed fired once,
  // after the add.
  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Ёлка 2"));
  EXPECT_EQ(order, (std::vector<std::string>{"returnPressed, added"}));
  EXPECT_EQ(f.mode(), Mode::Idle);
}

TEST_F(LockingTest, ADisabledFieldTakesNoKeys) {
  // Covers both states where the section name field is disabled: at start with nothing selected,
  // and with a section selected but no mode entered.
  for (const bool sectionSelected : {false, true}) {
    SCOPED_TRACE(sectionSelected ? "a section selected" : "at start");
    MainWindow& f = sectionSelected ? StartWithSection() : Start();
    ASSERT_FALSE(Enabled(f.sectionNameField));
    const Mode mode = f.mode();
    const QString name = f.sectionNameField->text();
    // Mode, field text and lock bits are captured so the keys and the letter can be shown to
    // change none of them.
    const std::string bits = LockBits();

    PressKey(*f.sectionNameField, Qt::Key_Escape);
    Type(*f.sectionNameField, QStringLiteral("x"));
    PressKey(*f.sectionNameField, Qt::Key_Return);

    EXPECT_EQ(f.mode(), mode);
    EXPECT_EQ(f.sectionNameField->text(), name);
    // Section 0 stays current if it was clicked; otherwise no section (-1) is current.
    EXPECT_EQ(f.selection().CurrentSection(), sectionSelected ? 0 : -1);
    EXPECT_EQ(LockBits(), bits);
    EXPECT_EQ(MemorySections(), (QStringList{kAlpha, kBeta}));
    CloseWindow();
  }
}

// ---------------------------------------------------------------------------
// The cancel buttons

enum class Via { Mouse, Esc };

// Each add or rename mode, and where its cancel leaves the window.
struct CancelCase {
  const char* name;
  Mode mode;
  Mode after;
  const char* enabled;  // in the lock group, afterwards
};

// Section cancels leave sListBox3 and sBitBtn3 enabled in the lock group. Subsection cancels also
// leave sListBox4 and sBitBtn5 enabled.
const CancelCase kCancelCases[] = {
    {"section add", Mode::AddingSection, Mode::Idle, "sListBox3 sBitBtn3"},
    {"section rename", Mode::RenamingSection, Mode::Idle, "sListBox3 sBitBtn3"},
    {"subsection add", Mode::AddingSubsection, Mode::ChoosingSubsection,
     "sListBox3 sListBox4 sBitBtn5"},
    {"subsection rename", Mode::RenamingSubsection, Mode::ChoosingSubsection,
     "sListBox3 sListBox4 sBitBtn5"},
};

TEST_F(LockingTest, CancelLeavesAddOrRenameMode) {
  for (const CancelCase& c : kCancelCases) {
    // Each mode is cancelled both ways, by the button and by Esc, each in a fresh window, and both
    // must end alike.
    for (const Via via : {Via::Mouse, Via::Esc}) {
      SCOPED_TRACE(std::string(c.name) + (via == Via::Esc ? ", Esc" : ", mouse"));
      MainWindow& f = StartIn(c.mode);
      const bool section = c.mode == Mode::AddingSection || c.mode == Mode::RenamingSection;
      ui::NameField& field = FieldOf(f, c.mode);
      QPushButton& add = section ? *f.addSectionButton : *f.addSubsectionButton;
      QPushButton& rename = section ? *f.renameSectionButton : *f.renameSubsectionButton;
      QPushButton& cancel = section ? *f.cancelSectionButton : *f.cancelSubsectionButton;
      ui::CatalogList& list = section ? *f.sectionList : *f.subsectionList;
      const std::string before = FileBytes();
      const QStringList subsectionsShown = Items(*f.subsectionList);
      const QString subsectionName = f.subsectionNameField->text();
      const QString description = f.descriptionPane->Text();
      // The typed text gives the cancel something to discard, so the empty field afterwards shows
      // the text was cleared.
      Type(field, QStringLiteral(" новое"));

      if (via == Via::Esc)
        PressKey(field, Qt::Key_Escape);
      else
        MouseClick(cancel);

      // Both buttons must return to their plain captions, since a rename relabels its button while
      // the mode lasts.
      EXPECT_EQ(Caption(add), QStringLiteral("Добавить"));
      EXPECT_EQ(Caption(rename), QStringLiteral("Изменить"));
      EXPECT_EQ(f.mode(), c.after);
      EXPECT_EQ(field.text(), QString());
      EXPECT_FALSE(Visible(&cancel));
      EXPECT_EQ(list.CurrentRow(), -1);
      EXPECT_EQ(EnabledInLockGroup(), c.enabled);
      EXPECT_EQ(FileBytes(), before);
      // A section cancel drops the current section but leaves the subsection side as it was. The
      // size check makes sure there were two items to keep.
      if (section) {
        EXPECT_EQ(f.selection().CurrentSection(), -1);
        // The subsection side keeps what it showed.
        EXPECT_EQ(subsectionsShown.size(), 2);
        EXPECT_EQ(Items(*f.subsectionList), subsectionsShown);
        EXPECT_EQ(f.subsectionNameField->text(), subsectionName);
        EXPECT_EQ(f.descriptionPane->Text(), description);
      } else {
        // A subsection cancel drops only the subsection and its texts. Section 0 and its two
        // subsections stay.
        EXPECT_EQ(f.selection().SelectedSubsection(), -1);
        EXPECT_EQ(f.descriptionPane->Text(), QString());
        EXPECT_EQ(f.examplePane->Text(), QString());
        // The section stays the current one.
        EXPECT_EQ(f.selection().CurrentSection(), 0);
        EXPECT_EQ(f.sectionNameField->text(), kAlpha);
        EXPECT_EQ(static_cast<int>(f.selection().Listed().size()), 2);
        EXPECT_EQ(f.subsectionList->Count(), 2);
      }
      CloseWindow();
    }
  }
}

// ---------------------------------------------------------------------------
// The guard

// A write that fails inside a handler: the handler stops there, the failure
// is shown in an error box, a key that failed goes no further, and the window
// works on.
TEST_F(LockingTest, AFailureEscapingAHandlerEndsTheEventInAnErrorBox) {
  // The mode, the gesture that accepts it, and whether that gesture is a key. Only a key accept
  // may let returnPressed reach the field once the write succeeds.
  struct Entry {
    const char* name;
    Mode mode;
    std::function<void(MainWindow&)> accept;
    bool key;
  };
  const Entry kEntries[] = {
      {"mouse click on the section add", Mode::AddingSection,
       [](MainWindow& f) { MouseClick(*f.addSectionButton); }, false},
      {"Enter in the section name field", Mode::AddingSection,
       [](MainWindow& f) { PressKey(*f.sectionNameField, Qt::Key_Return); }, true},
      {"Enter in the subsection name field", Mode::RenamingSubsection,
       [](MainWindow& f) { PressKey(*f.subsectionNameField, Qt::Key_Return); }, true},
  };
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    MainWindow& f = StartIn(e.mode);
    ui::NameField& field = FieldOf(f, e.mode);
    Retype(field, kNewName);
    const std::string before = FileBytes();
    // Memory and file state before the failing accept. Both must match afterwards, so the failed
    // write changed memory no more than the file.
    const std::vector<FixtureRecord> records = MemoryRecords();
    // Counts returnPressed on the field. A count of zero after the failure shows the failed key
    // stopped before the field handled it.
    QSignalSpy returned(&field, &QLineEdit::returnPressed);

    {
      // The first rename fails: the last step of every rewrite.
      fault::InjectedFault fault({io::Op::Rename, 1});
      // The fault ends with this block, so the retry below runs without it.
      e.accept(f);
    }

    const std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    // Only the start of the text is checked, so anything after the prefix is allowed.
    EXPECT_TRUE(boxes[0].text.startsWith(kSaveFailed)) << boxes[0].text.toStdString();
    EXPECT_EQ(returned.count(), 0) << "the key went on to the field";
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(MemorySections(), (QStringList{kAlpha, kBeta}));
    EXPECT_EQ(MemoryRecords(), records);
    EXPECT_FALSE(Items(*f.sectionList).contains(kNewName));
    EXPECT_FALSE(Items(*f.subsectionList).contains(kNewName));

    // The window works on after the error: the same gesture goes through.
    if (e.mode == Mode::AddingSection) {
      // The failed add left the window in Idle, so one click on add enters the mode again.
      EXPECT_EQ(f.mode(), Mode::Idle);
      MouseClick(*f.addSectionButton);
    } else {
      // The failed rename left the subsection selected, so renaming again asks its question once
      // more.
      EXPECT_EQ(f.mode(), Mode::SubsectionSelected);
      dialogs.AnswerYes();
      MouseClick(*f.renameSubsectionButton);
      EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
    }
    ASSERT_EQ(f.mode(), e.mode);
    // The field is retyped because the mode was entered anew.
    Retype(field, kNewName);
    e.accept(f);
    EXPECT_TRUE(dialogs.TakeBoxes().empty());
    // After a successful key accept, returnPressed reaches the field exactly once. A mouse accept
    // never emits it.
    EXPECT_EQ(returned.count(), e.key ? 1 : 0);
    if (e.mode == Mode::AddingSection)
      EXPECT_EQ(ReadStoredBase().sections, (QStringList{kAlpha, kBeta, kNewName}));
    else
      EXPECT_EQ(ReadStoredBase().records[0].name, kNewName);
    CloseWindow();
  }
}

}  // namespace
}  // namespace solvir::uitest

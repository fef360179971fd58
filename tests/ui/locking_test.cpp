// The group lock, Enter and Esc in the name fields, the cancel buttons, the
// programmatic click and the guard around every handler. The add and rename
// handlers are not needed here: the modes are set up the way they leave the
// window.
#include <QApplication>
#include <QSignalSpy>

#include "harness.h"

namespace solvir::uitest {
namespace {

using ui::Button;
using ui::MainWindow;

class LockingTest : public UiTest {
 protected:
  // A base with two sections; the first one is selected and one of its
  // subsections picked, as the selection handlers leave the window.
  MainWindow& StartWithSelection() {
    WriteBase({QStringLiteral("Альфа"), QStringLiteral("Бета")},
              {{1, QStringLiteral("один"), QStringLiteral("о первом"), QStringLiteral("пример 1")},
               {1, QStringLiteral("два"), QString(), QString()}});
    MainWindow& f = StartWindow();
    f.sListBox1->SetItemIndex(0);
    f.sectionList->SetCurrentRow(f.sectionList->IndexOf(QStringLiteral("Альфа")));
    f.sListBox2->Add(QStringLiteral("один"));
    f.sListBox2->Add(QStringLiteral("два"));
    MainWindow::CopySorted(*f.subsectionList, *f.sListBox2);
    f.sListBox2->SetItemIndex(0);
    f.subsectionList->SetCurrentRow(f.subsectionList->IndexOf(QStringLiteral("один")));
    f.sectionNameField->setText(QStringLiteral("Альфа"));
    f.subsectionNameField->setText(QStringLiteral("один"));
    f.descriptionPane->setPlainText(QStringLiteral("о первом"));
    f.examplePane->setPlainText(QStringLiteral("пример 1"));
    return f;
  }

  // The state a first press of an add or rename button leaves.
  static void EnterMode(MainWindow& f, Button* modeButton, ui::Edit* field, Button* cancel) {
    f.EnableControls(false);
    field->SetEnabled(true);
    modeButton->SetEnabled(true);
    modeButton->Tag = 1;
    modeButton->SetCaption(ui::kAccept);
    cancel->SetVisible(true);
    field->setFocus();
  }
};

// ---------------------------------------------------------------------------
// EnableControls

TEST_F(LockingTest, EnableControlsWhileTheExampleIsShown) {
  for (const bool enable : {false, true}) {
    SCOPED_TRACE(enable ? "EnableControls(true)" : "EnableControls(false)");
    MainWindow& f = StartWithSelection();
    // The example view, with a section add in progress.
    f.switchTextButton->Tag = 1;
    f.switchTextButton->SetCaption(ui::kDescription);
    f.descriptionPane->SetVisible(false);
    f.examplePane->SetVisible(true);
    f.descriptionPane->SetReadOnly(false);
    f.examplePane->SetReadOnly(false);
    f.paneCaption->SetCaption(QStringLiteral("Пример:"));
    f.addSectionButton->Tag = 1;
    f.addSectionButton->SetCaption(ui::kAccept);
    f.cancelSectionButton->SetVisible(true);

    f.EnableControls(enable);

    EXPECT_EQ(LockBits(), std::string(15, enable ? '1' : '0'));
    EXPECT_TRUE(Visible(f.descriptionPane));
    EXPECT_FALSE(Visible(f.examplePane));
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
    EXPECT_TRUE(f.examplePane->isReadOnly());
    EXPECT_EQ(f.paneCaption->text(), QStringLiteral("Описание:"));
    // Nothing else is touched.
    EXPECT_EQ(f.switchTextButton->Tag, 1);
    EXPECT_EQ(f.switchTextButton->text(), QStringLiteral("Описание"));
    EXPECT_EQ(f.addSectionButton->Tag, 1);
    EXPECT_EQ(f.addSectionButton->text(), QStringLiteral("Принять"));
    EXPECT_TRUE(Visible(f.cancelSectionButton));
    EXPECT_TRUE(Enabled(f.cancelSectionButton));
    EXPECT_FALSE(Visible(f.cancelSubsectionButton));
    EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Альфа"));
    EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("о первом"));
    EXPECT_EQ(f.examplePane->Text(), QStringLiteral("пример 1"));
    EXPECT_EQ(f.catalog().CurrentSection(), 0);
    EXPECT_EQ(f.catalog().SelectedSubsection(), 0);
    EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), QStringLiteral("один"));
    EXPECT_FALSE(Visible(f.sListBox1));
    EXPECT_FALSE(Visible(f.sListBox2));
    CloseWindow();
  }
}

// ---------------------------------------------------------------------------
// Enter and Esc

struct KeyCase {
  const char* name;
  int field;           // 1: sEdit1, 2: sEdit2
  bool addEnabled;     // sBitBtn3 or sBitBtn5
  bool renameEnabled;  // sBitBtn4 or sBitBtn6
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  std::vector<std::string> clicked;  // buttons clicked, in order, with themselves as sender
};

const KeyCase kKeyCases[] = {
    {"add mode, Enter", 1, true, false, Qt::Key_Return, {}, {"sBitBtn3"}},
    {"add mode, keypad Enter", 1, true, false, Qt::Key_Enter, Qt::KeypadModifier, {"sBitBtn3"}},
    {"add mode, Shift+Enter", 1, true, false, Qt::Key_Return, Qt::ShiftModifier, {"sBitBtn3"}},
    {"add mode, Ctrl+Enter", 1, true, false, Qt::Key_Return, Qt::ControlModifier, {"sBitBtn3"}},
    {"add mode, Esc", 1, true, false, Qt::Key_Escape, {}, {"sBitBtn1"}},
    {"add mode, Shift+Esc", 1, true, false, Qt::Key_Escape, Qt::ShiftModifier, {"sBitBtn1"}},
    {"add mode, a letter", 1, true, false, Qt::Key_A, {}, {}},
    {"rename mode, Enter", 1, false, true, Qt::Key_Return, {}, {"sBitBtn4"}},
    {"rename mode, Esc", 1, false, true, Qt::Key_Escape, {}, {"sBitBtn1"}},
    {"both enabled, Enter", 1, true, true, Qt::Key_Return, {}, {"sBitBtn3"}},
    {"neither enabled, Enter", 1, false, false, Qt::Key_Return, {}, {}},
    {"neither enabled, Esc", 1, false, false, Qt::Key_Escape, {}, {"sBitBtn1"}},
    {"subsection add mode, Enter", 2, true, false, Qt::Key_Return, {}, {"sBitBtn5"}},
    {"subsection add mode, keypad Enter",
     2,
     true,
     false,
     Qt::Key_Enter,
     Qt::KeypadModifier,
     {"sBitBtn5"}},
    {"subsection add mode, Esc", 2, true, false, Qt::Key_Escape, {}, {"sBitBtn11"}},
    {"subsection rename mode, Enter", 2, false, true, Qt::Key_Return, {}, {"sBitBtn6"}},
    {"subsection rename mode, Ctrl+Enter",
     2,
     false,
     true,
     Qt::Key_Return,
     Qt::ControlModifier,
     {"sBitBtn6"}},
    {"subsection rename mode, Esc", 2, false, true, Qt::Key_Escape, {}, {"sBitBtn11"}},
    {"subsection, both enabled, Enter", 2, true, true, Qt::Key_Return, {}, {"sBitBtn5"}},
    {"subsection, neither enabled, Enter", 2, false, false, Qt::Key_Return, {}, {}},
};

TEST_F(LockingTest, EnterAndEscPressTheButtonsOfTheMode) {
  MainWindow& f = StartWindow();
  std::vector<std::string> clicked;
  for (Button* b : {f.addSectionButton, f.renameSectionButton, f.cancelSectionButton, f.addSubsectionButton, f.renameSubsectionButton, f.cancelSubsectionButton})
    b->OnClick([&clicked, b](QObject* sender) {
      EXPECT_EQ(sender, b);
      clicked.push_back(b->objectName().toStdString());
    });

  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    f.EnableControls(false);
    ui::Edit* field = c.field == 1 ? f.sectionNameField : f.subsectionNameField;
    field->SetEnabled(true);
    (c.field == 1 ? f.addSectionButton : f.addSubsectionButton)->SetEnabled(c.addEnabled);
    (c.field == 1 ? f.renameSectionButton : f.renameSubsectionButton)->SetEnabled(c.renameEnabled);
    field->Clear();
    clicked.clear();

    PressKey(*field, c.key, c.modifiers);

    EXPECT_EQ(clicked, c.clicked);
  }
}

// The handler only reads the key: the field goes on to handle it.
TEST_F(LockingTest, TheFieldStillHandlesTheKeyAfterTheHandler) {
  MainWindow& f = StartWindow();
  std::vector<std::string> order;
  f.addSectionButton->OnClick([&](QObject*) { order.push_back("sBitBtn3Click"); });
  QObject::connect(f.sectionNameField, &QLineEdit::returnPressed, [&] { order.push_back("returnPressed"); });
  f.sectionNameField->SetEnabled(true);
  f.sectionNameField->setFocus();

  Type(*f.sectionNameField, QStringLiteral("Ёлка 2"));
  PressKey(*f.sectionNameField, Qt::Key_Return);

  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Ёлка 2"));
  EXPECT_EQ(order, (std::vector<std::string>{"sBitBtn3Click", "returnPressed"}));
}

TEST_F(LockingTest, ADisabledFieldTakesNoKeys) {
  MainWindow& f = StartWindow();
  bool clicked = false;
  f.cancelSectionButton->OnClick([&](QObject*) { clicked = true; });
  PressKey(*f.sectionNameField, Qt::Key_Escape);
  Type(*f.sectionNameField, QStringLiteral("x"));
  EXPECT_FALSE(clicked);
  EXPECT_EQ(f.sectionNameField->text(), QString());
}

// ---------------------------------------------------------------------------
// The cancel buttons

enum class Via { Mouse, Esc };

TEST_F(LockingTest, SectionCancelLeavesAddOrRenameMode) {
  for (const bool rename : {false, true}) {
    for (const Via via : {Via::Mouse, Via::Esc}) {
      SCOPED_TRACE(std::string(rename ? "rename" : "add") +
                   (via == Via::Esc ? ", Esc" : ", mouse"));
      MainWindow& f = StartWithSelection();
      const std::string before = FileBytes();
      EnterMode(f, rename ? f.renameSectionButton : f.addSectionButton, f.sectionNameField, f.cancelSectionButton);
      Type(*f.sectionNameField, QStringLiteral(" новое"));

      if (via == Via::Esc)
        PressKey(*f.sectionNameField, Qt::Key_Escape);
      else
        MouseClick(*f.cancelSectionButton);

      EXPECT_EQ(f.addSectionButton->text(), QStringLiteral("Добавить"));
      EXPECT_EQ(f.renameSectionButton->text(), QStringLiteral("Изменить"));
      EXPECT_EQ(f.addSectionButton->Tag, 0);
      EXPECT_EQ(f.renameSectionButton->Tag, 0);
      EXPECT_EQ(f.sectionNameField->text(), QString());
      EXPECT_FALSE(Visible(f.cancelSectionButton));
      EXPECT_EQ(f.catalog().CurrentSection(), -1);
      EXPECT_EQ(f.sectionList->CurrentRow(), -1);
      EXPECT_EQ(EnabledInLockGroup(), "sListBox3 sBitBtn3");
      // The subsection side keeps what it had.
      EXPECT_EQ(static_cast<int>(f.catalog().Listed().size()), 2);
      EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("один"));
      EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("о первом"));
      EXPECT_EQ(FileBytes(), before);
      CloseWindow();
    }
  }
}

TEST_F(LockingTest, SubsectionCancelLeavesAddOrRenameMode) {
  for (const bool rename : {false, true}) {
    for (const Via via : {Via::Mouse, Via::Esc}) {
      SCOPED_TRACE(std::string(rename ? "rename" : "add") +
                   (via == Via::Esc ? ", Esc" : ", mouse"));
      MainWindow& f = StartWithSelection();
      const std::string before = FileBytes();
      EnterMode(f, rename ? f.renameSubsectionButton : f.addSubsectionButton, f.subsectionNameField, f.cancelSubsectionButton);
      Type(*f.subsectionNameField, QStringLiteral(" новое"));

      if (via == Via::Esc)
        PressKey(*f.subsectionNameField, Qt::Key_Escape);
      else
        MouseClick(*f.cancelSubsectionButton);

      EXPECT_EQ(f.addSubsectionButton->text(), QStringLiteral("Добавить"));
      EXPECT_EQ(f.renameSubsectionButton->text(), QStringLiteral("Изменить"));
      EXPECT_EQ(f.addSubsectionButton->Tag, 0);
      EXPECT_EQ(f.renameSubsectionButton->Tag, 0);
      EXPECT_EQ(f.subsectionNameField->text(), QString());
      EXPECT_FALSE(Visible(f.cancelSubsectionButton));
      EXPECT_EQ(f.catalog().SelectedSubsection(), -1);
      EXPECT_EQ(f.subsectionList->CurrentRow(), -1);
      EXPECT_EQ(f.descriptionPane->Text(), QString());
      EXPECT_EQ(f.examplePane->Text(), QString());
      EXPECT_EQ(EnabledInLockGroup(), "sListBox3 sListBox4 sBitBtn5");
      // The section stays the current one.
      EXPECT_EQ(f.catalog().CurrentSection(), 0);
      EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Альфа"));
      EXPECT_EQ(static_cast<int>(f.catalog().Listed().size()), 2);
      EXPECT_EQ(FileBytes(), before);
      CloseWindow();
    }
  }
}

// ---------------------------------------------------------------------------
// Programmatic click and the guard

TEST_F(LockingTest, ProgrammaticClickRunsWhateverTheButtonsState) {
  MainWindow& f = StartWindow();
  std::vector<QObject*> senders;
  f.renameSectionButton->OnClick([&](QObject* sender) { senders.push_back(sender); });

  ASSERT_FALSE(Enabled(f.renameSectionButton));
  MouseClick(*f.renameSectionButton);
  EXPECT_TRUE(senders.empty()) << "a mouse click on a disabled button does nothing";

  f.renameSectionButton->Click();
  EXPECT_EQ(senders, std::vector<QObject*>{f.renameSectionButton});
  EXPECT_EQ(QApplication::focusWidget(), f.sectionList) << "a programmatic click moves no focus";

  f.renameSectionButton->SetEnabled(true);
  MouseClick(*f.renameSectionButton);
  EXPECT_EQ(senders.size(), 2u);
}

TEST_F(LockingTest, ProgrammaticClickReachesAHiddenButton) {
  MainWindow& f = StartWithSelection();
  EnterMode(f, f.addSectionButton, f.sectionNameField, f.cancelSectionButton);
  f.cancelSectionButton->SetVisible(false);

  MouseClick(*f.cancelSectionButton);  // lands on sEdit1, which lies below
  EXPECT_EQ(f.addSectionButton->Tag, 1);

  f.cancelSectionButton->Click();
  EXPECT_EQ(f.addSectionButton->Tag, 0);
  EXPECT_EQ(EnabledInLockGroup(), "sListBox3 sBitBtn3");
}

TEST_F(LockingTest, AnEscapingExceptionEndsTheEventInAnErrorBox) {
  MainWindow& f = StartWindow();
  f.addSectionButton->SetEnabled(true);
  f.renameSectionButton->SetEnabled(true);
  std::vector<std::string> steps;
  f.renameSectionButton->OnClick([&](QObject*) {
    steps.push_back("inner");
    throw ui::UiError(QStringLiteral("Не получилось."));
  });
  f.addSectionButton->OnClick([&](QObject*) {
    steps.push_back("outer");
    f.renameSectionButton->Click();
    steps.push_back("outer went on");
  });

  struct Entry {
    const char* name;
    std::function<void()> act;
  };
  const Entry entries[] = {
      {"mouse click", [&] { MouseClick(*f.addSectionButton); }},
      {"programmatic click outside any event", [&] { f.addSectionButton->Click(); }},
      {"Enter in the name field",
       [&] {
         f.sectionNameField->SetEnabled(true);
         PressKey(*f.sectionNameField, Qt::Key_Return);
       }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    steps.clear();
    e.act();
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner"}));
    const std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (Box{BoxKind::Error, QStringLiteral("Не получилось.")}));
  }

  // The window works on after the error.
  f.renameSectionButton->OnClick([&](QObject*) { steps.push_back("fine"); });
  steps.clear();
  MouseClick(*f.addSectionButton);
  EXPECT_EQ(steps, (std::vector<std::string>{"outer", "fine", "outer went on"}));
}

TEST_F(LockingTest, AKeyWhoseHandlerFailedIsNotPassedOn) {
  MainWindow& f = StartWindow();
  f.addSectionButton->OnClick([](QObject*) { throw std::runtime_error("disk full"); });
  QSignalSpy returned(f.sectionNameField, &QLineEdit::returnPressed);
  f.sectionNameField->SetEnabled(true);
  PressKey(*f.sectionNameField, Qt::Key_Return);
  EXPECT_EQ(returned.count(), 0);
  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Error, QStringLiteral("disk full")}}));
}

}  // namespace
}  // namespace solvir::uitest

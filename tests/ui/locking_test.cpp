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
using ui::TForm1;

class LockingTest : public UiTest {
 protected:
  // A base with two sections; the first one is selected and one of its
  // subsections picked, as the selection handlers leave the window.
  TForm1& StartWithSelection() {
    WriteBase({QStringLiteral("Альфа"), QStringLiteral("Бета")},
              {{1, QStringLiteral("один"), QStringLiteral("о первом"), QStringLiteral("пример 1")},
               {1, QStringLiteral("два"), QString(), QString()}});
    TForm1& f = StartWindow();
    f.sListBox1->SetItemIndex(0);
    f.sListBox3->SetItemIndex(f.sListBox3->IndexOf(QStringLiteral("Альфа")));
    f.sListBox2->Add(QStringLiteral("один"));
    f.sListBox2->Add(QStringLiteral("два"));
    TForm1::CopySorted(*f.sListBox4, *f.sListBox2);
    f.sListBox2->SetItemIndex(0);
    f.sListBox4->SetItemIndex(f.sListBox4->IndexOf(QStringLiteral("один")));
    f.sEdit1->SetText(QStringLiteral("Альфа"));
    f.sEdit2->SetText(QStringLiteral("один"));
    f.sRichEdit1->SetText(QStringLiteral("о первом"));
    f.sRichEdit2->SetText(QStringLiteral("пример 1"));
    return f;
  }

  // The state a first press of an add or rename button leaves.
  static void EnterMode(TForm1& f, Button* modeButton, ui::Edit* field, Button* cancel) {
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
    TForm1& f = StartWithSelection();
    // The example view, with a section add in progress.
    f.sBitBtn10->Tag = 1;
    f.sBitBtn10->SetCaption(ui::kDescription);
    f.sRichEdit1->SetVisible(false);
    f.sRichEdit2->SetVisible(true);
    f.sRichEdit1->SetReadOnly(false);
    f.sRichEdit2->SetReadOnly(false);
    f.sLabelFX3->SetCaption(QStringLiteral("Пример:"));
    f.sBitBtn3->Tag = 1;
    f.sBitBtn3->SetCaption(ui::kAccept);
    f.sBitBtn1->SetVisible(true);

    f.EnableControls(enable);

    EXPECT_EQ(LockBits(), std::string(15, enable ? '1' : '0'));
    EXPECT_TRUE(f.sRichEdit1->Visible());
    EXPECT_FALSE(f.sRichEdit2->Visible());
    EXPECT_TRUE(f.sRichEdit1->ReadOnly());
    EXPECT_TRUE(f.sRichEdit2->ReadOnly());
    EXPECT_EQ(f.sLabelFX3->Caption(), QStringLiteral("Описание:"));
    // Nothing else is touched.
    EXPECT_EQ(f.sBitBtn10->Tag, 1);
    EXPECT_EQ(f.sBitBtn10->Caption(), QStringLiteral("Описание"));
    EXPECT_EQ(f.sBitBtn3->Tag, 1);
    EXPECT_EQ(f.sBitBtn3->Caption(), QStringLiteral("Принять"));
    EXPECT_TRUE(f.sBitBtn1->Visible());
    EXPECT_TRUE(f.sBitBtn1->Enabled());
    EXPECT_FALSE(f.sBitBtn11->Visible());
    EXPECT_EQ(f.sEdit1->Text(), QStringLiteral("Альфа"));
    EXPECT_EQ(f.sRichEdit1->Text(), QStringLiteral("о первом"));
    EXPECT_EQ(f.sRichEdit2->Text(), QStringLiteral("пример 1"));
    EXPECT_EQ(f.sListBox1->ItemIndex(), 0);
    EXPECT_EQ(f.sListBox2->ItemIndex(), 0);
    EXPECT_EQ(f.sListBox4->Item(f.sListBox4->ItemIndex()), QStringLiteral("один"));
    EXPECT_FALSE(f.sListBox1->Visible());
    EXPECT_FALSE(f.sListBox2->Visible());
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
  TForm1& f = StartWindow();
  std::vector<std::string> clicked;
  for (Button* b : {f.sBitBtn3, f.sBitBtn4, f.sBitBtn1, f.sBitBtn5, f.sBitBtn6, f.sBitBtn11})
    b->OnClick([&clicked, b](QObject* sender) {
      EXPECT_EQ(sender, b);
      clicked.push_back(b->objectName().toStdString());
    });

  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    f.EnableControls(false);
    ui::Edit* field = c.field == 1 ? f.sEdit1 : f.sEdit2;
    field->SetEnabled(true);
    (c.field == 1 ? f.sBitBtn3 : f.sBitBtn5)->SetEnabled(c.addEnabled);
    (c.field == 1 ? f.sBitBtn4 : f.sBitBtn6)->SetEnabled(c.renameEnabled);
    field->Clear();
    clicked.clear();

    PressKey(*field, c.key, c.modifiers);

    EXPECT_EQ(clicked, c.clicked);
  }
}

// The handler only reads the key: the field goes on to handle it.
TEST_F(LockingTest, TheFieldStillHandlesTheKeyAfterTheHandler) {
  TForm1& f = StartWindow();
  std::vector<std::string> order;
  f.sBitBtn3->OnClick([&](QObject*) { order.push_back("sBitBtn3Click"); });
  QObject::connect(f.sEdit1, &QLineEdit::returnPressed, [&] { order.push_back("returnPressed"); });
  f.sEdit1->SetEnabled(true);
  f.sEdit1->setFocus();

  Type(*f.sEdit1, QStringLiteral("Ёлка 2"));
  PressKey(*f.sEdit1, Qt::Key_Return);

  EXPECT_EQ(f.sEdit1->Text(), QStringLiteral("Ёлка 2"));
  EXPECT_EQ(order, (std::vector<std::string>{"sBitBtn3Click", "returnPressed"}));
}

TEST_F(LockingTest, ADisabledFieldTakesNoKeys) {
  TForm1& f = StartWindow();
  bool clicked = false;
  f.sBitBtn1->OnClick([&](QObject*) { clicked = true; });
  PressKey(*f.sEdit1, Qt::Key_Escape);
  Type(*f.sEdit1, QStringLiteral("x"));
  EXPECT_FALSE(clicked);
  EXPECT_EQ(f.sEdit1->Text(), QString());
}

// ---------------------------------------------------------------------------
// The cancel buttons

enum class Via { Mouse, Esc };

TEST_F(LockingTest, SectionCancelLeavesAddOrRenameMode) {
  for (const bool rename : {false, true}) {
    for (const Via via : {Via::Mouse, Via::Esc}) {
      SCOPED_TRACE(std::string(rename ? "rename" : "add") +
                   (via == Via::Esc ? ", Esc" : ", mouse"));
      TForm1& f = StartWithSelection();
      const std::string before = FileBytes();
      EnterMode(f, rename ? f.sBitBtn4 : f.sBitBtn3, f.sEdit1, f.sBitBtn1);
      Type(*f.sEdit1, QStringLiteral(" новое"));

      if (via == Via::Esc)
        PressKey(*f.sEdit1, Qt::Key_Escape);
      else
        MouseClick(*f.sBitBtn1);

      EXPECT_EQ(f.sBitBtn3->Caption(), QStringLiteral("Добавить"));
      EXPECT_EQ(f.sBitBtn4->Caption(), QStringLiteral("Изменить"));
      EXPECT_EQ(f.sBitBtn3->Tag, 0);
      EXPECT_EQ(f.sBitBtn4->Tag, 0);
      EXPECT_EQ(f.sEdit1->Text(), QString());
      EXPECT_FALSE(f.sBitBtn1->Visible());
      EXPECT_EQ(f.sListBox1->ItemIndex(), -1);
      EXPECT_EQ(f.sListBox3->ItemIndex(), -1);
      EXPECT_EQ(EnabledInLockGroup(), "sListBox3 sBitBtn3");
      // The subsection side keeps what it had.
      EXPECT_EQ(f.sListBox2->Count(), 2);
      EXPECT_EQ(f.sEdit2->Text(), QStringLiteral("один"));
      EXPECT_EQ(f.sRichEdit1->Text(), QStringLiteral("о первом"));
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
      TForm1& f = StartWithSelection();
      const std::string before = FileBytes();
      EnterMode(f, rename ? f.sBitBtn6 : f.sBitBtn5, f.sEdit2, f.sBitBtn11);
      Type(*f.sEdit2, QStringLiteral(" новое"));

      if (via == Via::Esc)
        PressKey(*f.sEdit2, Qt::Key_Escape);
      else
        MouseClick(*f.sBitBtn11);

      EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Добавить"));
      EXPECT_EQ(f.sBitBtn6->Caption(), QStringLiteral("Изменить"));
      EXPECT_EQ(f.sBitBtn5->Tag, 0);
      EXPECT_EQ(f.sBitBtn6->Tag, 0);
      EXPECT_EQ(f.sEdit2->Text(), QString());
      EXPECT_FALSE(f.sBitBtn11->Visible());
      EXPECT_EQ(f.sListBox2->ItemIndex(), -1);
      EXPECT_EQ(f.sListBox4->ItemIndex(), -1);
      EXPECT_EQ(f.sRichEdit1->Text(), QString());
      EXPECT_EQ(f.sRichEdit2->Text(), QString());
      EXPECT_EQ(EnabledInLockGroup(), "sListBox3 sListBox4 sBitBtn5");
      // The section stays the current one.
      EXPECT_EQ(f.sListBox1->ItemIndex(), 0);
      EXPECT_EQ(f.sEdit1->Text(), QStringLiteral("Альфа"));
      EXPECT_EQ(f.sListBox2->Count(), 2);
      EXPECT_EQ(FileBytes(), before);
      CloseWindow();
    }
  }
}

// ---------------------------------------------------------------------------
// Programmatic click and the guard

TEST_F(LockingTest, ProgrammaticClickRunsWhateverTheButtonsState) {
  TForm1& f = StartWindow();
  std::vector<QObject*> senders;
  f.sBitBtn4->OnClick([&](QObject* sender) { senders.push_back(sender); });

  ASSERT_FALSE(f.sBitBtn4->Enabled());
  MouseClick(*f.sBitBtn4);
  EXPECT_TRUE(senders.empty()) << "a mouse click on a disabled button does nothing";

  f.sBitBtn4->Click();
  EXPECT_EQ(senders, std::vector<QObject*>{f.sBitBtn4});
  EXPECT_EQ(QApplication::focusWidget(), f.sListBox3) << "a programmatic click moves no focus";

  f.sBitBtn4->SetEnabled(true);
  MouseClick(*f.sBitBtn4);
  EXPECT_EQ(senders.size(), 2u);
}

TEST_F(LockingTest, ProgrammaticClickReachesAHiddenButton) {
  TForm1& f = StartWithSelection();
  EnterMode(f, f.sBitBtn3, f.sEdit1, f.sBitBtn1);
  f.sBitBtn1->SetVisible(false);

  MouseClick(*f.sBitBtn1);  // lands on sEdit1, which lies below
  EXPECT_EQ(f.sBitBtn3->Tag, 1);

  f.sBitBtn1->Click();
  EXPECT_EQ(f.sBitBtn3->Tag, 0);
  EXPECT_EQ(EnabledInLockGroup(), "sListBox3 sBitBtn3");
}

TEST_F(LockingTest, AnEscapingExceptionEndsTheEventInAnErrorBox) {
  TForm1& f = StartWindow();
  f.sBitBtn3->SetEnabled(true);
  f.sBitBtn4->SetEnabled(true);
  std::vector<std::string> steps;
  f.sBitBtn4->OnClick([&](QObject*) {
    steps.push_back("inner");
    throw ui::UiError(QStringLiteral("Не получилось."));
  });
  f.sBitBtn3->OnClick([&](QObject*) {
    steps.push_back("outer");
    f.sBitBtn4->Click();
    steps.push_back("outer went on");
  });

  struct Entry {
    const char* name;
    std::function<void()> act;
  };
  const Entry entries[] = {
      {"mouse click", [&] { MouseClick(*f.sBitBtn3); }},
      {"programmatic click outside any event", [&] { f.sBitBtn3->Click(); }},
      {"Enter in the name field",
       [&] {
         f.sEdit1->SetEnabled(true);
         PressKey(*f.sEdit1, Qt::Key_Return);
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
  f.sBitBtn4->OnClick([&](QObject*) { steps.push_back("fine"); });
  steps.clear();
  MouseClick(*f.sBitBtn3);
  EXPECT_EQ(steps, (std::vector<std::string>{"outer", "fine", "outer went on"}));
}

TEST_F(LockingTest, AKeyWhoseHandlerFailedIsNotPassedOn) {
  TForm1& f = StartWindow();
  f.sBitBtn3->OnClick([](QObject*) { throw std::runtime_error("disk full"); });
  QSignalSpy returned(f.sEdit1, &QLineEdit::returnPressed);
  f.sEdit1->SetEnabled(true);
  PressKey(*f.sEdit1, Qt::Key_Return);
  EXPECT_EQ(returned.count(), 0);
  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Error, QStringLiteral("disk full")}}));
}

}  // namespace
}  // namespace solvir::uitest

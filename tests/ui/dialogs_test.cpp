// The real message boxes: Cancel is the default of every question, Esc
// cancels, the buttons speak Russian, and boxes carry the application title.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

// Removes every '&', so a caption such as "&Да" compares equal to "Да" whether or not the box adds
// keyboard mnemonic markers.
QString Plain(QString text) {
  return text.remove(u'&');
}

// Drives the real ui::QtDialogs. Each box call blocks until the box closes, so every test acts on
// the open box from a timer callback inside WithOpenBox.
class RealDialogsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Set before any box is shown. The tests then check that each box carries this title.
    ui::SetApplicationTitle(QStringLiteral("База Сольвир"));
  }

  // Shows a box through `show` and, once it is up, runs `act` on it.
  template <class Show>
  auto WithOpenBox(Show show, std::function<void(QMessageBox&)> act) {
    bool acted = false;
    // A zero-delay timer fires only once an event loop runs, here the modal loop that show()
    // starts. The callback therefore finds the box as the active modal widget. Capturing by
    // reference is sound because show() returns only after the box closes.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // When no message box is modal, the failure is recorded and acted stays false, so the check
      // after show() fails too.
      if (!box) {
        ADD_FAILURE() << "no message box is open";
        return;
      }
      // Key clicks must reach an active window, so this waits for the box to become active before
      // acting.
      EXPECT_TRUE(QTest::qWaitForWindowActive(box));
      act(*box);
      acted = true;
    });
    // Blocks in the box's modal loop until act closes it, then yields the box's result.
    auto result = show();
    EXPECT_TRUE(acted);
    return result;
  }

  ui::QtDialogs real_;
};

// What the user does at the question, and the result the window sees.
struct Answering {
  const char* name;
  std::function<void(QMessageBox&)> act;
  // The MessageDlg return value expected for this answer: ui::mrYes only for a click on Yes.
  int result;
};

TEST_F(RealDialogsTest, OnlyYesProceedsAndCancelIsTheDefault) {
  // The first two answers press Enter without moving focus. Because Cancel is both the default and
  // the focused button, Enter must return mrCancel.
  const Answering answers[] = {
      {"Enter at once",
       [](QMessageBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
       ui::mrCancel},
      {"keypad Enter at once",
       [](QMessageBox&) {
         // Keypad Enter arrives as Qt::Key_Enter with the keypad modifier, a different key from
         // Return, so both keys are tried.
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
       },
       ui::mrCancel},
      {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, ui::mrCancel},
      {"closing the box", [](QMessageBox& box) { box.close(); }, ui::mrCancel},
      {"a click on Cancel",
       [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Cancel), Qt::LeftButton); },
       ui::mrCancel},
      {"a click on Yes",
       [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); },
       ui::mrYes},
  };
  // Both question kinds run the whole table: 2 × 6 = 12 boxes.
  for (const ui::MsgDlgType type : {ui::MsgDlgType::Confirmation, ui::MsgDlgType::Warning}) {
    for (const Answering& a : answers) {
      SCOPED_TRACE(a.name);
      const int result = WithOpenBox(
          [&] { return real_.MessageDlg(QStringLiteral("Удалить?"), type); },
          [&](QMessageBox& box) {
            EXPECT_EQ(box.text(), QStringLiteral("Удалить?"));
            EXPECT_EQ(box.windowTitle(), QStringLiteral("База Сольвир"));
            EXPECT_EQ(box.icon(), type == ui::MsgDlgType::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Question);
            // Two buttons, Yes and Cancel, with no third choice.
            EXPECT_EQ(box.buttons().size(), 2);
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Cancel));
            // Cancel must hold the focus as well as be the default, so that Enter at once picks
            // Cancel.
            EXPECT_EQ(QApplication::focusWidget(), box.button(QMessageBox::Cancel));
            a.act(box);
          });
      EXPECT_EQ(result, a.result);
    }
  }
}

TEST_F(RealDialogsTest, ButtonsSpeakRussian) {
  WithOpenBox(
      [&] { return real_.MessageDlg(QStringLiteral("Изменить?"), ui::MsgDlgType::Confirmation); },
      [](QMessageBox& box) {
        EXPECT_EQ(Plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Да"));
        EXPECT_EQ(Plain(box.button(QMessageBox::Cancel)->text()), QStringLiteral("Отмена"));
        // Esc closes the box, so MessageDlg returns and WithOpenBox can finish.
        QTest::keyClick(&box, Qt::Key_Escape);
      });
}

TEST_F(RealDialogsTest, PlainMessageHasOneOkButtonAndTheApplicationTitle) {
  // WithOpenBox returns whatever its show callable returns. A void call is therefore wrapped to
  // return 0.
  const auto show = [&](const std::function<void()>& call) {
    return WithOpenBox(
        [&] {
          call();
          return 0;
        },
        [](QMessageBox& box) {
          EXPECT_EQ(box.windowTitle(), QStringLiteral("База Сольвир"));
          ASSERT_EQ(box.buttons().size(), 1);
          // toUpper accepts "OK", "Ok" or "ok" as the caption.
          EXPECT_EQ(Plain(box.buttons().first()->text()).toUpper(), QStringLiteral("OK"));
          EXPECT_EQ(box.text(), QStringLiteral("Такой раздел уже существует"));
          // Return presses the only button and closes the box.
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
  };
  show([&] { real_.ShowMessage(QStringLiteral("Такой раздел уже существует")); });
  show([&] { real_.ShowError(QStringLiteral("Такой раздел уже существует")); });
}

// A name is shown as typed in every box: markup in it is no heading, no
// image and no link.
TEST_F(RealDialogsTest, NamesShowAsTypedInEveryBox) {
  // Mixes a newline with HTML tags. A rich-text label would render a heading, an image and a link,
  // while a plain one shows the string unchanged.
  const QString text =
      QStringLiteral("Удалить раздел?\nРаздел: <h1>Git</h1><img src=x> <a href=\"x\">ссылка</a>");
  const std::pair<const char*, std::function<void()>> boxes[] = {
      {"question", [&] { real_.MessageDlg(text, ui::MsgDlgType::Confirmation); }},
      {"warning", [&] { real_.MessageDlg(text, ui::MsgDlgType::Warning); }},
      {"message", [&] { real_.ShowMessage(text); }},
      {"error", [&] { real_.ShowError(text); }},
  };
  for (const auto& [name, show] : boxes) {
    SCOPED_TRACE(name);
    WithOpenBox(
        [&] {
          show();
          return 0;
        },
        [&](QMessageBox& box) {
          EXPECT_EQ(box.textFormat(), Qt::PlainText);
          // Qt gives the message label inside QMessageBox the object name "qt_msgbox_label". The
          // label's own format is checked as well as the box's.
          auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
          ASSERT_NE(label, nullptr);
          EXPECT_EQ(label->textFormat(), Qt::PlainText);
          // The shown text equals the input exactly, tags and newline included.
          EXPECT_EQ(label->text(), text);
          QTest::keyClick(&box, Qt::Key_Escape);
        });
  }
}

}  // namespace
}  // namespace solvir::uitest

// The window test harness: each test runs in a fresh temporary working
// directory, builds its base with the store's own routines before the window
// starts, drives a real MainWindow with real mouse and key events, and answers
// the window's boxes by script.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/base.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace solvir::uitest {

// What a list shows, row by row, and the first row showing exactly `text`
// (-1 for none).
QStringList Items(const ui::CatalogList& list);
int IndexOf(const ui::CatalogList& list, const QString& text);
// The text on the clipboard.
QString ClipboardText();
// A box's answer that is neither Yes nor Cancel (its OK button).
inline constexpr int kOk = 1;

// The form's client area lies below the main menu: a control's place in it,
// and the window's size for a client area of `client`.
inline QPoint InClient(const QWidget* w) {
  const auto* form = qobject_cast<const ui::MainWindow*>(w->window());
  return w->mapTo(w->window(), QPoint(0, 0)) - QPoint(0, form ? form->menuBar->height() : 0);
}
inline QSize WindowSize(const ui::MainWindow& f, QSize client = {954, 520}) {
  return client + QSize(0, f.menuBar->height());
}

// ---------------------------------------------------------------------------
// Boxes answered by script.

enum class BoxKind { Confirmation, Warning, Message, Error, SaveFile, ChooseSection, Parameters };

struct Box {
  BoxKind kind;
  QString text;
  bool operator==(const Box& other) const = default;
};
void PrintTo(const Box& box, std::ostream* os);

// Every box the window shows is recorded. A question (Confirmation or
// Warning) takes the next scripted answer; a question with none left fails
// the test and is answered Cancel. Messages and errors need no answer, but a
// test must take every box it caused (TakeBoxes): UiTest fails a test that
// leaves boxes or answers unused.
class ScriptedDialogs final : public ui::Dialogs {
 public:
  // Queues the answer of the next question: ui::mrYes, ui::mrCancel ...
  void Answer(int modalResult) { answers_.push_back(modalResult); }
  void AnswerYes() { Answer(ui::mrYes); }
  void AnswerCancel() { Answer(ui::mrCancel); }
  // Queues the name the next save-file question gets (empty: cancelled), and
  // the filter chosen with it (empty: the first, as the dialog starts on it).
  void AnswerFile(const QString& path, const QString& filter = {}) {
    files_.push_back({path, filter});
  }

  // Every box shown since the last call, oldest first; forgets them.
  std::vector<Box> TakeBoxes();
  const std::vector<Box>& Boxes() const { return boxes_; }
  size_t PendingAnswers() const {
    return answers_.size() + files_.size() + sections_.size() + parameters_.size();
  }
  // Drops all boxes and answers; for TearDown.
  void Reset();

  // Runs as each box is shown, before it is answered: a test can look at the
  // window while the box is open.
  std::function<void(const Box&)> onBox;

  int MessageDlg(const QString& text, ui::MsgDlgType type) override;
  void ShowMessage(const QString& text) override;
  void ShowError(const QString& text) override;
  QString AskSaveFileName(const QString& caption, const QString& filters,
                          QString* selectedFilter = nullptr) override;
  // Takes its answer from the same queue as the save-file question.
  QString AskOpenFileName(const QString& caption, const QString& filters) override;
  // Answers with the next entry of the AnswerSection queue, the name given
  // looked up among the sections offered (-1 for a name not offered or an
  // empty one: the user cancelled). The sections offered are kept in
  // OfferedSections.
  int ChooseSection(const QString& title, const QStringList& sections) override;
  // Queues the section the next choice takes; empty: cancelled.
  void AnswerSection(const QString& name) { sections_.push_back(name); }
  const QStringList& OfferedSections() const { return offered_; }
  // Answers the next question for parameter values with the AnswerParameters
  // queue: the values given, or none (std::nullopt): cancelled. The names
  // asked for and the values the fields started with are kept.
  bool AskParameters(const QString& title, const QStringList& names, QStringList& values) override;
  void AnswerParameters(std::optional<QStringList> values) {
    parameters_.push_back(std::move(values));
  }
  const QStringList& AskedParameters() const { return askedNames_; }
  const QStringList& PrefilledParameters() const { return prefilled_; }

 private:
  void Record(Box box);

  std::deque<int> answers_;
  std::deque<std::pair<QString, QString>> files_;
  std::deque<QString> sections_;
  QStringList offered_;
  std::deque<std::optional<QStringList>> parameters_;
  QStringList askedNames_;
  QStringList prefilled_;
  std::vector<Box> boxes_;
};

// ---------------------------------------------------------------------------
// Bases in plain text.

// One subsection with plain texts. `position` 0 means the next number within
// its section, in the order given.
struct FixtureRecord {
  int32_t section = 0;
  QString name;
  QString description;
  QString example;
  int32_t position = 0;
  bool operator==(const FixtureRecord& other) const = default;
};
void PrintTo(const FixtureRecord& record, std::ostream* os);

// A base file read back and unscrambled.
struct StoredBase {
  BaseHeader hat{};              // listLength as bytes 80..83 give it
  int32_t headerListLength = 0;  // bytes 76..79
  QStringList sections;          // the section list, in master order
  std::vector<FixtureRecord> records;
};

// Four sections whose records are interleaved in the table, some texts empty:
// a rewrite that moves records shows in their contents, and after a section
// goes, records with empty texts land in slots that held texts before.
extern const QStringList kFourSections;
extern const std::vector<FixtureRecord> kFourRecords;

// ---------------------------------------------------------------------------
// The fixture.

class UiTest : public ::testing::Test {
 public:
  // Today as the store sees it during every test: a fixed date.
  static constexpr double kToday = 45500;

 protected:
  void SetUp() override;
  void TearDown() override;

  // ---- Working directories. Each test starts in a fresh empty one. ----
  const std::filesystem::path& TestDirectory() const { return dir_; }
  // The user's configuration folder as the window sees it in this test.
  const std::filesystem::path& ConfigDirectory() const { return configDir_; }
  // A new empty directory inside the test's own.
  std::filesystem::path MakeDirectory(const std::string& name) const;
  void ChangeDirectory(const std::filesystem::path& dir) const;

  // ---- Bases, built with the store's routines before the window starts. ----
  // Writes a full base with these sections (in master order) and records;
  // sectionCount is the number of sections, the date kToday.
  static void WriteBase(const QStringList& sections, const std::vector<FixtureRecord>& records,
                        const std::string& file = BaseFileName);
  // Writes the 80-byte file of a first start.
  static void WriteHeaderOnlyBase(const std::string& file = BaseFileName);
  // Reads a base file and unscrambles it; fails the test when it is damaged.
  static StoredBase ReadStoredBase(const std::string& file = BaseFileName);
  static std::string FileBytes(const std::string& file = BaseFileName);
  static void WriteFileBytes(const std::string& file, const std::string& bytes);

  // ---- The window. ----
  // A fresh window on `dialogs` (it opens or creates the base in the current
  // directory), shown, exposed and active.
  ui::MainWindow& StartWindow();
  ui::MainWindow& Form() const;
  // Closes and destroys the window; StartWindow may then make another.
  void CloseWindow();
  // Destroys the window as it stands, open, without closing it first.
  void DestroyOpenWindow() { form_.reset(); }

  ScriptedDialogs dialogs;

  // ---- User input, as real Qt events. ----
  // Releases `button` over entry `row` of `list` (scrolled into view). The
  // button is pressed there first, as a user would; only a left press moves
  // the highlight.
  static void ReleaseMouseOver(ui::CatalogList& list, int row,
                               Qt::MouseButton button = Qt::LeftButton,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The same over the first entry whose text equals `entry`; fails the test
  // when there is none.
  static void ReleaseMouseOver(ui::CatalogList& list, const QString& entry,
                               Qt::MouseButton button = Qt::LeftButton,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Releases `button` over the list where no entry is, with no press first.
  static void ReleaseMouseOverEmptyPart(ui::CatalogList& list,
                                        Qt::MouseButton button = Qt::LeftButton);
  // A left click at the centre of `control`, delivered to whatever the user
  // would hit there: a hidden button lets the click through to the control
  // below it, a disabled one swallows it.
  static void MouseClick(QWidget& control);
  // Replaces a name field's text as a user does: select all, delete, type.
  static void Retype(QLineEdit& field, const QString& text);
  // Types `text` into `field`, one key event per character (any script).
  static void Type(QWidget& field, const QString& text);
  // One press and release: Qt::Key_Return, Qt::Key_Enter (pass
  // Qt::KeypadModifier as a keypad does), Qt::Key_Escape ...
  static void PressKey(QWidget& widget, Qt::Key key,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // ---- State. ----
  // The fifteen controls the window's modes govern, by object name, '1' for
  // enabled and '0' for disabled: sEdit1 sListBox3 sBitBtn3 sBitBtn4 sBitBtn7
  // sEdit2 sListBox4 sBitBtn5 sBitBtn6 sBitBtn8 sRichEdit1 sRichEdit2
  // sBitBtn2 sBitBtn9 sBitBtn10.
  std::string LockBits() const;
  // The names of the enabled ones, in that order, separated by blanks.
  std::string EnabledInLockGroup() const;
  // Records 1..recordCount of the open base in memory, unscrambled.
  std::vector<FixtureRecord> MemoryRecords() const;
  // The section names in memory, in the order they were added.
  QStringList MemorySections() const;
  // The names of the current section's subsections as the catalog lists them
  // (table order).
  QStringList ListedNames() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path configDir_;
  std::filesystem::path oldDir_;
  QByteArray oldConfig_;
  bool hadConfig_ = false;
  std::unique_ptr<ui::MainWindow> form_;
};

// Lock-group bits for the named controls only, e.g. Bits({"sListBox3", "sBitBtn3"}).
std::string LockBitsOf(const std::vector<std::string>& enabledNames);

// A button's caption as the user reads it: without the '&' that marks its
// Alt+letter.
inline QString Caption(const QAbstractButton& button) {
  QString caption = button.text();
  caption.remove(u'&');
  return caption;
}

// A control's own state, as the window set it, whether or not the window is
// on screen.
inline bool Enabled(const QWidget* w) {
  return w->isEnabledTo(w->parentWidget());
}
inline bool Visible(const QWidget* w) {
  return w->isVisibleTo(w->parentWidget());
}

// The question asked before storing characters the base's code page cannot
// hold; `characters` as the box lists them ("✓ 日 本").
inline Box UnheldQuestion(const QString& characters) {
  return {BoxKind::Confirmation,
          QStringLiteral("Кодировка базы (Windows-1251) не может хранить эти знаки, они будут "
                         "сохранены как «?»:\n%1\nСохранить так?")
              .arg(characters)};
}

}  // namespace solvir::uitest

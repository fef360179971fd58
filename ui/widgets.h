// The thin layer between the window's handlers and Qt Widgets: the few
// operations the handlers use on lists, name fields, text panes, buttons and
// labels, and the one guard through which every event reaches a handler.
// Everything else of Qt stays out of the handlers' way.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>

class QMenu;

namespace solvir::ui {

// ---------------------------------------------------------------------------
// The event guard.

// Every event enters the window's handlers through Run: an exception that
// escapes the handler ends the event and is reported (the window shows it in
// an error box). A programmatic click goes through Call instead: inside a
// running handler it is a plain nested call, so an exception ends the whole
// event that started it, not just the inner handler.
class EventGuard {
 public:
  using Reporter = std::function<void(const QString& message)>;

  void SetReporter(Reporter reporter) { report_ = std::move(reporter); }

  // Runs one event's handler. Returns false when an exception ended it.
  bool Run(const std::function<void()>& handler);
  // Runs a handler called by another handler; outside any handler, as Run.
  void Call(const std::function<void()>& handler);

  bool InHandler() const { return depth_ > 0; }

 private:
  int depth_ = 0;
  Reporter report_;
};

// The message of the exception being handled, for a person to read.
QString CurrentExceptionText();

// An error meant for the user, in Russian, carried as UTF-8.
class UiError : public std::runtime_error {
 public:
  explicit UiError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ---------------------------------------------------------------------------
// Virtual-key codes as the handlers see them.

inline constexpr uint16_t VK_RETURN = 13;  // Enter and keypad Enter
inline constexpr uint16_t VK_ESCAPE = 27;

// The virtual-key code of a Qt key; 0 for keys the window has no use for.
uint16_t VirtualKeyOf(int qtKey);

// ---------------------------------------------------------------------------
// State shared by every control: the control's own flags, as the handlers set
// them, whether or not the window is on screen yet.

template <class QtWidget>
class Control : public QtWidget {
 public:
  explicit Control(QWidget* parent, EventGuard& guard) : QtWidget(parent), guard_(guard) {}

  bool Enabled() const { return this->isEnabledTo(this->parentWidget()); }
  void SetEnabled(bool on) { this->setEnabled(on); }
  bool Visible() const { return this->isVisibleTo(this->parentWidget()); }
  void SetVisible(bool on) { this->setVisible(on); }

 protected:
  EventGuard& guard_;
};

// ---------------------------------------------------------------------------
// List box: a list of text entries with at most one selected entry.

class ListBox : public Control<QListWidget> {
 public:
  using MouseUpHandler = std::function<void(QObject* sender, Qt::MouseButton button,
                                            Qt::KeyboardModifiers shift, int x, int y)>;

  ListBox(QWidget* parent, EventGuard& guard);

  int Count() const { return count(); }
  QString Item(int index) const;
  void SetItem(int index, const QString& text);  // a sorted list moves it to its place
  void Add(const QString& text);                 // a sorted list puts it in its place
  void Delete(int index);
  void Clear();
  QStringList Items() const;
  // Adds every entry of `other`, in its order; a sorted list sorts them all once.
  void AddItems(const ListBox& other);
  // Adds every text as an entry, in one batch: the same as Add on each in turn.
  void AddTexts(const QStringList& texts);

  // Every entry followed by CR LF; an empty list gives an empty text.
  QString Text() const;
  // Replaces the entries with the lines of `text`, split at CR LF, a lone CR or
  // a lone LF; a line break at the very end adds no entry.
  void SetText(const QString& text);

  // The selected entry, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  void ClearSelection();
  // The first entry equal to `text` character for character, -1 for none. The
  // one way a visible entry is tied to its master entry.
  int IndexOf(const QString& text) const;

  // Sorted lists show their entries in Russian alphabetical order.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);

  // Runs when a mouse button is released over the list; the selection has
  // already followed the press.
  void OnMouseUp(MouseUpHandler handler) { mouseUp_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Fill(QStringList texts);
  int SortedPlaceOf(const QString& text) const;

  bool sorted_ = false;
  MouseUpHandler mouseUp_;
};

// ---------------------------------------------------------------------------
// Single-line edit field.

class Edit : public Control<QLineEdit> {
 public:
  using KeyDownHandler =
      std::function<void(QObject* sender, uint16_t& key, Qt::KeyboardModifiers shift)>;

  Edit(QWidget* parent, EventGuard& guard);

  QString Text() const { return text(); }
  void SetText(const QString& text) { setText(text); }
  void Clear() { clear(); }

  // Runs on every key press before the field itself handles the key.
  void OnKeyDown(KeyDownHandler handler) { keyDown_ = std::move(handler); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  KeyDownHandler keyDown_;
};

// ---------------------------------------------------------------------------
// Multi-line plain-text pane.

class TextPane : public Control<QPlainTextEdit> {
 public:
  TextPane(QWidget* parent, EventGuard& guard);

  // The text as it stands in the pane: line and paragraph breaks come back as
  // LF, every other character (a non-breaking space too) as it is.
  QString Text() const;
  void SetText(const QString& text) { setPlainText(text); }
  void Clear() { clear(); }
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool on) { setReadOnly(on); }

  // The menu a right-click in the pane opens.
  void SetPopupMenu(QMenu* menu) { popup_ = menu; }
  QMenu* PopupMenu() const { return popup_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QMenu* popup_ = nullptr;
};

// ---------------------------------------------------------------------------
// Push button with an integer tag.

class Button : public Control<QPushButton> {
 public:
  using ClickHandler = std::function<void(QObject* sender)>;

  Button(QWidget* parent, EventGuard& guard);

  // The mode of a two-phase button: 0 idle, 1 while its mode lasts.
  int Tag = 0;

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }

  void OnClick(ClickHandler handler) { click_ = std::move(handler); }
  // The programmatic click: runs the handler at once, with this button as the
  // sender, whether the button is enabled and visible or not. A mouse click on
  // a disabled or hidden button does nothing.
  void Click();

 private:
  ClickHandler click_;
};

// ---------------------------------------------------------------------------
// Label.

class Label : public Control<QLabel> {
 public:
  Label(QWidget* parent, EventGuard& guard);

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);

  // An auto-sized label widens to show its whole caption, never narrower than
  // the width it was placed with.
  void SetAutoSize(bool on);

 private:
  bool autoSize_ = false;
  int designWidth_ = 0;
};

// ---------------------------------------------------------------------------
// Platform services.

QString ClipboardText();
void SetClipboardText(const QString& text);

// Today's date as the base stores it: whole days since 30 December 1899.
double TodayDate();

}  // namespace solvir::ui

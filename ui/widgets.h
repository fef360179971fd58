// The few widget behaviours the window needs beyond Qt's own: lists whose
// highlight is the current entry and that act on the release of the left mouse
// button, name fields that let the window see Enter and Esc first, text panes
// that give back exactly what they hold, and the one guard through which every
// event reaches the window's handlers.
#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenu;
class QMimeData;

namespace solvir::ui {

// ---------------------------------------------------------------------------
// The event guard.

// Every event enters the window's handlers through Run: an exception that
// escapes the handler ends the event and is reported (the window shows it in
// an error box).
class EventGuard {
 public:
  using Reporter = std::function<void(const QString& message)>;

  void SetReporter(Reporter reporter) { report_ = std::move(reporter); }

  // Runs one event's handler. Returns false when an exception ended it.
  bool Run(const std::function<void()>& handler);

 private:
  Reporter report_;
};

// The message of the exception being handled, for a person to read.
QString CurrentExceptionText();

// ---------------------------------------------------------------------------
// A list of names over a list model, one line per entry.

class CatalogList : public QListView {
 public:
  using ReleaseHandler = std::function<void(Qt::MouseButton button)>;
  using HighlightHandler = std::function<void(int row)>;

  CatalogList(QWidget* parent, EventGuard& guard);

  int Count() const;
  QString Item(int row) const;
  // The highlighted row, -1 for none.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  void ClearSelection();

  // Runs when a mouse button is released over the list; a left press has
  // already moved the highlight.
  void OnRelease(ReleaseHandler handler) { release_ = std::move(handler); }
  // Runs when the user moves the highlight to `row`: a press, a drag, arrow
  // and page keys, Home, End, a typed first letter. Never for SetCurrentRow
  // or ClearSelection, nor while the list is disabled.
  void OnHighlight(HighlightHandler handler) { highlight_ = std::move(handler); }
  // Runs on Enter (Return, or the keypad's Enter) in the list.
  void OnEnter(std::function<void()> handler) { enter_ = std::move(handler); }
  // True when the highlight moved since the last left press: the highlight
  // handler has already run for this click.
  bool HighlightMovedSincePress() const { return movedSincePress_; }

 protected:
  // Nothing the user does takes the highlight off an entry (Ctrl+click and
  // Ctrl+Space would): the buttons would act on an entry that shows none.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  EventGuard& guard_;
  ReleaseHandler release_;
  HighlightHandler highlight_;
  std::function<void()> enter_;
  bool quiet_ = false;  // the window itself moves the highlight
  bool movedSincePress_ = false;
};

// ---------------------------------------------------------------------------
// Single-line name field.

class NameField : public QLineEdit {
 public:
  using KeyHandler = std::function<void(int key)>;

  NameField(QWidget* parent, EventGuard& guard);

  // Runs on every key press before the field itself handles the key; a key
  // whose handler failed goes no further.
  void OnKey(KeyHandler handler) { key_ = std::move(handler); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  EventGuard& guard_;
  KeyHandler key_;
};

// ---------------------------------------------------------------------------
// Multi-line plain-text pane.

// A text pane that stays quick on texts with very long lines. Qt lays out a
// paragraph of the document whole, in time that grows with its length (and
// with its square where it has nowhere to wrap), so a 1 MB line would block
// the window for minutes. The pane shows such a line as several paragraphs,
// marks each one that continues a line, and gives the line back whole.
class TextPane : public QPlainTextEdit {
 public:
  // The longest paragraph the pane lays out; a longer line is shown in pieces
  // of this size at most.
  static constexpr int kLongestParagraph = 2000;

  explicit TextPane(QWidget* parent);

  // Shows `text`: as setPlainText, with long lines in pieces.
  void ShowText(const QString& text);
  // The text as it stands in the pane: line and paragraph breaks come back as
  // LF, every other character (a non-breaking space too) as it is, a long
  // line whole.
  QString Text() const;
  // Where offset `offset` of the text last given to ShowText lies in the
  // document, which holds a CR LF as one break and a break between the
  // pieces of a long line. Holds until the pane is edited.
  int DocumentPosition(int offset) const;

  // The menu a right-click in the pane opens: while it is open it holds Qt's
  // own items for the pane (Copy, Select All ...) in front of its own.
  void SetPopupMenu(QMenu* menu) { popup_ = menu; }
  QMenu* PopupMenu() const { return popup_; }

  // Ctrl+wheel asks for one zoom step in (+1) or out (-1); the window zooms
  // both panes together and remembers it.
  void OnZoom(std::function<void(int steps)> handler) { zoom_ = std::move(handler); }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // A key that edits where pieces of a long line meet keeps the pane showing
  // what the text holds (see KeepPieces).
  void keyPressEvent(QKeyEvent* event) override;
  // A copy or drag takes long lines whole; a paste of long lines comes in
  // pieces like a shown text.
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // The text between document positions `from` and `to`, the breaks between
  // the pieces of a line left out.
  QString TextBetween(int from, int to) const;
  // After an edit that began at document position `from` and ended at `to`:
  // the paragraph at `from` gets back `state`, the mark it had before (Qt
  // gives a merged paragraph the mark of the second one), and a piece that
  // continues or is continued by an empty paragraph is joined with it, so no
  // blank line shows that the text does not hold.
  void KeepPieces(int from, int to, int state);

  QMenu* popup_ = nullptr;
  std::function<void(int steps)> zoom_;
  // Text offsets after which the document holds one break fewer (the LF of a
  // CR LF) or one more (the start of a piece of a long line).
  std::vector<int> fewer_;
  std::vector<int> more_;
  // Some paragraph continues a line; false keeps Text() a plain copy.
  bool pieces_ = false;
};

// ---------------------------------------------------------------------------
// The clipboard.

void SetClipboardText(const QString& text);

}  // namespace solvir::ui

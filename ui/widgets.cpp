#include "ui/widgets.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <new>

namespace solvir::ui {

// ---------------------------------------------------------------------------
// EventGuard

QString CurrentExceptionText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Недостаточно памяти.");
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Неизвестная ошибка.");
  }
}

bool EventGuard::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    const QString message = CurrentExceptionText();
    try {
      if (report_) report_(message);
    } catch (...) {
      // Nothing may leave an event handler into Qt's event loop.
    }
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// CatalogList

CatalogList::CatalogList(QWidget* parent, EventGuard& guard) : QListView(parent), guard_(guard) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);  // one line per entry: long lists lay out at once
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int CatalogList::Count() const {
  return model() ? model()->rowCount() : 0;
}

QString CatalogList::Item(int row) const {
  return model() ? model()->index(row, 0).data().toString() : QString();
}

int CatalogList::CurrentRow() const {
  if (!selectionModel()) return -1;
  const QModelIndexList rows = selectionModel()->selectedIndexes();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CatalogList::SetCurrentRow(int row) {
  if (row < 0 || row >= Count()) {
    ClearSelection();
    return;
  }
  const QScopedValueRollback quiet(quiet_, true);
  selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void CatalogList::ClearSelection() {
  if (!selectionModel()) return;
  const QScopedValueRollback quiet(quiet_, true);
  selectionModel()->clearSelection();
  selectionModel()->clearCurrentIndex();
}

QItemSelectionModel::SelectionFlags CatalogList::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
  const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
  if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
    return QItemSelectionModel::NoUpdate;
  return command;
}

void CatalogList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // A press sets the current row before it selects, and a style may move it
  // without selecting: either way the highlight goes where the focus frame is.
  if (quiet_ || !current.isValid() || !selectionModel() || selectionModel()->isSelected(current))
    return;
  selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void CatalogList::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  if (quiet_ || !isEnabled() || !highlight_) return;
  const int row = CurrentRow();
  if (row < 0) return;
  movedSincePress_ = true;
  guard_.Run([&] { highlight_(row); });
}

void CatalogList::focusInEvent(QFocusEvent* event) {
  {
    const QScopedValueRollback quiet(quiet_, true);
    QListView::focusInEvent(event);
  }
  // Qt gives a list entering focus with nothing highlighted a focus frame on
  // its first row: a frame that stands for no current entry, and that makes
  // the first Down skip that row.
  if (CurrentRow() < 0 && currentIndex().isValid()) {
    const QScopedValueRollback quiet(quiet_, true);
    selectionModel()->clearCurrentIndex();
  }
}

void CatalogList::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && enter_ && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    guard_.Run(enter_);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void CatalogList::mousePressEvent(QMouseEvent* event) {
  // Only the left button picks an entry; a right or middle press leaves the
  // highlight where it was, so the list and the current entry stay together.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  movedSincePress_ = false;
  QListView::mousePressEvent(event);
}

void CatalogList::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (!release_) return;
  const Qt::MouseButton button = event->button();
  guard_.Run([&] { release_(button); });
}

// ---------------------------------------------------------------------------
// NameField

NameField::NameField(QWidget* parent, EventGuard& guard) : QLineEdit(parent), guard_(guard) {}

void NameField::keyPressEvent(QKeyEvent* event) {
  if (key_ && !guard_.Run([&] { key_(event->key()); })) return;  // the event ended
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// TextPane

namespace {

// The user state of a paragraph that goes on with the line before it.
constexpr int kContinuesLine = 1;

// What ends a paragraph of a document made from plain text (a CR LF is one).
bool EndsParagraph(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// The end of the piece of line [start, lineEnd) that starts at `start`: after
// the last blank near the longest piece, else at the longest piece, never
// inside a surrogate pair.
qsizetype PieceEnd(const QString& text, qsizetype start, qsizetype lineEnd) {
  constexpr qsizetype kBlankSearch = 200;
  const qsizetype end = start + TextPane::kLongestParagraph;
  if (end >= lineEnd) return lineEnd;
  for (qsizetype i = end; i > end - kBlankSearch; --i)
    if (text[i - 1] == u' ' || text[i - 1] == u'\t') return i;
  return text[end - 1].isHighSurrogate() ? end - 1 : end;
}

// Calls `piece(from, to, continues)` for each piece of `text` in order: the
// pieces of a long line, and whatever lies between long lines whole.
// `continues` is true for a piece that goes on with the line before it.
template <class Piece>
void ForEachPiece(const QString& text, Piece piece) {
  qsizetype from = 0;  // start of what is not yet given
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !EndsParagraph(text[i])) continue;
    if (i - lineStart > TextPane::kLongestParagraph) {
      qsizetype end = PieceEnd(text, lineStart, i);
      piece(from, end, false);
      while (end < i) {
        const qsizetype next = PieceEnd(text, end, i);
        piece(end, next, true);
        end = next;
      }
      from = i;
    }
    lineStart = i + 1;
  }
  if (from < text.size() || text.isEmpty()) piece(from, text.size(), false);
}

bool HasLongLine(const QString& text) {
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!EndsParagraph(text[i])) continue;
    if (i - lineStart > TextPane::kLongestParagraph) return true;
    lineStart = i + 1;
  }
  return text.size() - lineStart > TextPane::kLongestParagraph;
}

}  // namespace

TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TextPane::ShowText(const QString& text) {
  fewer_.clear();
  more_.clear();
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'\r' && text[i + 1] == u'\n') fewer_.push_back(static_cast<int>(i + 1));
  pieces_ = HasLongLine(text);
  if (!pieces_) {
    setPlainText(text);
    return;
  }
  // The pieces joined by paragraph separators (code page 1251 has no such
  // character, so a stored text holds none of its own).
  QString shown;
  shown.reserve(text.size() + text.size() / kLongestParagraph + 1);
  std::vector<int> continuing;  // paragraph numbers
  int paragraphs = 0;
  ForEachPiece(text, [&](qsizetype from, qsizetype to, bool continues) {
    if (continues) {
      shown += QChar::ParagraphSeparator;
      more_.push_back(static_cast<int>(from));
      continuing.push_back(paragraphs + 1);
      ++paragraphs;
    }
    const QStringView part = QStringView(text).mid(from, to - from);
    shown += part;
    for (qsizetype i = 0; i < part.size(); ++i)
      if (EndsParagraph(part[i]) &&
          !(part[i] == u'\r' && i + 1 < part.size() && part[i + 1] == u'\n'))
        ++paragraphs;
  });
  setPlainText(shown);
  for (const int n : continuing) document()->findBlockByNumber(n).setUserState(kContinuesLine);
}

int TextPane::DocumentPosition(int offset) const {
  const auto more = std::upper_bound(more_.begin(), more_.end(), offset) - more_.begin();
  const auto fewer = std::lower_bound(fewer_.begin(), fewer_.end(), offset) - fewer_.begin();
  return offset + static_cast<int>(more - fewer);
}

QString TextPane::Text() const {
  if (pieces_) return TextBetween(0, document()->characterCount() - 1);
  // toPlainText() would also turn a non-breaking space, which code page 1251
  // holds, into a plain one: every accept would change texts nobody edited.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

QString TextPane::TextBetween(int from, int to) const {
  const QString raw = document()->toRawText();
  to = std::min(to, static_cast<int>(raw.size()));
  // The separators in front of paragraphs that continue a line, in order.
  std::vector<int> joins;
  for (QTextBlock block = document()->findBlock(from).next();
       block.isValid() && block.position() <= to; block = block.next())
    if (block.userState() == kContinuesLine) joins.push_back(block.position() - 1);
  QString text;
  text.reserve(to - from);
  auto join = joins.begin();
  for (int i = from; i < to; ++i) {
    if (join != joins.end() && *join == i) {
      ++join;
      continue;
    }
    const QChar c = raw[i];
    text += c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? QChar(u'\n') : c;
  }
  return text;
}

QMimeData* TextPane::createMimeDataFromSelection() const {
  if (!pieces_) return QPlainTextEdit::createMimeDataFromSelection();
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

void TextPane::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText() || !HasLongLine(source->text())) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  const QString text = source->text();
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  ForEachPiece(text, [&](qsizetype from, qsizetype to, bool continues) {
    if (continues) {
      cursor.insertBlock();
      cursor.block().setUserState(kContinuesLine);
    }
    cursor.insertText(text.mid(from, to - from));
  });
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
  pieces_ = true;
}

void TextPane::keyPressEvent(QKeyEvent* event) {
  if (!pieces_ || isReadOnly()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // Where the edit begins: the selection, or the character before the cursor
  // that Backspace takes (the break in front of a paragraph, at its start).
  const QTextCursor cursor = textCursor();
  const int from = std::max(0, cursor.selectionStart() - (cursor.hasSelection() ? 0 : 1));
  const int state = document()->findBlock(from).userState();
  int changedFrom = -1;
  int changedTo = -1;
  const QMetaObject::Connection watch =
      connect(document(), &QTextDocument::contentsChange, this, [&](int at, int, int added) {
        changedFrom = changedFrom < 0 ? at : std::min(changedFrom, at);
        changedTo = std::max(changedTo, at + added);
      });
  QPlainTextEdit::keyPressEvent(event);
  disconnect(watch);
  if (changedFrom < 0) return;
  // The paragraph the edit began in is the one whose mark is known; an edit
  // that began elsewhere (an undo) leaves the marks to the document.
  const bool known =
      document()->findBlock(changedFrom).position() == document()->findBlock(from).position();
  KeepPieces(changedFrom, changedTo,
             known ? state : document()->findBlock(changedFrom).userState());
}

void TextPane::KeepPieces(int from, int to, int state) {
  QTextBlock first = document()->findBlock(from);
  if (!first.isValid()) return;
  first.setUserState(state);
  QTextCursor cursor(document());
  QTextBlock block = first.previous().isValid() ? first.previous() : first;
  while (block.isValid() && block.position() <= to) {
    const QTextBlock next = block.next();
    if (!next.isValid() || next.userState() != kContinuesLine ||
        (!block.text().isEmpty() && !next.text().isEmpty())) {
      block = next;
      continue;
    }
    // The break between the two is no line break of the text: with one of
    // them empty it would show as a blank line. They become one paragraph,
    // in the same undo step as the edit.
    const int kept = block.userState();
    cursor.joinPreviousEditBlock();
    cursor.setPosition(next.position() - 1);
    cursor.deleteChar();
    cursor.endEditBlock();
    --to;
    block = document()->findBlock(cursor.position());
    block.setUserState(kept);
  }
}

void TextPane::contextMenuEvent(QContextMenuEvent* event) {
  if (!popup_) {
    QPlainTextEdit::contextMenuEvent(event);
    return;
  }
  // Qt's items know the pane's state (read-only, a selection, the clipboard),
  // so they are made anew for each opening and leave with the menu.
  const std::unique_ptr<QMenu> standard(createStandardContextMenu(event->pos()));
  const QList<QAction*> own = popup_->actions();
  standard->addSeparator();
  const QList<QAction*> added = standard->actions();
  popup_->insertActions(own.value(0), added);
  popup_->exec(event->globalPos());
  for (QAction* action : added) popup_->removeAction(action);
  event->accept();
}

void TextPane::wheelEvent(QWheelEvent* event) {
  // Qt's own Ctrl+wheel zoom works on point sizes only and would be forgotten.
  if (zoom_ && (event->modifiers() & Qt::ControlModifier)) {
    const int delta = event->angleDelta().y();
    if (delta != 0) zoom_(delta > 0 ? 1 : -1);
    event->accept();
    return;
  }
  QPlainTextEdit::wheelEvent(event);
}

// ---------------------------------------------------------------------------
// Clipboard

void SetClipboardText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
}

}  // namespace solvir::ui

#include "widgets.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QWheelEvent>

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
    if (before_) before_();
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

QStringList CatalogList::Items() const {
  QStringList texts;
  const int n = Count();
  texts.reserve(n);
  for (int row = 0; row < n; ++row) texts.append(Item(row));
  return texts;
}

int CatalogList::IndexOf(const QString& text) const {
  const int n = Count();
  for (int row = 0; row < n; ++row)
    if (Item(row) == text) return row;
  return -1;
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

TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QString TextPane::Text() const {
  // toPlainText() would also turn a non-breaking space, which code page 1251
  // holds, into a plain one: every accept would change texts nobody edited.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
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

QString ClipboardText() {
  return QGuiApplication::clipboard()->text();
}

void SetClipboardText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
}

}  // namespace solvir::ui

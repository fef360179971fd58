#include "widgets.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>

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
  selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void CatalogList::ClearSelection() {
  if (!selectionModel()) return;
  selectionModel()->clearSelection();
  selectionModel()->clearCurrentIndex();
}

void CatalogList::mousePressEvent(QMouseEvent* event) {
  // Only the left button picks an entry; a right or middle press leaves the
  // highlight where it was, so the list and the current entry stay together.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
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
  popup_->exec(event->globalPos());
  event->accept();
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

#include "widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>
#include <new>
#include <string_view>

#include "base.h"
#include "collation.h"
#include "section_list.h"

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
  ++depth_;
  try {
    handler();
  } catch (...) {
    --depth_;
    const QString message = CurrentExceptionText();
    try {
      if (report_) report_(message);
    } catch (...) {
      // Nothing may leave an event handler into Qt's event loop.
    }
    return false;
  }
  --depth_;
  return true;
}

void EventGuard::Call(const std::function<void()>& handler) {
  if (depth_ == 0) {
    Run(handler);
    return;
  }
  handler();
}

// ---------------------------------------------------------------------------
// Keys

uint16_t VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      break;
  }
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
    return static_cast<uint16_t>(qtKey);  // the same codes as the virtual keys
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return static_cast<uint16_t>(112 + (qtKey - Qt::Key_F1));
  return 0;
}

// ---------------------------------------------------------------------------
// ListBox

ListBox::ListBox(QWidget* parent, EventGuard& guard) : Control(parent, guard) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);  // one line per entry: long lists lay out at once
  setSortingEnabled(false);   // the order of a sorted list is ours, not the model's
}

QString ListBox::Item(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->text() : QString();
}

void ListBox::SetItem(int index, const QString& text) {
  QListWidgetItem* it = item(index);
  if (!it) return;
  if (!sorted_) {
    it->setText(text);
    return;
  }
  const bool wasSelected = it->isSelected();
  delete takeItem(index);
  const int place = SortedPlaceOf(text);
  insertItem(place, text);
  if (wasSelected) SetItemIndex(place);
}

void ListBox::Add(const QString& text) {
  if (sorted_)
    insertItem(SortedPlaceOf(text), text);
  else
    addItem(text);
}

void ListBox::Delete(int index) {
  QListWidgetItem* it = item(index);
  if (!it) return;
  // Qt would move the selection on to the next entry; a deleted entry leaves
  // no entry selected, so no other entry becomes current behind the user's back.
  const bool wasSelected = it->isSelected();
  delete takeItem(index);
  if (wasSelected) ClearSelection();
}

void ListBox::Clear() {
  clear();
}

QStringList ListBox::Items() const {
  QStringList texts;
  texts.reserve(count());
  for (int i = 0; i < count(); ++i) texts.append(item(i)->text());
  return texts;
}

void ListBox::AddItems(const ListBox& other) {
  AddTexts(other.Items());
}

void ListBox::AddTexts(const QStringList& texts) {
  if (!sorted_) {
    addItems(texts);
    return;
  }
  QStringList all = Items();
  all.append(texts);
  Fill(std::move(all));
}

QString ListBox::Text() const {
  QString text;
  for (int i = 0; i < count(); ++i) {
    text += item(i)->text();
    text += QStringLiteral("\r\n");
  }
  return text;
}

void ListBox::SetText(const QString& text) {
  const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                 static_cast<size_t>(text.size()));
  QStringList lines;
  for (const std::u16string& line : SplitLines(view)) lines.append(QString::fromStdU16String(line));
  Fill(std::move(lines));
}

void ListBox::Fill(QStringList texts) {
  if (sorted_) SortRussian(texts);
  clear();
  addItems(texts);
}

int ListBox::SortedPlaceOf(const QString& text) const {
  // After the last entry that does not sort after `text`.
  int low = 0;
  int high = count();
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (CompareRussian(item(mid)->text(), text) <= 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

int ListBox::ItemIndex() const {
  const QModelIndexList rows = selectionModel()->selectedIndexes();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::SetItemIndex(int index) {
  if (index < 0 || index >= count()) {
    ClearSelection();
    return;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void ListBox::ClearSelection() {
  selectionModel()->clearSelection();
  selectionModel()->clearCurrentIndex();
}

int ListBox::IndexOf(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->text() == text) return i;
  return -1;
}

void ListBox::SetSorted(bool on) {
  if (sorted_ == on) return;
  sorted_ = on;
  if (sorted_) Fill(Items());
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  // Only the left button picks an entry; a right or middle press leaves the
  // highlight where it was, so the list and the current entry stay together.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (!mouseUp_) return;
  const QPoint at = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  const Qt::KeyboardModifiers shift = event->modifiers();
  guard_.Run([&] { mouseUp_(this, button, shift, at.x(), at.y()); });
}

// ---------------------------------------------------------------------------
// Edit

Edit::Edit(QWidget* parent, EventGuard& guard) : Control(parent, guard) {}

void Edit::keyPressEvent(QKeyEvent* event) {
  if (keyDown_) {
    uint16_t key = VirtualKeyOf(event->key());
    const Qt::KeyboardModifiers shift = event->modifiers();
    if (!guard_.Run([&] { keyDown_(this, key, shift); })) return;  // the event ended
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// TextPane

TextPane::TextPane(QWidget* parent, EventGuard& guard) : Control(parent, guard) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
// Button

Button::Button(QWidget* parent, EventGuard& guard) : Control(parent, guard) {
  setAutoDefault(false);
  QObject::connect(this, &QPushButton::clicked, this, [this] {
    if (click_) guard_.Run([this] { click_(this); });
  });
}

void Button::Click() {
  if (click_) guard_.Call([this] { click_(this); });
}

// ---------------------------------------------------------------------------
// Label

Label::Label(QWidget* parent, EventGuard& guard) : Control(parent, guard) {
  setTextFormat(Qt::PlainText);
}

void Label::SetCaption(const QString& caption) {
  setText(caption);
  if (autoSize_) resize(std::max(designWidth_, sizeHint().width()), height());
}

void Label::SetAutoSize(bool on) {
  autoSize_ = on;
  designWidth_ = width();
  if (on) SetCaption(text());
}

// ---------------------------------------------------------------------------
// Platform services

QString TextPane::Text() const {
  // toPlainText() would also turn a non-breaking space, which code page 1251
  // holds, into a plain one: every accept would change texts nobody edited.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

QString ClipboardText() {
  return QGuiApplication::clipboard()->text();
}

void SetClipboardText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
}

double TodayDate() {
  return solvir::Today();
}

}  // namespace solvir::ui

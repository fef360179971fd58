/*
 * Lets the user pick one section by typing part of its name. FilterSections narrows the list, and
 * `shown_` maps each shown row back to its place in the full list, which is what the dialog
 * returns. Up, Down, PageUp and PageDown typed in the field are forwarded to the list, so the
 * highlight moves while typing continues. Each text change rebuilds the list and highlights its
 * first row.
 */
#include "ui/section_chooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "ui/dialogs.h"

namespace solvir::ui {
namespace {

// Both the typed text and every name pass through here, so case and ё/е differences do not count;
// for example "Ёлка" becomes "елка".
QString Folded(const QString& text) {
  QString folded = text.toLower();
  folded.replace(QChar(u'ё'), QChar(u'е'));
  return folded;
}

// Up and down in the filter field move the highlight in the list, so the
// hands stay on the keys between typing and choosing.
class FilterKeys final : public QObject {
 public:
  FilterKeys(QListWidget* list, QObject* parent) : QObject(parent), list_(list) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp &&
        key != Qt::Key_PageDown)
      return false;
    // The key is handled by the list and then consumed, so the field's own cursor does not move as
    // well.
    QApplication::sendEvent(list_, event);
    return true;
  }

 private:
  QListWidget* list_;
};

}  // namespace

std::vector<int> FilterSections(const QStringList& sections, const QString& typed) {
  // Empty or all-space input folds to an empty string, which every name contains, so every place
  // is returned.
  const QString wanted = Folded(typed.trimmed());
  std::vector<int> places;
  for (int i = 0; i < sections.size(); ++i)
    if (Folded(sections[i]).contains(wanted)) places.push_back(i);
  return places;
}

SectionChooser::SectionChooser(const QString& title, const QStringList& sections, QWidget* parent)
    : QDialog(parent), sections_(sections) {
  setWindowTitle(ApplicationTitle());
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(title, this);
  caption->setTextFormat(Qt::PlainText);
  layout->addWidget(caption);
  filterField = new QLineEdit(this);
  filterField->setAccessibleName(QStringLiteral("Фильтр разделов"));
  filterField->setPlaceholderText(QStringLiteral("Начните вводить название"));
  layout->addWidget(filterField);
  sectionList = new QListWidget(this);
  sectionList->setAccessibleName(QStringLiteral("Разделы"));
  sectionList->setUniformItemSizes(true);
  layout->addWidget(sectionList);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  caption->setBuddy(filterField);

  filterField->installEventFilter(new FilterKeys(sectionList, this));
  connect(filterField, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
  connect(sectionList, &QListWidget::itemActivated, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // With nothing highlighted (for example, when no name matches), Chosen() is -1 and OK keeps
    // the dialog open.
    if (Chosen() >= 0) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ApplyFilter();
  filterField->setFocus();
}

void SectionChooser::ApplyFilter() {
  shown_ = FilterSections(sections_, filterField->text());
  sectionList->clear();
  for (int place : shown_) sectionList->addItem(sections_[place]);
  // Highlighting the first match lets Enter or OK pick it without any arrow key.
  if (!shown_.empty()) sectionList->setCurrentRow(0);
}

int SectionChooser::Chosen() const {
  const int row = sectionList->currentRow();
  // A current row of -1 (nothing highlighted) or one past `shown_` yields -1.
  return row < 0 || static_cast<size_t>(row) >= shown_.size() ? -1
                                                              : shown_[static_cast<size_t>(row)];
}

int QtDialogs::ChooseSection(const QString& title, const QStringList& sections) {
  SectionChooser chooser(title, sections, QApplication::activeWindow());
  // Cancel or closing the dialog gives -1.
  return chooser.exec() == QDialog::Accepted ? chooser.Chosen() : -1;
}

}  // namespace solvir::ui

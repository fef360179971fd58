// The question for the values of an example's placeholders: one field per
// name, in the order the names appear.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <vector>

#include "ui/dialogs.h"

namespace solvir::ui {

// Fills `values` with one text per name, in the names' order, only when OK is pressed; on Cancel
// or close it returns false and leaves `values` as it was. Given values prefill the fields by
// place, and a field past the end of `values` starts empty.
bool QtDialogs::AskParameters(const QString& title, const QStringList& names, QStringList& values) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(ApplicationTitle());
  auto* form = new QFormLayout(&dialog);
  auto* caption = new QLabel(title, &dialog);
  // Plain text, so a title or name holding markup characters shows exactly as written.
  caption->setTextFormat(Qt::PlainText);
  form->addRow(caption);
  std::vector<QLineEdit*> fields;
  for (qsizetype i = 0; i < names.size(); ++i) {
    auto* field = new QLineEdit(values.value(i), &dialog);
    field->setAccessibleName(names[i]);
    auto* label = new QLabel(names[i], &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    form->addRow(label, field);
    fields.push_back(field);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (!fields.empty()) {
    // The first field gets focus with its text selected, so typing replaces the prefilled value.
    fields.front()->setFocus();
    fields.front()->selectAll();
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  // Rebuilt from the fields, so on OK `values` has exactly as many entries as `names`, whatever
  // count came in.
  values.clear();
  for (QLineEdit* field : fields) values << field->text();
  return true;
}

}  // namespace solvir::ui

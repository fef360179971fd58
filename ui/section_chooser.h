// The small dialog that asks which section to move a subsection to: a filter
// field over the sections, narrowed as the user types.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QLineEdit;
class QListWidget;

namespace solvir::ui {

// The places in `sections` of the names that hold `typed`, in their order.
// Letter case does not count, and ё reads as е, as a user types the name.
std::vector<int> FilterSections(const QStringList& sections, const QString& typed);

class SectionChooser final : public QDialog {
 public:
  SectionChooser(const QString& title, const QStringList& sections, QWidget* parent = nullptr);

  // The place in the sections given of the highlighted one; -1 for none.
  int Chosen() const;

  QLineEdit* filterField = nullptr;
  QListWidget* sectionList = nullptr;

 private:
  void ApplyFilter();

  QStringList sections_;
  std::vector<int> shown_;  // by row: the place in sections_
};

}  // namespace solvir::ui

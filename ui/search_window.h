// The search: a small window of its own beside the main one (so it covers and
// moves none of the main window's controls), with a field and the list of
// matching subsections. Results follow every keystroke; Enter or a double
// click opens one in the main window as clicking its section and subsection
// would, with the matches highlighted in the pane.
#pragma once

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "search.h"

class QLabel;
class QLineEdit;
class QTreeView;

namespace solvir::ui {

class MainWindow;

// The hits of one query, sorted: name matches first, then by section and
// subsection in Russian order.
class HitsModel final : public QAbstractTableModel {
 public:
  explicit HitsModel(const Catalog& catalog, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Show(std::vector<search::Hit> hits);
  const search::Hit& HitAt(int row) const { return hits_[static_cast<size_t>(row)]; }

 private:
  const QCollatorSortKey& SectionKey(int32_t slot);
  const QCollatorSortKey& NameKey(int32_t slot);

  const Catalog& catalog_;
  std::vector<search::Hit> hits_;
  std::unordered_map<PlainText, QCollatorSortKey> sectionKeys_;
  // By the name as stored, as the subsection list keeps them.
  std::unordered_map<std::string, QCollatorSortKey> nameKeys_;
};

class SearchWindow final : public QWidget {
 public:
  SearchWindow(MainWindow& main, const Catalog& catalog);

  // Shows the window with the field focused and its text selected.
  void Open();

  QLineEdit* field = nullptr;
  QTreeView* results = nullptr;
  QLabel* status = nullptr;  // how many found, or why nothing opened

  // The query the results are for.
  const search::Query& query() const { return *query_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run();
  // Opens the selected result, the first when none is selected.
  void OpenSelected();
  void Move(int by);

  MainWindow& main_;
  const Catalog& catalog_;
  HitsModel* model_ = nullptr;
  std::unique_ptr<search::Query> query_;
};

}  // namespace solvir::ui

// The search: a small window of its own beside the main one (so it covers and
// moves none of the main window's controls), with a field and the list of
// matching subsections. Results follow every keystroke; Enter or a double
// click opens one in the main window as clicking its section and subsection
// would, with the matches highlighted in the pane.
#pragma once

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "catalog/catalog.h"
#include "text/collation.h"
#include "search/search.h"

class QLabel;
class QLineEdit;
class QTreeView;

namespace solvir::ui {

class MainWindow;

// Sort keys of the names hits show, kept per name: thousands of hits sort in
// a few milliseconds once their names have keys. One base's names: the keys
// are found by the names' stored bytes.
class HitKeys {
 public:
  // Name matches first, then by section and subsection in Russian order.
  // Past about `sortedFirst` hits only the sections are in order, not the
  // names within them: enough for the first screens while the full order
  // is on its way. Once `stop` is true it returns at once, the hits in no
  // particular order.
  void Sort(std::vector<search::Hit>& hits, const Contents& base, size_t sortedFirst = SIZE_MAX,
            const std::atomic<bool>* stop = nullptr);

 private:
  const QCollatorSortKey& NameKey(const Contents& base, int32_t slot);

  std::unordered_map<PlainText, QCollatorSortKey> sections_;
  // By the name as stored, as the subsection list keeps them.
  text::KeysByStoredName names_;
};

// The hits of one query, in the order given, over the snapshot they were
// found in.
class HitsModel final : public QAbstractTableModel {
 public:
  explicit HitsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Show(std::vector<search::Hit> hits, std::shared_ptr<const Snapshot> base);
  const search::Hit& HitAt(int row) const { return hits_[static_cast<size_t>(row)]; }

 private:
  std::shared_ptr<const Snapshot> base_;
  std::vector<search::Hit> hits_;
};

class SearchWindow final : public QWidget {
 public:
  SearchWindow(MainWindow& main, std::shared_ptr<const Catalog> base);
  ~SearchWindow() override;

  // Shows the window with the field focused and its text selected.
  void Open();
  // Stops the search of the texts running in the background, if any.
  void StopTextSearch();
  // Waits for the search of the texts and shows its results; for tests.
  void WaitForTexts();

  QLineEdit* field = nullptr;
  QTreeView* results = nullptr;
  QLabel* status = nullptr;  // how many found, or why nothing opened

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The names at once, then the texts on a thread of their own.
  void Run();
  void ShowFound(std::vector<search::Hit> hits, bool complete);
  // Opens the selected result, the first when none is selected.
  void OpenSelected();
  void Move(int by);
  // True while the results on show were found in the base as it is: their
  // slots still mean the subsections they meant.
  bool Current() const;

  MainWindow& main_;
  std::shared_ptr<const Catalog> base_;
  HitsModel* model_ = nullptr;
  HitKeys keys_;      // the names' search, on this thread
  HitKeys textKeys_;  // the texts' search, on its thread
  std::shared_ptr<const search::Query> query_;
  // What the results were found in; the search of the texts reads it too.
  std::shared_ptr<const Snapshot> snapshot_;
  // The search of the texts: its thread, the flag that stops it, the run it
  // belongs to, and whether the results on show are all there are.
  std::thread worker_;
  std::atomic<bool> stop_{false};
  uint64_t run_ = 0;
  bool complete_ = true;
  bool placed_ = false;
};

}  // namespace solvir::ui

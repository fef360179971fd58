/*
 * Provides list models that show names sorted by collation keys. The base model keeps two inverse
 * maps, row to place and place to row, and Show rebuilds both from the keys it is given. The
 * section and subsection models supply the names and keys from a shared Catalog. Section keys are
 * cached by plain name, subsection keys by stored name. SetBase empties both the cache and the
 * rows, since the keys were built from the old base.
 */
#include "ui/list_models.h"

#include <algorithm>
#include <numeric>

#include "text/collation.h"

namespace solvir::ui {

int SortedNamesModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

QVariant SortedNamesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The tooltip shows a name the list's width cuts short in full.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return FromPlainText(NameOf(PlaceAt(index.row())));
}

int SortedNamesModel::RowOf(int place) const {
  // A place out of range gives -1, the same as a place that is not shown.
  if (place < 0 || place >= static_cast<int>(rows_.size())) return -1;
  return rows_[static_cast<size_t>(place)];
}

void SortedNamesModel::Show(const std::vector<const QCollatorSortKey*>& keys) {
  std::vector<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts places by key, then by character code, then by place, so the order is total. Example:
  // "Мир" comes before "мир" when their keys tie, since capital Cyrillic letters have lower codes.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const int byKey = keys[static_cast<size_t>(a)]->compare(*keys[static_cast<size_t>(b)]);
    if (byKey != 0) return byKey < 0;
    // Only names that differ in letter case get here: rare enough to decode.
    const int byCode = NameOf(a).compare(NameOf(b));
    return byCode != 0 ? byCode < 0 : a < b;
  });

  // Both maps change inside one model reset, so views never see them half built.
  beginResetModel();
  // Inverts the order. Example: places by row {2,0,1} give rows by place {1,2,0}.
  rows_.assign(order.size(), -1);
  for (size_t row = 0; row < order.size(); ++row)
    rows_[static_cast<size_t>(order[row])] = static_cast<int>(row);
  places_ = std::move(order);
  endResetModel();
}

// ---------------------------------------------------------------------------

SectionListModel::SectionListModel(std::shared_ptr<const Catalog> catalog, QObject* parent)
    : catalog_(std::move(catalog)) {
  setParent(parent);
}

void SectionListModel::SetBase(std::shared_ptr<const Catalog> catalog) {
  catalog_ = std::move(catalog);
  keys_.clear();
  Show({});
}

PlainText SectionListModel::NameOf(int place) const {
  return catalog_->Sections()[static_cast<size_t>(place)];
}

void SectionListModel::Reload() {
  std::vector<const QCollatorSortKey*> keys;
  keys.reserve(catalog_->Sections().size());
  for (const PlainText& name : catalog_->Sections()) {
    // A key is computed only on a cache miss. The pointers stay valid because unordered_map
    // elements do not move on rehash.
    auto it = keys_.find(name);
    if (it == keys_.end())
      it = keys_.emplace(name, text::RussianSortKey(FromPlainText(name))).first;
    keys.push_back(&it->second);
  }
  Show(keys);
}

// ---------------------------------------------------------------------------

SubsectionListModel::SubsectionListModel(std::shared_ptr<const Catalog> catalog, QObject* parent)
    : catalog_(std::move(catalog)) {
  setParent(parent);
}

void SubsectionListModel::SetBase(std::shared_ptr<const Catalog> catalog) {
  catalog_ = std::move(catalog);
  keys_.clear();  // stored names are scrambled with the base's own key
  Clear();
}

PlainText SubsectionListModel::NameOf(int place) const {
  const int32_t slot = slots_[static_cast<size_t>(place)];
  // A slot above RecordCount shows as an empty name.
  return slot <= catalog_->RecordCount() ? catalog_->Name(slot) : PlainText();
}

void SubsectionListModel::Reload(const std::vector<int32_t>& listed) {
  slots_ = listed;
  std::vector<const QCollatorSortKey*> keys;
  keys.reserve(slots_.size());
  for (int32_t slot : slots_) {
    // Lookup uses the stored bytes, so a name is decoded only when its key is missing.
    const std::string_view stored = catalog_->Record(slot).name;
    auto it = keys_.find(stored);
    if (it == keys_.end())
      it = keys_
               .emplace(std::string(stored),
                        text::RussianSortKey(FromPlainText(catalog_->Decode(stored))))
               .first;
    keys.push_back(&it->second);
  }
  Show(keys);
}

void SubsectionListModel::Clear() {
  slots_.clear();
  Show({});
}

Qt::ItemFlags SubsectionListModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags own = SortedNamesModel::flags(index);
  // Only real rows can be dragged.
  return index.isValid() ? own | Qt::ItemIsDragEnabled : own;
}

}  // namespace solvir::ui

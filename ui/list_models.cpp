#include "list_models.h"

#include <algorithm>
#include <numeric>

#include "collation.h"

namespace solvir::ui {

int SortedNamesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant SortedNamesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
  if (role == Qt::DisplayRole) return shown_[static_cast<size_t>(index.row())];
  return {};
}

int SortedNamesModel::RowOf(int place) const {
  if (place < 0 || place >= static_cast<int>(rows_.size())) return -1;
  return rows_[static_cast<size_t>(place)];
}

const QCollatorSortKey& SortedNamesModel::KeyOf(const PlainText& name) {
  auto it = keys_.find(name);
  if (it == keys_.end()) it = keys_.emplace(name, RussianSortKey(FromPlainText(name))).first;
  return it->second;
}

void SortedNamesModel::Show(std::vector<PlainText> names) {
  std::vector<const QCollatorSortKey*> keys;
  keys.reserve(names.size());
  for (const PlainText& name : names) keys.push_back(&KeyOf(name));

  std::vector<int> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const int byKey = keys[static_cast<size_t>(a)]->compare(*keys[static_cast<size_t>(b)]);
    if (byKey != 0) return byKey < 0;
    const int byCode = names[static_cast<size_t>(a)].compare(names[static_cast<size_t>(b)]);
    return byCode != 0 ? byCode < 0 : a < b;
  });

  beginResetModel();
  shown_.clear();
  shown_.reserve(order.size());
  rows_.assign(order.size(), -1);
  for (size_t row = 0; row < order.size(); ++row) {
    const auto place = static_cast<size_t>(order[row]);
    shown_.push_back(FromPlainText(names[place]));
    rows_[place] = static_cast<int>(row);
  }
  places_ = std::move(order);
  endResetModel();
}

void SubsectionListModel::Reload() {
  std::vector<PlainText> names;
  names.reserve(catalog_.Listed().size());
  for (int32_t slot : catalog_.Listed()) names.push_back(catalog_.Name(slot));
  Show(std::move(names));
}

}  // namespace solvir::ui

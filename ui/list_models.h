// The window's two lists as models over the catalog: the sections, and the
// current section's subsections, each in Russian alphabetical order. A row
// maps straight to its place in the catalog, so equal names never stand for
// one another. Sort keys are computed once per name and kept; a subsection's
// name is decoded only when its row is drawn.
#pragma once

#include <QAbstractListModel>
#include <QCollatorSortKey>

#include <memory>

#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/catalog.h"
#include "text/collation.h"

namespace solvir::ui {

// Window text to plain text and back.
inline PlainText ToPlainText(const QString& text) {
  return text.toStdU16String();
}
inline QString FromPlainText(const PlainText& text) {
  return QString::fromStdU16String(text);
}

// Rows in Russian order over places 0..n-1 of a list of names.
class SortedNamesModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The place shown in `row`, and the row showing `place` (-1 for none).
  int PlaceAt(int row) const { return places_[static_cast<size_t>(row)]; }
  int RowOf(int place) const;

 protected:
  // The name of `place`, as the list shows it.
  virtual PlainText NameOf(int place) const = 0;
  // Shows places 0..keys.size()-1 sorted by their keys; equal keys are ordered
  // by the names' character codes, then by place.
  void Show(const std::vector<const QCollatorSortKey*>& keys);

 private:
  std::vector<int> places_;  // by row
  std::vector<int> rows_;    // by place
};

class SectionListModel final : public SortedNamesModel {
 public:
  explicit SectionListModel(std::shared_ptr<const Catalog> catalog, QObject* parent = nullptr);
  // Another base from now on; shows nothing until Reload.
  void SetBase(std::shared_ptr<const Catalog> catalog);
  // Shows the catalog's sections anew.
  void Reload();

 protected:
  PlainText NameOf(int place) const override;

 private:
  std::shared_ptr<const Catalog> catalog_;
  std::unordered_map<PlainText, QCollatorSortKey> keys_;
};

class SubsectionListModel final : public SortedNamesModel {
 public:
  explicit SubsectionListModel(std::shared_ptr<const Catalog> catalog, QObject* parent = nullptr);
  // Another base from now on; shows nothing.
  void SetBase(std::shared_ptr<const Catalog> catalog);
  // Shows the subsections in `listed` anew.
  void Reload(const std::vector<int32_t>& listed);
  // Shows nothing.
  void Clear();
  // A subsection can be dragged onto a section.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 protected:
  PlainText NameOf(int place) const override;

 private:
  std::shared_ptr<const Catalog> catalog_;
  std::vector<int32_t> slots_;  // by place: the listing as last shown
  // A name needs no decoding to be found here.
  text::KeysByStoredName keys_;
};

}  // namespace solvir::ui

// The window's two lists as models over the catalog: the sections, and the
// current section's subsections, each in Russian alphabetical order. A row
// maps straight to its place in the catalog, so equal names never stand for
// one another. Sort keys are computed once per name and kept.
#pragma once

#include <QAbstractListModel>
#include <QCollatorSortKey>

#include <string>
#include <unordered_map>
#include <vector>

#include "catalog.h"

namespace solvir::ui {

// Window text to plain text and back.
inline PlainText ToPlainText(const QString& text) {
  return text.toStdU16String();
}
inline QString FromPlainText(const PlainText& text) {
  return QString::fromStdU16String(text);
}

// Rows in Russian order over a list of names; the names themselves come from
// the catalog each time the list is rebuilt.
class SortedNamesModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The catalog place shown in `row`, and the row showing place `place` (-1
  // for none).
  int PlaceAt(int row) const { return places_[static_cast<size_t>(row)]; }
  int RowOf(int place) const;

 protected:
  // Replaces the rows with `names`, sorted; place i is names[i].
  void Show(std::vector<PlainText> names);

 private:
  const QCollatorSortKey& KeyOf(const PlainText& name);

  std::vector<QString> shown_;  // by row
  std::vector<int> places_;     // by row
  std::vector<int> rows_;       // by place
  std::unordered_map<PlainText, QCollatorSortKey> keys_;
};

class SectionListModel final : public SortedNamesModel {
 public:
  explicit SectionListModel(const Catalog& catalog, QObject* parent = nullptr) : catalog_(catalog) {
    setParent(parent);
  }
  // Shows the catalog's sections anew.
  void Reload() { Show(catalog_.Sections()); }

 private:
  const Catalog& catalog_;
};

class SubsectionListModel final : public SortedNamesModel {
 public:
  explicit SubsectionListModel(const Catalog& catalog, QObject* parent = nullptr)
      : catalog_(catalog) {
    setParent(parent);
  }
  // Shows the subsections the catalog lists anew.
  void Reload();
  // Shows nothing (the lists are cleared while no section is listed).
  void Clear() { Show({}); }

 private:
  const Catalog& catalog_;
};

}  // namespace solvir::ui

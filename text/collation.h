// Russian alphabetical order for the lists a person reads: case-insensitive,
// ё beside е, numbers by value ("Раздел 2" before "Раздел 10"). Entries that
// the collator finds equal (they differ only in letter case) fall back to
// character codes, so the order never depends on insertion history.
#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace solvir::text {

// Negative, zero or positive, as `a` sorts before, with or after `b`.
// Zero only for texts that are equal character for character.
int CompareRussian(const QString& a, const QString& b);

// The collator's key of `text`: comparing two keys orders their texts as
// CompareRussian does, up to texts that differ only in letter case.
QCollatorSortKey RussianSortKey(const QString& text);

// Sorts in place. Each text's sort key is computed once, however many
// comparisons the sort makes.
void SortRussian(QStringList& texts);

// Sort keys by a name's stored bytes: the same bytes are the same name, and a
// stored name (a view into the base) is looked up without a copy.
struct StoredNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using KeysByStoredName =
    std::unordered_map<std::string, QCollatorSortKey, StoredNameHash, std::equal_to<>>;

}  // namespace solvir::text

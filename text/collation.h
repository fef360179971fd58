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
#include <vector>

namespace solvir::text {

// The collator's key of `text`: comparing two keys orders their texts as
// CompareRussian does, up to texts that differ only in letter case.
QCollatorSortKey RussianSortKey(const QString& text);

// The one order every list, outline and search result uses: by sort key,
// then, for texts the key finds equal, by character codes (so "Git" before
// "git"). `keyA` and `keyB` are RussianSortKey's keys of `a` and `b`.
int CompareRussian(const QCollatorSortKey& keyA, const QString& a, const QCollatorSortKey& keyB,
                   const QString& b);

// The same for two texts whose keys are not at hand. Negative, zero or
// positive, as `a` sorts before, with or after `b`; zero only for texts that
// are equal character for character.
int CompareRussian(const QString& a, const QString& b);

// The places of `texts` in CompareRussian's order, equal texts in the order
// of their places. Each text's sort key is computed once, however many
// comparisons the sort makes.
std::vector<qsizetype> RussianOrder(const QStringList& texts);

// Sorts in place, as RussianOrder orders.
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

// Full-text search over the open base: section names, subsection names,
// descriptions and examples, letter case ignored and ё read as е. Works on the
// texts as the catalog holds them (scrambled, code page 1251) and keeps no
// plain copy of the base. Plain C++; the tool and the window share it.
//
// Query syntax: words separated by spaces, each of which must occur somewhere
// in the subsection (its section's name counts); "a phrase" in double quotes
// must occur as written; -word (or -"a phrase") hides the subsections that
// hold it, unless they hold "-word" itself, as a pasted command line does.
// Nothing else is special. A match never spans a line break.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "search/scan.h"

namespace solvir::search {

// Where a subsection matched; also which fields a search looks at.
enum Field : unsigned {
  InName = 1u << 0,
  InDescription = 1u << 1,
  InExample = 1u << 2,
  InSection = 1u << 3,
};
inline constexpr unsigned AllFields = InName | InDescription | InExample | InSection;

// A query parsed and folded to code page 1251 once, to be run many times.
class Query {
 public:
  explicit Query(std::u16string_view text);

  // True when the query can find nothing: no words, or a word holding a
  // character that code page 1251 cannot store.
  bool Empty() const { return required_.empty() || impossible_; }
  // Why a query is empty: a word the base cannot hold, or exclusions alone.
  bool Impossible() const { return impossible_; }
  bool Excludes() const { return excludes_; }
  // The words that must occur, folded, longest first.
  const std::vector<Pattern>& Words() const { return required_; }

 private:
  friend class Matcher;
  struct Exclusion {
    Pattern word;
    Pattern written;  // "-" + word
  };
  void Add(std::u16string_view term, bool excluded);

  std::vector<Pattern> required_;
  std::vector<Exclusion> excluded_;
  bool impossible_ = false;
  bool excludes_ = false;  // also when every exclusion was dropped
};

// One matching subsection. Its name is Catalog::Name(slot): decoding every
// name would be most of the cost of a search that finds most of the base.
struct Hit {
  int32_t slot = 0;    // the record's slot in the catalog
  unsigned where = 0;  // Field flags: where the words occur
  // About 80 characters of the line of the first match in the description
  // (else the example), "…" where the line goes on; empty when only names
  // matched.
  PlainText snippet;
};

// Where the words occur in one record's texts, in characters of the decoded
// text (Catalog::Description and Catalog::Example): overlapping matches merged,
// in order.
struct Span {
  int32_t start = 0;
  int32_t length = 0;
  bool operator==(const Span&) const = default;
};
struct TextSpans {
  std::vector<Span> description;
  std::vector<Span> example;
};

// Every subsection that matches, in table order. `fields` limits where the
// search looks (InName | InSection while a name is being typed).
// `stop`, when given, is read between records: once it is true, Find returns
// what it has, and a search on another thread ends within a record or so.
std::vector<Hit> Find(const Contents& catalog, const Query& query, unsigned fields = AllFields,
                      const std::atomic<bool>* stop = nullptr);

// The matches in the description and example of record `slot`, for
// highlighting the one subsection on show; none for a slot that holds no record.
TextSpans FindSpans(const Contents& catalog, int32_t slot, const Query& query);

// Three-way order of two names: negative when `a` comes first.
using TextOrder = std::function<int(std::u16string_view a, std::u16string_view b)>;

// Name matches first, then by section name, then by subsection name, both in
// `order`. A record whose section number lies outside the section list sorts
// as a section with an empty name.
void SortHits(std::vector<Hit>& hits, const Contents& catalog, const TextOrder& order);

// The name of record `slot`'s section; empty when its number lies outside the
// section list, or the slot holds no record.
std::u16string_view SectionName(const Contents& catalog, int32_t slot);

}  // namespace solvir::search

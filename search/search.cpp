#include "search/search.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "store/codepage.h"

namespace solvir::search {
namespace {

bool IsSeparator(char16_t c) {
  return c <= u' ';
}

bool IsBreak(char c) {
  return c == '\r' || c == '\n';
}

std::string KeyOf(const BaseHeader& header) {
  return ScramblingKey(header);
}

// Code page 1251 to UTF-16, one character per byte, as the store's own
// conversion gives it; a table, because thousands of short names go through it.
const std::array<char16_t, 256>& Utf16Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = FromBaseText(std::string(1, static_cast<char>(b)))[0];
    return t;
  }();
  return table;
}

PlainText DecodeBytes(std::string_view plain) {
  const auto& table = Utf16Table();
  PlainText out(plain.size(), u'\0');
  for (size_t i = 0; i < plain.size(); ++i) out[i] = table[static_cast<unsigned char>(plain[i])];
  return out;
}

PlainText DecodeStored(std::string_view stored, const KeyStream& keys) {
  const auto& table = Utf16Table();
  const unsigned char* key = keys.Data();
  PlainText out(stored.size(), u'\0');
  size_t k = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    out[i] = table[static_cast<unsigned char>(stored[i]) ^ key[k]];
    if (++k == keys.Period()) k = 0;
  }
  return out;
}

// How many records ahead of the scan their texts are fetched into the cache.
constexpr int32_t Ahead = 8;

// A snippet is one line of text, cut to this many characters around the match
// with at most SnippetLead of them before it: enough to recognise the place in
// a list row.
constexpr size_t SnippetWidth = 80;
constexpr size_t SnippetLead = 20;

PlainText MakeSnippet(std::string_view text, size_t pos, const KeyStream& keys) {
  const size_t n = text.size();
  const size_t from = pos > SnippetLead ? pos - SnippetLead : 0;
  // One byte more on each side tells whether the line goes on beyond the cut.
  const size_t first = from > 0 ? from - 1 : 0;
  const size_t last = std::min(n, pos + SnippetWidth + 1);
  std::string plain;
  keys.Unscramble(text, first, last, plain);
  auto at = [&](size_t position) { return plain[position - first]; };

  size_t start = from;
  for (size_t p = pos; p > from; --p) {
    if (IsBreak(at(p - 1))) {
      start = p;
      break;
    }
  }
  size_t end = std::min(n, start + SnippetWidth);
  for (size_t p = pos; p < end; ++p) {
    if (IsBreak(at(p))) {
      end = p;
      break;
    }
  }
  PlainText snippet;
  if (start > 0 && !IsBreak(at(start - 1))) snippet += u'…';
  for (char16_t c : DecodeBytes(std::string_view(plain).substr(start - first, end - start)))
    snippet += c < u' ' ? u' ' : c;
  if (end < n && !IsBreak(at(end))) snippet += u'…';
  return snippet;
}

}  // namespace

Query::Query(std::u16string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    bool excluded = false;
    if (text[i] == u'-') {
      // A lone minus is what is left while an exclusion is being typed.
      if (i + 1 == n || IsSeparator(text[i + 1])) {
        ++i;
        continue;
      }
      excluded = true;
      ++i;
    }
    if (text[i] == u'"') {
      const size_t close = text.find(u'"', i + 1);
      const size_t end = close == std::u16string_view::npos ? n : close;
      const std::u16string_view phrase = text.substr(i + 1, end - i - 1);
      // A pasted phrase may span lines; since no match spans a line break,
      // each of its lines is looked for on its own.
      size_t line = 0;
      while (line <= phrase.size()) {
        size_t lineEnd = phrase.find_first_of(u"\r\n", line);
        if (lineEnd == std::u16string_view::npos) lineEnd = phrase.size();
        const std::u16string_view part = phrase.substr(line, lineEnd - line);
        if (!std::all_of(part.begin(), part.end(), IsSeparator)) Add(part, excluded);
        line = lineEnd + 1;
      }
      i = end == n ? n : end + 1;
    } else {
      size_t end = i;
      while (end < n && !IsSeparator(text[end])) ++end;
      Add(text.substr(i, end - i), excluded);
      i = end;
    }
  }
  // Longer words are rarer: trying them first turns most subsections away
  // after one pass over their texts.
  std::stable_sort(required_.begin(), required_.end(),
                   [](const Pattern& a, const Pattern& b) { return a.Size() > b.Size(); });
}

void Query::Add(std::u16string_view term, bool excluded) {
  excludes_ = excludes_ || excluded;
  const BaseText bytes = ToBaseText(term);
  if (FromBaseText(bytes) != term) {
    // The base cannot hold this word, so no subsection holds it.
    if (!excluded) impossible_ = true;
    return;
  }
  std::string folded = FoldText(bytes);
  if (excluded)
    excluded_.push_back({Pattern(folded), Pattern("-" + folded)});
  else
    required_.emplace_back(std::move(folded));
}

// One search: the key stream, and which words each section's name holds,
// worked out once for all the section's subsections.
class Matcher {
 public:
  Matcher(const Contents& catalog, const Query& query, unsigned fields)
      : query_(query),
        fields_(fields),
        keys_(KeyOf(catalog.Header())),
        terms_(query.required_.size() + 2 * query.excluded_.size()),
        sections_(catalog.Sections().size()) {
    const auto& sections = catalog.Sections();
    sectionHas_.assign(sections.size() * terms_, 0);
    if (!(fields & InSection)) return;
    for (size_t s = 0; s < sections.size(); ++s) {
      const BaseText name = ToBaseText(sections[s]);
      unsigned char* has = &sectionHas_[s * terms_];
      size_t t = 0;
      for (const Pattern& p : query.required_) has[t++] = p.In(name, KeyStream::Plain());
      for (const Query::Exclusion& e : query.excluded_) {
        has[t++] = e.word.In(name, KeyStream::Plain());
        has[t++] = e.written.In(name, KeyStream::Plain());
      }
    }
  }

  const KeyStream& Keys() const { return keys_; }

  // True when the record holds every word and no excluded one; `where` says
  // in which fields the words occur.
  bool Matches(const SubsectionRecord& record, unsigned& where) const {
    const unsigned char* sectionHas = nullptr;
    if ((fields_ & InSection) && record.section >= 1 &&
        static_cast<size_t>(record.section) <= sections_)
      sectionHas = &sectionHas_[static_cast<size_t>(record.section - 1) * terms_];
    where = 0;
    size_t t = 0;
    for (const Pattern& p : query_.required_) {
      bool found = sectionHas && sectionHas[t];
      if (found) where |= InSection;
      ++t;
      auto look = [&](Field field, std::string_view text) {
        if (!(fields_ & field) || (found && (where & field))) return;
        if (p.In(text, keys_)) {
          where |= field;
          found = true;
        }
      };
      look(InName, record.name);
      look(InDescription, record.description);
      look(InExample, record.example);
      if (!found) return false;
    }
    for (const Query::Exclusion& e : query_.excluded_) {
      auto holds = [&](const Pattern& p, size_t index) {
        return (sectionHas && sectionHas[index]) ||
               ((fields_ & InName) && p.In(record.name, keys_)) ||
               ((fields_ & InDescription) && p.In(record.description, keys_)) ||
               ((fields_ & InExample) && p.In(record.example, keys_));
      };
      if (holds(e.word, t) && !holds(e.written, t + 1)) return false;
      t += 2;
    }
    return true;
  }

  // The snippet around the earliest match of any word in `text`.
  PlainText Snippet(std::string_view text) const {
    size_t first = Pattern::npos;
    for (const Pattern& p : query_.required_) first = std::min(first, p.Find(text, keys_));
    return first == Pattern::npos ? PlainText() : MakeSnippet(text, first, keys_);
  }

 private:
  const Query& query_;
  unsigned fields_;
  KeyStream keys_;
  size_t terms_;
  size_t sections_;
  std::vector<unsigned char> sectionHas_;  // terms_ flags per section
};

std::vector<Hit> Find(const Contents& catalog, const Query& query, unsigned fields,
                      const std::atomic<bool>* stop) {
  std::vector<Hit> hits;
  if (query.Empty() || (fields & AllFields) == 0) return hits;
  const Matcher matcher(catalog, query, fields);
  const int32_t count = catalog.RecordCount();
  for (int32_t slot = 1; slot <= count; ++slot) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    // Texts lie apart (in the loaded file, or a heap block once edited):
    // fetching the ones a little ahead overlaps their cache misses with the
    // scan of this record.
    if (slot + Ahead <= count) {
      const SubsectionRecord& next = catalog.Record(slot + Ahead);
      __builtin_prefetch(next.name.data());
      if (fields & InDescription) __builtin_prefetch(next.description.data());
      if (fields & InExample) __builtin_prefetch(next.example.data());
    }
    const SubsectionRecord& record = catalog.Record(slot);
    unsigned where = 0;
    if (!matcher.Matches(record, where)) continue;
    Hit hit{slot, where, {}};
    if (where & InDescription)
      hit.snippet = matcher.Snippet(record.description);
    else if (where & InExample)
      hit.snippet = matcher.Snippet(record.example);
    hits.push_back(std::move(hit));
  }
  return hits;
}

TextSpans FindSpans(const Contents& catalog, int32_t slot, const Query& query) {
  TextSpans spans;
  if (query.Empty() || slot < 1 || slot > catalog.RecordCount()) return spans;
  const KeyStream keys(KeyOf(catalog.Header()));
  const SubsectionRecord& record = catalog.Record(slot);
  auto collect = [&](std::string_view text, std::vector<Span>& out) {
    std::vector<std::pair<size_t, size_t>> found;  // [start, end)
    for (const Pattern& p : query.Words())
      for (size_t pos = p.Find(text, keys); pos != Pattern::npos; pos = p.Find(text, keys, pos + 1))
        found.emplace_back(pos, pos + p.Size());
    std::sort(found.begin(), found.end());
    for (const auto& [start, end] : found) {
      if (!out.empty() && static_cast<size_t>(out.back().start + out.back().length) >= start) {
        const size_t merged = std::max(
            end, static_cast<size_t>(out.back().start) + static_cast<size_t>(out.back().length));
        out.back().length = static_cast<int32_t>(merged - static_cast<size_t>(out.back().start));
      } else {
        out.push_back({static_cast<int32_t>(start), static_cast<int32_t>(end - start)});
      }
    }
  };
  collect(record.description, spans.description);
  collect(record.example, spans.example);
  return spans;
}

std::u16string_view SectionName(const Contents& catalog, int32_t slot) {
  if (slot < 1 || slot > catalog.RecordCount()) return {};
  const int32_t section = catalog.Record(slot).section;
  const auto& sections = catalog.Sections();
  if (section < 1 || static_cast<size_t>(section) > sections.size()) return {};
  return sections[static_cast<size_t>(section - 1)];
}

void SortHits(std::vector<Hit>& hits, const Contents& catalog, const TextOrder& order) {
  // Sections are few: rank them once instead of comparing their names at
  // every step of the sort. Rank 0 is the empty name of a missing section.
  const auto& sections = catalog.Sections();
  std::vector<size_t> used;
  for (const Hit& hit : hits) {
    const int32_t section = catalog.Record(hit.slot).section;
    if (section >= 1 && static_cast<size_t>(section) <= sections.size())
      used.push_back(static_cast<size_t>(section - 1));
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::stable_sort(used.begin(), used.end(),
                   [&](size_t a, size_t b) { return order(sections[a], sections[b]) < 0; });
  std::vector<size_t> rank(sections.size(), 0);
  for (size_t r = 0; r < used.size(); ++r) rank[used[r]] = r + 1;
  auto rankOf = [&](const Hit& hit) -> size_t {
    const int32_t section = catalog.Record(hit.slot).section;
    if (section < 1 || static_cast<size_t>(section) > sections.size()) return 0;
    return rank[static_cast<size_t>(section - 1)];
  };

  std::vector<size_t> ranks(hits.size());
  for (size_t i = 0; i < hits.size(); ++i) ranks[i] = rankOf(hits[i]);
  // Each name decoded once, not at every comparison.
  const KeyStream keys(KeyOf(catalog.Header()));
  std::vector<PlainText> names(hits.size());
  for (size_t i = 0; i < hits.size(); ++i)
    names[i] = DecodeStored(catalog.Record(hits[i].slot).name, keys);
  std::vector<size_t> index(hits.size());
  std::iota(index.begin(), index.end(), size_t{0});
  std::sort(index.begin(), index.end(), [&](size_t a, size_t b) {
    const bool nameA = hits[a].where & InName;
    const bool nameB = hits[b].where & InName;
    if (nameA != nameB) return nameA;
    if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
    const int byName = order(names[a], names[b]);
    if (byName != 0) return byName < 0;
    return hits[a].slot < hits[b].slot;
  });
  std::vector<Hit> sorted;
  sorted.reserve(hits.size());
  for (size_t i : index) sorted.push_back(std::move(hits[i]));
  hits = std::move(sorted);
}

}  // namespace solvir::search

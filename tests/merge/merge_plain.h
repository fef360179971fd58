// Small plain bases for the merge tests, written the way a person reads them,
// and the merged base and its events printed back in one line each.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/merge.h"
#include "store/codepage.h"

namespace solvir::testing {

// section, name, description, example
struct Row {
  std::u16string_view section, name, description, example;
};

// A base as a test writes it: Make turns it into a PlainBase, with the sections listed here first
// and any further ones in the order rows first name them.
struct Sketch {
  std::vector<std::u16string_view> sections;  // in list order; rows may add more
  std::vector<Row> rows;
};

// Sections are looked up by their converted bytes, so two names that ToBaseText turns into the
// same bytes share one section; a row naming an unlisted section appends it, and the lambda
// returns the index Add expects.
inline PlainBase Make(const Sketch& sketch) {
  PlainBase base;
  NewBaseHeader(base.header, 45500);
  auto section = [&](std::u16string_view name) {
    const std::string bytes = ToBaseText(name);
    for (size_t i = 0; i < base.sections.size(); ++i)
      if (base.sections[i] == bytes) return static_cast<int32_t>(i);
    return base.AddSection(bytes);
  };
  for (const std::u16string_view name : sketch.sections) section(name);
  for (const Row& r : sketch.rows)
    base.Add(section(r.section), ToBaseText(r.name), ToBaseText(r.description),
             ToBaseText(r.example));
  // The header counts are set only after every row is added; recordCount is the number of
  // subsections.
  base.header.sectionCount = static_cast<int32_t>(base.sections.size());
  base.header.recordCount = static_cast<int32_t>(base.subsections.size());
  return base;
}

// "S[a=d/e, b=d/e] T[]": sections in order, each one's subsections by name.
inline std::string Render(const PlainBase& base) {
  std::string out;
  for (size_t s = 0; s < base.sections.size(); ++s) {
    std::vector<std::string> subs;
    for (const PlainSubsection& x : base.subsections)
      if (x.section == static_cast<int32_t>(s))
        subs.push_back(Utf8Of(x.name) + "=" + Utf8Of(x.description) + "/" + Utf8Of(x.example));
    // Sorting the finished strings makes the output independent of table order; bytes compare, so
    // "log (конфликт)=…" sorts before "log=…" because a space is below '='.
    std::sort(subs.begin(), subs.end());
    if (!out.empty()) out += ' ';
    out += Utf8Of(base.sections[s]) + "[";
    for (size_t i = 0; i < subs.size(); ++i) out += (i ? ", " : "") + subs[i];
    out += "]";
  }
  return out;
}

// The names array is indexed by the kind's numeric value, so its order must follow
// MergeEvent::Kind; an empty name, kept or other part is left out of the line.
inline std::string Render(const MergeEvent& e) {
  using Kind = MergeEvent::Kind;
  static const char* const names[] = {"conflict",     "added both", "deleted/changed",
                                      "renamed both", "name taken", "section renamed",
                                      "section kept"};
  std::string out = names[static_cast<int>(e.kind)];
  out += " " + Utf8Of(e.section);
  if (!e.name.empty()) out += "›" + Utf8Of(e.name);
  if (!e.kept.empty()) out += " → " + Utf8Of(e.kept);
  if (!e.other.empty()) out += " ≠ " + Utf8Of(e.other);
  // Only these two kinds say which side deleted; for the others byOurs is not printed.
  if (e.kind == Kind::DeletedChanged || e.kind == Kind::SectionKept)
    out += e.byOurs ? " (ours deleted)" : " (theirs deleted)";
  return out;
}

inline std::vector<std::string> Render(const std::vector<MergeEvent>& events) {
  std::vector<std::string> out;
  for (const MergeEvent& e : events) out.push_back(Render(e));
  return out;
}

}  // namespace solvir::testing

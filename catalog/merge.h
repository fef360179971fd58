// Three-way merge of bases: the base two computers started from (the
// ancestor), ours and theirs, into one base, with a report of every decision a
// person should look at. Also the two-way comparison behind `solvir-kbf diff`.
//
// The engine works on plain bases: code page 1251 bytes, unscrambled, so that
// it can be fed from an open catalog or from anything else that holds texts.
// Bases read for a merge keep descriptions and examples scrambled, as the
// file holds them: the engine only compares and hashes those, and under one
// key equal bytes are equal texts.
// Texts are views: a PlainBase keeps alive the bytes its views point into, and
// a merged base keeps those of the bases it came from.
//
// A subsection is known by its section's name and its own name, as stored. A
// side that removes a subsection and adds one with the same description and
// example (both not empty) renamed or moved it; a section missing on one side
// is renamed when a new section there holds its unchanged subsections.
//
// Nothing a side wrote is lost: two different changes to one text keep ours in
// place and theirs beside it, named "<name> (конфликт)"; a subsection deleted
// on one side and changed on the other stays as changed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/base.h"

namespace solvir {

class Catalog;

// Why bases cannot be merged: a base the merge would misread. UTF-8, Russian.
class MergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns the bytes of texts that no loaded base holds.
class TextStore {
 public:
  std::string_view Keep(std::string text) { return texts_.emplace_back(std::move(text)); }

 private:
  std::deque<std::string> texts_;  // a deque never moves what it holds
};

struct PlainSubsection {
  int32_t section = 0;  // 0-based place in PlainBase::sections
  std::string_view name;
  std::string_view description;
  std::string_view example;
  bool operator==(const PlainSubsection&) const = default;
};

// A base as code page 1251 texts: sections in list order, subsections in table
// order. Positions are not kept: they are 1..n per section in table order.
struct PlainBase {
  BaseHeader header{};
  std::vector<std::string_view> sections;
  std::vector<PlainSubsection> subsections;
  // What the views point into.
  std::vector<std::shared_ptr<const void>> owners;
  // Descriptions and examples as the file holds them, scrambled with the
  // header's key; names stay plain. Under one key equal scrambled bytes are
  // equal texts, so a merge of such bases never needs to unscramble them.
  bool scrambled = false;

  // For builders: a section or a subsection with texts copied into this base.
  int32_t AddSection(std::string_view name);
  void Add(int32_t section, std::string_view name, std::string_view description,
           std::string_view example);
  std::string_view Keep(std::string text);

  // Same sections in the same order and same subsections in the same order.
  bool SameContent(const PlainBase& other) const;

 private:
  std::shared_ptr<TextStore> own_;
};

// The base of an open catalog, unscrambled. Throws MergeError for what a merge
// would misread: two sections of one name, a record outside the section list.
PlainBase ReadPlainBase(const Catalog& catalog);
// The same with descriptions and examples left scrambled (`scrambled` set):
// views into the catalog's snapshot, which the base keeps alive. For merges.
PlainBase ReadStoredBase(const Catalog& catalog);
// A base with every text plain: `base` itself when it is, else a copy.
PlainBase Unscrambled(const PlainBase& base);
// The same check for a base built by other means.
void RequireMergeable(const PlainBase& base, const std::string& label);

// Scrambles the base with its header's key and writes it in place of `path`
// through the store's rewrite (beside, flushed, renamed): header with the
// record count, the section list, records numbered 1..n per section.
void SaveMergedBase(const std::string& path, const PlainBase& base);

// One decision of a merge a person should check. Names are code page 1251.
struct MergeEvent {
  enum class Kind {
    TextsConflict,   // both changed a text differently; theirs kept as `kept`
    AddedBoth,       // both added `name` with different texts; theirs kept as `kept`
    DeletedChanged,  // one side deleted it, the other changed it: kept as changed
    RenamedBoth,     // both renamed it differently: ours kept, theirs was `other`
    NameTaken,       // theirs put it where the name is taken: kept as `kept`
    SectionRenamed,  // both renamed the section differently: ours kept, theirs `other`
    SectionKept,     // one side deleted the section, the other changed what it holds
  };
  Kind kind;
  std::string_view section;  // the section in the merged base
  std::string_view name;     // the subsection in the merged base (empty for a section)
  std::string_view other;    // the other name (RenamedBoth, SectionRenamed)
  std::string_view kept;     // the name theirs is kept under
  bool byOurs = false;       // DeletedChanged, SectionKept: ours deleted it
  bool description = false;  // TextsConflict: which texts conflict
  bool example = false;
};

struct MergeResult {
  PlainBase base;
  std::vector<MergeEvent> events;  // empty: merged cleanly
};

// `ancestor` null: the bases share no history, and the merge is their union.
// The header (key text, title) is ours; texts are bytes either side stored.
// The result is scrambled when all the bases are, under one key; otherwise
// scrambled inputs are unscrambled first and the result is plain.
MergeResult MergeBases(const PlainBase* ancestor, const PlainBase& ours, const PlainBase& theirs);

// One line per event, UTF-8, Russian.
std::string DescribeEvent(const MergeEvent& event);

// What turned `before` into `after`, found the way the merge finds a side's
// changes. Names and texts are code page 1251 views into the two bases.
struct BaseChanges {
  struct Section {
    std::string_view name;
    std::string_view newName;  // renames only
  };
  struct Subsection {
    std::string_view section;
    std::string_view name;
    std::string_view newSection;  // renames and moves only
    std::string_view newName;
  };
  struct Text {
    std::string_view section;  // where it is in `after`
    std::string_view name;
    bool example = false;  // else the description
    std::string_view before;
    std::string_view after;
  };
  std::vector<Section> sectionsAdded, sectionsRemoved, sectionsRenamed;
  std::vector<Subsection> added, removed, renamed;
  std::vector<Text> texts;
  bool Empty() const {
    return sectionsAdded.empty() && sectionsRemoved.empty() && sectionsRenamed.empty() &&
           added.empty() && removed.empty() && renamed.empty() && texts.empty();
  }
};
BaseChanges CompareBases(const PlainBase& before, const PlainBase& after);

// Code page 1251 bytes as UTF-8, for reports.
std::string Utf8Of(std::string_view base);

}  // namespace solvir

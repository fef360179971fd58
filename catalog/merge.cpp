/*
 * Merges three versions of a base (an ancestor, ours and theirs) held as PlainBase views, and also
 * reads a catalog into that form, saves a merged base, words merge events and lists the changes
 * between two bases. Analyse matches one side against the ancestor: sections by name, then renamed
 * sections by the unchanged subsections they hold, then subsections by place and, failing that, by
 * equal texts. Merger then runs fixed stages: decide each ancestor subsection, pair subsections
 * both sides added, emit output rows, place sections, settle names, build the result. Every text
 * is a string_view, kept alive by the owners each PlainBase carries.
 */
#include "catalog/merge.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "catalog/catalog.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "text/utf8.h"

namespace solvir {
namespace {

// Folds `value` into `seed`; the order of arguments matters, so Mix(a, b) and Mix(b, a) differ in
// general.
size_t Mix(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
// Equal key texts let scrambled bytes from the two bases be compared directly, as MergeBases and
// SameContent do.
bool SameKey(const PlainBase& a, const PlainBase& b) {
  return KeyTextOf(a.header) == KeyTextOf(b.header);
}

size_t HashOf(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

// A subsection's place: its section (an identity, below) and its name.
struct Place {
  // An identity from Identities, not the side's own section index, so a place survives a section
  // rename on either side.
  int32_t section = -1;
  std::string_view name;
  bool operator==(const Place&) const = default;
};
struct PlaceHash {
  size_t operator()(const Place& p) const {
    return Mix(HashOf(p.name), static_cast<size_t>(p.section));
  }
};

// Places to numbers, for the hundred thousand lookups of a merge: open
// addressing in one array, so neither building nor probing allocates per
// place.
class PlaceTable {
 public:
  // Sizes the array so `expected` places fit at no more than half load.
  explicit PlaceTable(size_t expected) { Grow(expected); }
  // The number at `place`, or null.
  const int32_t* Find(const Place& place) const {
    // Linear probing from the hash. No entry is ever removed and Emplace keeps at least half the
    // slots free, so an unused slot always ends the probe and the loop terminates.
    for (size_t i = PlaceHash{}(place)&mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.place == place) return &slot.value;
    }
  }
  // The number at `place`, set to `value` when there was none; whether it was.
  std::pair<int32_t*, bool> Emplace(const Place& place, int32_t value) {
    // Grows before inserting so the count never passes half the slots. Example: with 16 slots and
    // 8 entries, 2 * 9 = 18 > 16 gives Grow(9), which picks 32. This also runs when `place` turns
    // out to be present already.
    if (2 * (count_ + 1) > slots_.size()) Grow(count_ + 1);
    for (size_t i = PlaceHash{}(place)&mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        // The stored Place keeps a view of the name, so the caller must keep those bytes alive for
        // as long as the table is used.
        slot = {place, value, true};
        ++count_;
        return {&slot.value, true};
      }
      // An existing entry keeps its value; `value` is dropped.
      if (slot.place == place) return {&slot.value, false};
    }
  }

 private:
  struct Slot {
    Place place;
    int32_t value = -1;
    bool used = false;
  };
  // Picks the smallest power of two, at least 16, that is no less than twice `expected`, so
  // `mask_` can stand in for a modulo. Re-inserting the old entries cannot call Grow again,
  // because the new size already holds twice their count.
  void Grow(size_t expected) {
    size_t size = 16;
    while (size < 2 * expected) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    count_ = 0;
    for (const Slot& slot : old)
      if (slot.used) Emplace(slot.place, slot.value);
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// What a renamed subsection keeps: its texts, and where it was, when the
// search is for one that stayed in its section.
struct Texts {
  // -1 in the `anywhere` map of FindRenamedSubsections, where the section must not count.
  int32_t section = -1;
  std::string_view description;
  std::string_view example;
  bool operator==(const Texts&) const = default;
};
struct TextsHash {
  size_t operator()(const Texts& t) const {
    return Mix(Mix(HashOf(t.description), HashOf(t.example)), static_cast<size_t>(t.section));
  }
};

// What a renamed section keeps: subsections with their names and texts.
struct Whole {
  // Carries no section: it matches a subsection wherever it sits, which is what identifies a
  // renamed section by its content.
  std::string_view name;
  std::string_view description;
  std::string_view example;
  bool operator==(const Whole&) const = default;
};
struct WholeHash {
  size_t operator()(const Whole& w) const {
    return Mix(Mix(HashOf(w.name), HashOf(w.description)), HashOf(w.example));
  }
};

// Candidates taken from the front, one each.
struct Queue {
  // Items are never erased; `head` moves past the ones already taken, so each take costs constant
  // time over the whole run.
  std::vector<int32_t> items;
  size_t head = 0;
};

// Sections as both sides see them: the ancestor's sections are 0..n-1 and
// keep their number whatever a side renamed them to; a section new on either
// side gets one number per name, shared by both sides, so that a section both
// added is one section.
class Identities {
 public:
  // Section i of the ancestor gets identity i. For a repeated name, emplace keeps the first index.
  explicit Identities(const PlainBase& ancestor)
      : ancestorCount_(static_cast<int32_t>(ancestor.sections.size())) {
    for (int32_t i = 0; i < ancestorCount_; ++i) ancestor_.emplace(ancestor.sections[i], i);
  }
  int32_t AncestorCount() const { return ancestorCount_; }
  int32_t Count() const { return ancestorCount_ + static_cast<int32_t>(newNames_.size()); }
  int32_t Ancestor(std::string_view name) const {
    const auto it = ancestor_.find(name);
    return it == ancestor_.end() ? -1 : it->second;
  }
  // The same name returns the same identity on every call. Because both sides' Analyse share one
  // Identities, a section that both sides added under one name becomes one identity.
  int32_t New(std::string_view name) {
    const auto [it, added] = new_.emplace(name, Count());
    if (added) newNames_.push_back(name);
    return it->second;
  }
  // Valid only for identities at or above AncestorCount().
  std::string_view NewName(int32_t id) const { return newNames_[id - ancestorCount_]; }

 private:
  int32_t ancestorCount_;
  std::unordered_map<std::string_view, int32_t> ancestor_;
  std::unordered_map<std::string_view, int32_t> new_;
  std::vector<std::string_view> newNames_;
};

// The ancestor's subsections by place; `next` chains the ones that share a
// place, which a base written by other means may hold.
struct AncestorIndex {
  // `first` maps each place to its earliest subsection, and `next` links the later ones in table
  // order. Example: if subsections 2, 5 and 9 share a place, first gives 2, next[2] = 5, next[5] =
  // 9 and next[9] = -1. The ancestor's section index is its identity, so its places need no
  // translation.
  explicit AncestorIndex(const PlainBase& o)
      : first(o.subsections.size()), next(o.subsections.size(), -1) {
    std::unordered_map<Place, int32_t, PlaceHash> last;
    for (int32_t i = 0; i < static_cast<int32_t>(o.subsections.size()); ++i) {
      const Place place{o.subsections[i].section, o.subsections[i].name};
      const auto [head, added] = first.Emplace(place, i);
      if (added) continue;
      // `last` holds each chain's tail while building; a place's second subsection starts its tail
      // at the head.
      auto [end, fresh] = last.emplace(place, *head);
      next[end->second] = i;
      end->second = i;
    }
  }
  PlaceTable first;
  std::vector<int32_t> next;
};

// One side against the ancestor.
struct Side {
  const PlainBase* base = nullptr;
  // Filled by Analyse. PlaceOf and SectionId lookups need it complete, with no -1 left.
  std::vector<int32_t> sectionId;  // per section of the side: its identity
  std::vector<int32_t> sectionOf;  // per ancestor section: the side's section, -1 deleted
  std::vector<int32_t> origin;     // per subsection of the side: the ancestor's, -1 added
  std::vector<int32_t> match;      // per ancestor subsection: the side's, -1 deleted

  const PlainSubsection& At(int32_t i) const { return base->subsections[i]; }
  // Puts the side's subsection in ancestor terms (identity, name), comparable with an ancestor
  // Place.
  Place PlaceOf(int32_t i) const { return {sectionId[At(i).section], At(i).name}; }
};

// Sections the side no longer has by name, against new ones that hold their
// unchanged subsections: each pair is a rename, most shared subsections first.
void FindRenamedSections(const PlainBase& o, const PlainBase& x, Side& side) {
  // Fresh sections are the side's sections whose names the ancestor lacks. If there are none, or
  // no ancestor section is gone, no rename can be found.
  std::vector<bool> fresh(x.sections.size(), false);
  bool anyFresh = false;
  for (size_t j = 0; j < x.sections.size(); ++j) {
    fresh[j] = side.sectionId[j] < 0;
    anyFresh = anyFresh || fresh[j];
  }
  const bool anyGone =
      std::find(side.sectionOf.begin(), side.sectionOf.end(), -1) != side.sectionOf.end();
  if (!anyFresh || !anyGone) return;

  std::unordered_map<Whole, std::vector<int32_t>, WholeHash> gone;
  for (const PlainSubsection& s : o.subsections)
    if (side.sectionOf[s.section] < 0) {
      // Same name and texts on both sides means an unchanged subsection, and that is the evidence
      // for a rename. A repeat is skipped only when the last section pushed for this key is the
      // same section.
      std::vector<int32_t>& sections = gone[{s.name, s.description, s.example}];
      if (sections.empty() || sections.back() != s.section) sections.push_back(s.section);
    }
  // Both parts are non-negative indices, so the side section fits the low 32 bits.
  std::unordered_map<uint64_t, int32_t> shared;  // ancestor section << 32 | side section
  for (const PlainSubsection& s : x.subsections) {
    if (!fresh[s.section]) continue;
    const auto it = gone.find({s.name, s.description, s.example});
    if (it == gone.end()) continue;
    for (const int32_t from : it->second)
      ++shared[(static_cast<uint64_t>(from) << 32) | static_cast<uint32_t>(s.section)];
  }
  std::vector<std::pair<uint64_t, int32_t>> pairs(shared.begin(), shared.end());
  // Pairs sharing the most subsections come first; ties fall back to the ancestor section, then
  // the side section, so the result does not depend on hash order. Each section is paired at most
  // once. Example: gone section 3 shares 4 subsections with fresh section 5 and 1 with section 6;
  // (3,5) is taken first, then (3,6) is skipped.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  for (const auto& [key, count] : pairs) {
    const auto from = static_cast<int32_t>(key >> 32);
    const auto to = static_cast<int32_t>(key & 0xffffffffu);
    if (side.sectionOf[from] >= 0 || side.sectionId[to] >= 0) continue;
    side.sectionOf[from] = to;
    // The side section takes over the ancestor's identity, so later place matching treats its
    // subsections as staying put.
    side.sectionId[to] = from;
  }
}

// Subsections the side removed, against ones it added with the same texts:
// renamed or moved. One that stayed in its section is preferred. Subsections
// with no text at all tell nothing apart and are never paired.
void FindRenamedSubsections(const PlainBase& o, Side& side) {
  std::vector<int32_t> added;
  for (int32_t i = 0; i < static_cast<int32_t>(side.origin.size()); ++i)
    if (side.origin[i] < 0) added.push_back(i);
  // Added means the side subsection got no origin from place matching in Analyse.
  if (added.empty()) return;
  std::unordered_map<Texts, Queue, TextsHash> inSection;
  std::unordered_map<Texts, Queue, TextsHash> anywhere;
  for (int32_t e = 0; e < static_cast<int32_t>(o.subsections.size()); ++e) {
    const PlainSubsection& s = o.subsections[e];
    // Only ancestor subsections still unmatched, and with some text, are candidates.
    if (side.match[e] >= 0 || (s.description.empty() && s.example.empty())) continue;
    inSection[{s.section, s.description, s.example}].items.push_back(e);
    anywhere[{-1, s.description, s.example}].items.push_back(e);
  }
  if (anywhere.empty()) return;
  // One ancestor subsection sits in both maps. Once taken through one map it stays listed in the
  // other, so a take skips items whose match is already set.
  auto take = [&](auto& map, const Texts& key) {
    const auto it = map.find(key);
    if (it == map.end()) return -1;
    Queue& q = it->second;
    while (q.head < q.items.size() && side.match[q.items[q.head]] >= 0) ++q.head;
    return q.head < q.items.size() ? q.items[q.head++] : -1;
  };
  // Side subsections claim candidates in their table order, with the first free ancestor one in
  // the queue winning, so the pairing is deterministic.
  for (const int32_t i : added) {
    const PlainSubsection& s = side.At(i);
    if (s.description.empty() && s.example.empty()) continue;
    // The ancestor's section index is its identity, so the side's identity keys the same map entry
    // when the subsection did not change section.
    int32_t e = take(inSection, {side.sectionId[s.section], s.description, s.example});
    if (e < 0) e = take(anywhere, {-1, s.description, s.example});
    if (e < 0) continue;
    side.match[e] = i;
    side.origin[i] = e;
  }
}

Side Analyse(const PlainBase& o, const AncestorIndex& index, Identities& ids, const PlainBase& x) {
  Side side;
  side.base = &x;
  side.sectionId.assign(x.sections.size(), -1);
  side.sectionOf.assign(o.sections.size(), -1);
  // Exact name matches fix identities first. FindRenamedSections must run before the loop below
  // gives fresh sections new identities, or a renamed section would never keep its ancestor
  // identity.
  for (size_t j = 0; j < x.sections.size(); ++j) {
    const int32_t a = ids.Ancestor(x.sections[j]);
    if (a < 0) continue;
    side.sectionId[j] = a;
    side.sectionOf[a] = static_cast<int32_t>(j);
  }
  FindRenamedSections(o, x, side);
  for (size_t j = 0; j < x.sections.size(); ++j)
    if (side.sectionId[j] < 0) side.sectionId[j] = ids.New(x.sections[j]);

  side.origin.assign(x.subsections.size(), -1);
  side.match.assign(o.subsections.size(), -1);
  // With duplicate places, each side subsection takes the first ancestor one in the chain not yet
  // matched, so duplicates pair up in table order.
  for (int32_t i = 0; i < static_cast<int32_t>(x.subsections.size()); ++i) {
    const int32_t* head = index.first.Find(side.PlaceOf(i));
    if (!head) continue;
    int32_t e = *head;
    while (e >= 0 && side.match[e] >= 0) e = index.next[e];
    if (e < 0) continue;
    side.match[e] = i;
    side.origin[i] = e;
  }
  FindRenamedSubsections(o, side);
  return side;
}

// One text from three: a side that changed it wins; false when both changed
// it differently (`out` is then ours).
bool MergeText(std::string_view o, std::string_view a, std::string_view b, std::string_view& out) {
  // a == b: both agree. b == o: only ours changed, or no one did. Otherwise theirs alone changed
  // (a == o) and wins, or both changed differently and ours wins with false. Example: o "x", a
  // "y", b "z" gives "y" and false; o "x", a "x", b "z" gives "z" and true.
  if (a == b || b == o) {
    out = a;
    return true;
  }
  out = a == o ? b : a;
  return a == o;
}

// A subsection of the merged base, before its section has its final place.
struct Out {
  // Identities, not merged indices: PlaceSections maps them later through `place_`.
  int32_t section = -1;  // identity
  std::string_view name;
  std::string_view description;
  std::string_view example;
  // Used by NameSubsections to tell rows that keep ours' exact name and section.
  int32_t ours = -1;       // ours' subsection it is, when it is
  int32_t siblingOf = -1;  // for theirs kept beside ours: ours' place in the output
};

struct PendingEvent {
  MergeEvent event;
  int32_t out = -1;  // the subsection it is about; -1 for a section
  int32_t sectionId = -1;
  int32_t sibling = -1;  // where theirs is kept
};

class Merger {
 public:
  // Members are initialised in declaration order, so `ids_` and `index_` exist before either
  // Analyse. Ours is analysed first, so its new section names take the lower new identities.
  Merger(const PlainBase& o, const PlainBase& ours, const PlainBase& theirs)
      : o_(o), ours_(ours), theirs_(theirs), ids_(o), index_(o) {
    a_ = Analyse(o_, index_, ids_, ours_);
    b_ = Analyse(o_, index_, ids_, theirs_);
  }

  // Each stage reads what the previous ones filled in: decisions and twins feed Emit, output rows
  // feed PlaceSections, final section names and places feed NameSubsections, and Build reads
  // everything.
  MergeResult Run() {
    DecideCommon();
    PairAdded();
    Emit();
    PlaceSections();
    NameSubsections();
    return Build();
  }

 private:
  // What becomes of one of the ancestor's subsections.
  struct Decision {
    // False when both sides deleted the subsection, or when one deleted it and the other left it
    // unchanged.
    bool keep = false;
    bool inTheirsWalk = false;  // emitted where theirs has it (ours deleted it)
    Out out;
    bool sibling = false;   // theirs kept beside it
    int32_t event = -1;     // deleted and changed, or renamed both ways
    int32_t conflict = -1;  // texts changed both ways
  };

  // Compares the place by identity, so a section rename alone does not count as a change.
  bool Changed(const Side& side, int32_t e) const {
    const PlainSubsection& was = o_.subsections[e];
    const PlainSubsection& is = side.At(side.match[e]);
    return !(side.PlaceOf(side.match[e]) == Place{was.section, was.name}) ||
           is.description != was.description || is.example != was.example;
  }

  int32_t AddEvent(MergeEvent event, int32_t sectionId = -1) {
    events_.push_back({event, -1, sectionId, -1});
    return static_cast<int32_t>(events_.size()) - 1;
  }

  // Ancestor subsections with no match on either side stay at keep false and are dropped.
  void DecideCommon() {
    decided_.resize(o_.subsections.size());
    for (size_t e = 0; e < o_.subsections.size(); ++e) {
      const int32_t ia = a_.match[e];
      const int32_t ib = b_.match[e];
      Decision& d = decided_[e];
      if (ia < 0 && ib < 0) continue;
      // One side deleted it. A changed copy on the other side survives; byOurs is true when ours
      // deleted it, and then the copy is emitted in theirs' walk with no ours index.
      if (ia < 0 || ib < 0) {
        const Side& kept = ia < 0 ? b_ : a_;
        // A deletion wins over a side that left the subsection as it was.
        if (!Changed(kept, static_cast<int32_t>(e))) continue;
        const int32_t i = kept.match[e];
        d.keep = true;
        d.inTheirsWalk = ia < 0;
        d.out = {kept.PlaceOf(i).section, kept.At(i).name, kept.At(i).description,
                 kept.At(i).example,      ia < 0 ? -1 : i, -1};
        MergeEvent ev{MergeEvent::Kind::DeletedChanged, {}, {}, {}, {}};
        ev.byOurs = ia < 0;
        d.event = AddEvent(ev);
        continue;
      }
      const PlainSubsection& was = o_.subsections[e];
      const PlainSubsection& x = a_.At(ia);
      const PlainSubsection& y = b_.At(ib);
      const Place po{was.section, was.name};
      const Place pa = a_.PlaceOf(ia);
      const Place pb = b_.PlaceOf(ib);
      // The place comes from ours unless ours left it as it was, in which case theirs' place wins.
      // A rename on both sides to different places keeps ours' place and records theirs' name in a
      // RenamedBoth event.
      Place place = pa;
      if (pa == po) place = pb;
      d.keep = true;
      d.out.ours = ia;
      if (!(pa == po) && !(pb == po) && !(pa == pb)) {
        MergeEvent ev{MergeEvent::Kind::RenamedBoth, {}, {}, y.name, {}};
        d.event = AddEvent(ev);
      }
      d.out.section = place.section;
      d.out.name = place.name;
      // MergeText returns false on a conflict, so `description` and `example` are true when that
      // text conflicts. Ours' text is kept in place, and theirs is kept beside it as a sibling.
      const bool description =
          !MergeText(was.description, x.description, y.description, d.out.description);
      const bool example = !MergeText(was.example, x.example, y.example, d.out.example);
      if (description || example) {
        d.sibling = true;
        MergeEvent ev{MergeEvent::Kind::TextsConflict, {}, {}, {}, {}};
        ev.description = description;
        ev.example = example;
        d.conflict = AddEvent(ev);
      }
    }
  }

  // Subsections both sides added at one place are one subsection.
  void PairAdded() {
    // Pairs ours' and theirs' added subsections by place. Each of theirs takes the first unpaired
    // one of ours at the same place, so two additions at one place on each side pair in table
    // order.
    twinOfOurs_.assign(ours_.subsections.size(), -1);
    twinOfTheirs_.assign(theirs_.subsections.size(), -1);
    std::unordered_map<Place, Queue, PlaceHash> added;
    for (int32_t i = 0; i < static_cast<int32_t>(a_.origin.size()); ++i)
      if (a_.origin[i] < 0) added[a_.PlaceOf(i)].items.push_back(i);
    if (added.empty()) return;
    for (int32_t j = 0; j < static_cast<int32_t>(b_.origin.size()); ++j) {
      if (b_.origin[j] >= 0) continue;
      const auto it = added.find(b_.PlaceOf(j));
      if (it == added.end() || it->second.head == it->second.items.size()) continue;
      const int32_t i = it->second.items[it->second.head++];
      twinOfOurs_[i] = j;
      twinOfTheirs_[j] = i;
    }
  }

  int32_t Push(const Out& out) {
    outs_.push_back(out);
    return static_cast<int32_t>(outs_.size()) - 1;
  }

  // Theirs' version goes into the same merged section as the main row, under theirs' name, until
  // NameSubsections gives it a name of its own.
  Out TheirsBeside(int32_t j, int32_t main) const {
    const PlainSubsection& y = theirs_.subsections[j];
    return {outs_[main].section, y.name, y.description, y.example, -1, main};
  }

  // Ours' subsections in ours' table order, each of theirs kept beside one
  // right behind it; then what only theirs holds, in theirs' order.
  void Emit() {
    // Ours' walk. Rows from the ancestor follow their decision, with a sibling pushed right after
    // its main row so the two sit together. Rows ours added are pushed as they are.
    for (int32_t i = 0; i < static_cast<int32_t>(ours_.subsections.size()); ++i) {
      const int32_t e = a_.origin[i];
      if (e >= 0) {
        const Decision& d = decided_[e];
        if (!d.keep || d.inTheirsWalk) continue;
        const int32_t main = Push(d.out);
        if (d.event >= 0) events_[d.event].out = main;
        if (d.sibling) {
          events_[d.conflict].out = main;
          events_[d.conflict].sibling = Push(TheirsBeside(b_.match[e], main));
        }
        continue;
      }
      const PlainSubsection& x = ours_.subsections[i];
      const int32_t main = Push({a_.sectionId[x.section], x.name, x.description, x.example, i, -1});
      const int32_t j = twinOfOurs_[i];
      if (j < 0) continue;
      const PlainSubsection& y = theirs_.subsections[j];
      // A twin with the same texts needs no second row: the two additions are one subsection.
      if (y.description == x.description && y.example == x.example) continue;
      const int32_t ev = AddEvent({MergeEvent::Kind::AddedBoth, {}, {}, {}, {}});
      events_[ev].out = main;
      events_[ev].sibling = Push(TheirsBeside(j, main));
    }
    // Theirs' walk pushes only what ours' walk could not: changed subsections that ours deleted,
    // and theirs' additions with no twin in ours.
    for (int32_t j = 0; j < static_cast<int32_t>(theirs_.subsections.size()); ++j) {
      const int32_t e = b_.origin[j];
      if (e >= 0) {
        const Decision& d = decided_[e];
        if (!d.keep || !d.inTheirsWalk) continue;
        const int32_t out = Push(d.out);
        if (d.event >= 0) events_[d.event].out = out;
        continue;
      }
      if (twinOfTheirs_[j] >= 0) continue;
      const PlainSubsection& y = theirs_.subsections[j];
      Push({b_.sectionId[y.section], y.name, y.description, y.example, -1, -1});
    }
  }

  // Valid only when the side still has the identity's section.
  std::string_view SideName(const Side& side, int32_t id) const {
    return side.base->sections[side.sectionOf[id]];
  }

  // Every identity's final name, then the merged sections: ours' in ours'
  // order, then theirs' new ones; identities that end with one name are one
  // section. An ancestor's section one side deleted stays only when the
  // merged base puts subsections in it.
  void PlaceSections() {
    // `used` marks the identities that hold at least one output row.
    const int32_t count = ids_.Count();
    std::vector<bool> used(count, false);
    for (const Out& out : outs_) used[out.section] = true;
    finalName_.resize(count);
    for (int32_t id = 0; id < count; ++id) {
      if (id >= ids_.AncestorCount()) {
        finalName_[id] = ids_.NewName(id);
        continue;
      }
      const bool inA = a_.sectionOf[id] >= 0;
      const bool inB = b_.sectionOf[id] >= 0;
      const std::string_view was = o_.sections[id];
      if (inA && inB) {
        const std::string_view x = SideName(a_, id);
        const std::string_view y = SideName(b_, id);
        std::string_view name;
        // Both sides kept the section: the name merges like a text. On a conflict ours' name stays
        // and the event carries theirs' name.
        if (!MergeText(was, x, y, name))
          AddEvent({MergeEvent::Kind::SectionRenamed, {}, {}, y, {}}, id);
        finalName_[id] = name;
      } else {
        // One side deleted the section. Its name is the other side's, or the ancestor's when
        // neither side has it. SectionKept is reported only when rows still land in the section,
        // and byOurs is true when ours deleted it.
        finalName_[id] = inA ? SideName(a_, id) : inB ? SideName(b_, id) : was;
        if ((inA || inB) && used[id]) {
          MergeEvent ev{MergeEvent::Kind::SectionKept, {}, {}, {}, {}};
          ev.byOurs = !inA;
          AddEvent(ev, id);
        }
      }
    }
    // Ours' sections in ours' order, then theirs', then any other identity that holds rows; the
    // first appearance of an identity fixes its merged place.
    std::vector<int32_t> order;
    for (const int32_t id : a_.sectionId) order.push_back(id);
    for (const int32_t id : b_.sectionId) order.push_back(id);
    for (int32_t id = 0; id < count; ++id)
      if (used[id]) order.push_back(id);
    place_.assign(count, -1);
    std::unordered_map<std::string_view, int32_t> byName;
    for (const int32_t id : order) {
      if (place_[id] >= 0) continue;
      // A section deleted by one side and left empty in the merge is dropped, so its place stays
      // -1 and Build drops its events.
      const bool exists = id >= ids_.AncestorCount() ||
                          (a_.sectionOf[id] >= 0 && b_.sectionOf[id] >= 0) || used[id];
      if (!exists) continue;
      // Identities that end with one name share one merged section. Example: ours renames "A" to
      // "B" while theirs adds a new "B"; both identities end as "B" and become one section.
      const auto [it, added] =
          byName.emplace(finalName_[id], static_cast<int32_t>(sections_.size()));
      if (added) sections_.push_back(finalName_[id]);
      place_[id] = it->second;
    }
  }

  // Names stay as ours has them; any other name that is taken in its section,
  // and every version of theirs kept beside ours, gets "(конфликт)", numbered
  // when that is taken too.
  void NameSubsections() {
    names_.resize(outs_.size());
    PlaceTable taken(outs_.size());
    std::vector<bool> native(outs_.size(), false);
    // Rows that keep ours' exact name in a section that keeps ours' exact name claim their names
    // first, so ours' own subsections are never renamed.
    for (size_t k = 0; k < outs_.size(); ++k) {
      const Out& out = outs_[k];
      names_[k] = out.name;
      if (out.ours < 0 || out.siblingOf >= 0) continue;
      const PlainSubsection& x = ours_.subsections[out.ours];
      if (out.name != x.name || finalName_[out.section] != ours_.sections[x.section]) continue;
      native[k] = true;
      taken.Emplace({place_[out.section], out.name}, 0);
    }
    // Names are always unscrambled base text, even in a scrambled merge (ReadBase unscrambles them
    // in every mode), so the mark is appended in the base's code page.
    const std::string mark = ToBaseText(u" (конфликт");
    std::vector<int32_t> renamedEvent(outs_.size(), -1);
    for (size_t k = 0; k < outs_.size(); ++k) {
      if (native[k]) continue;
      const Out& out = outs_[k];
      const int32_t section = place_[out.section];
      // A sibling is named after its main row's final name and always gets the mark. Any other row
      // keeps its name when the section has it free.
      const std::string_view base = out.siblingOf >= 0 ? names_[out.siblingOf] : out.name;
      if (out.siblingOf < 0 && taken.Emplace({section, base}, 0).second) continue;
      std::string name;
      // Tries " (конфликт)", then " (конфликт 2)", " (конфликт 3)" and so on until the name is
      // free in the section. Example: with "Merge" and "Merge (конфликт)" taken, the result is
      // "Merge (конфликт 2)".
      for (int n = 1;; ++n) {
        name.assign(base);
        name += mark;
        if (n > 1) name += ' ' + std::to_string(n);
        name += ')';
        if (!taken.Find({section, name})) break;
      }
      // Stored in `own_`, so the view outlives this local string; the table and the result both
      // rely on that.
      names_[k] = own_->Keep(std::move(name));
      taken.Emplace({section, names_[k]}, 0);
      // Siblings already have their TextsConflict or AddedBoth event, which names them as kept, so
      // only other renamed rows get a NameTaken event.
      if (out.siblingOf < 0) {
        MergeEvent ev{MergeEvent::Kind::NameTaken, {}, base, {}, names_[k]};
        events_.push_back({ev, static_cast<int32_t>(k), -1, -1});
      }
    }
  }

  MergeResult Build() {
    MergeResult result;
    PlainBase& base = result.base;
    base.header = ours_.header;
    base.sections = sections_;
    base.subsections.reserve(outs_.size());
    for (size_t k = 0; k < outs_.size(); ++k) {
      const Out& out = outs_[k];
      base.subsections.push_back({place_[out.section], names_[k], out.description, out.example});
    }
    // The header keeps ours' fields except the counts set here.
    base.header.recordCount = static_cast<int32_t>(base.subsections.size());
    // Sections ever added: ours' count and the sections ours did not have.
    std::unordered_set<std::string_view> oursNames(ours_.sections.begin(), ours_.sections.end());
    int32_t fromTheirs = 0;
    for (const std::string_view name : sections_) fromTheirs += oursNames.count(name) ? 0 : 1;
    // Takes the larger of two values: ours' header count plus the merged sections ours lacked, and
    // the merged section count. Example: ours' header says 7, two merged sections are theirs only,
    // and 6 sections remain, giving max(9, 6) = 9.
    base.header.sectionCount =
        std::max(ours_.header.sectionCount + fromTheirs, static_cast<int32_t>(sections_.size()));
    // The result views bytes owned by all three inputs and by the merger's own store, so it keeps
    // every owner alive after the inputs are gone.
    for (const PlainBase* from : {&o_, &ours_, &theirs_})
      base.owners.insert(base.owners.end(), from->owners.begin(), from->owners.end());
    base.owners.push_back(own_);

    // Sections first, then subsections in the order of the merged table.
    std::stable_sort(events_.begin(), events_.end(), [](const auto& x, const auto& y) {
      // Orders section events (out < 0) before subsection events, then by output row; the stable
      // sort keeps creation order among equals.
      return (x.out >= 0) < (y.out >= 0) || (x.out >= 0 && y.out >= 0 && x.out < y.out);
    });
    for (PendingEvent& p : events_) {
      MergeEvent& ev = p.event;
      if (p.out < 0) {
        if (place_[p.sectionId] < 0) continue;
        ev.section = finalName_[p.sectionId];
      } else {
        ev.section = sections_[place_[outs_[p.out].section]];
        // A NameTaken event already carries the name that was wanted; every other event takes the
        // row's final name.
        if (ev.kind != MergeEvent::Kind::NameTaken) ev.name = names_[p.out];
        if (p.sibling >= 0) ev.kept = names_[p.sibling];
      }
      result.events.push_back(ev);
    }
    return result;
  }

  const PlainBase& o_;
  const PlainBase& ours_;
  const PlainBase& theirs_;
  Identities ids_;
  AncestorIndex index_;
  Side a_;
  Side b_;
  std::vector<Decision> decided_;
  std::vector<int32_t> twinOfOurs_;
  std::vector<int32_t> twinOfTheirs_;
  std::vector<Out> outs_;
  std::vector<PendingEvent> events_;
  std::vector<std::string_view> finalName_;
  std::vector<int32_t> place_;  // per identity: the merged section, -1 none
  std::vector<std::string_view> sections_;
  std::vector<std::string_view> names_;
  std::shared_ptr<TextStore> own_ = std::make_shared<TextStore>();
};

std::string Quoted(std::string_view base) {
  // Turns a base-text name into UTF-8 wrapped in guillemets, for the Russian messages.
  return "«" + Utf8Of(base) + "»";
}

std::string Where(const MergeEvent& e) {
  return Quoted(e.section) + " › " + Quoted(e.name);
}

}  // namespace

int32_t PlainBase::AddSection(std::string_view name) {
  // Returns the new section's index; the name is copied into the base's own store.
  sections.push_back(Keep(std::string(name)));
  return static_cast<int32_t>(sections.size()) - 1;
}

void PlainBase::Add(int32_t section, std::string_view name, std::string_view description,
                    std::string_view example) {
  subsections.push_back({section, Keep(std::string(name)), Keep(std::string(description)),
                         Keep(std::string(example))});
}

// Creates the base's store on first use and lists it among the owners, so copies of the base keep
// the returned views valid.
std::string_view PlainBase::Keep(std::string text) {
  if (!own_) {
    own_ = std::make_shared<TextStore>();
    owners.push_back(own_);
  }
  return own_->Keep(std::move(text));
}

bool PlainBase::SameContent(const PlainBase& other) const {
  // Bytes compare directly only when neither base is scrambled, or when both are scrambled under
  // one key. Any other mix is compared after unscrambling both.
  if (scrambled || other.scrambled) {
    // Scrambled bytes compare as texts only under one key.
    if (scrambled != other.scrambled || !SameKey(*this, other))
      return Unscrambled(*this).SameContent(Unscrambled(other));
  }
  return sections == other.sections && subsections == other.subsections;
}

void RequireMergeable(const PlainBase& base, const std::string& label) {
  // Duplicate section names would collapse into one identity in Identities. Out-of-range section
  // numbers would index past the section list. Both throw MergeError, with 1-based numbers in the
  // message.
  std::unordered_map<std::string_view, size_t> seen;
  for (size_t i = 0; i < base.sections.size(); ++i) {
    const auto [it, added] = seen.emplace(base.sections[i], i);
    if (!added)
      throw MergeError(label + ": разделы " + std::to_string(it->second + 1) + " и " +
                       std::to_string(i + 1) + " называются одинаково, " +
                       Quoted(base.sections[i]) + "; слияние не различило бы их");
  }
  for (size_t i = 0; i < base.subsections.size(); ++i) {
    const int32_t s = base.subsections[i].section;
    if (s < 0 || static_cast<size_t>(s) >= base.sections.size())
      throw MergeError(label + ": подраздел " + std::to_string(i + 1) + " относится к разделу " +
                       std::to_string(s + 1) + ", которого нет в списке разделов");
  }
}

namespace {

// The catalog's base with names unscrambled and, when `texts`, descriptions
// and examples too; else those stay views of the snapshot's scrambled bytes.
// Everything unscrambled goes into one block, with the key stream that the
// catalog's own Unscramble gives for zero bytes: a hundred thousand records
// are then one allocation, not three hundred thousand.
PlainBase ReadBase(const Catalog& catalog, bool texts) {
  // Section names arrive as UTF-16 and are stored as base text.
  PlainBase base;
  base.header = catalog.Header();
  base.scrambled = !texts;
  for (const PlainText& name : catalog.Sections())
    base.sections.push_back(base.Keep(ToBaseText(name)));
  const std::shared_ptr<const Snapshot> snap = catalog.Snap();
  // Holding the snapshot keeps the scrambled views valid in stored mode, and keeps the base fixed
  // however the catalog changes afterwards.
  base.owners.push_back(snap);
  const int32_t count = snap->RecordCount();
  size_t total = 0;
  size_t longest = 0;
  // A first pass finds the total length of the texts to unscramble and the longest one, so a
  // single block and a single key stream suffice.
  for (int32_t slot = 1; slot <= count; ++slot) {
    const SubsectionRecord& r = snap->Record(slot);
    for (const StoredText* t : {&r.name, &r.description, &r.example}) {
      if (!texts && t != &r.name) continue;
      total += t->size();
      longest = std::max(longest, t->size());
    }
  }
  const BaseText stream = catalog.Unscramble(std::string(longest, '\0'));
  const std::shared_ptr<char[]> block(new char[std::max<size_t>(total, 1)]);
  base.owners.push_back(block);
  char* at = block.get();
  auto plain = [&](const StoredText& stored) {
    const size_t n = stored.size();
    const char* in = stored.data();
    const char* key = stream.data();
    char* out = at;
    // Every text is XORed from the start of the stream, just as unscrambling it alone would do.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(in[i] ^ key[i]);
    at += n;
    return std::string_view(out, n);
  };
  base.subsections.reserve(static_cast<size_t>(std::max(count, 0)));
  // Record slots run from 1 and stored section numbers are 1-based; the plain form uses 0-based
  // sections.
  for (int32_t slot = 1; slot <= count; ++slot) {
    const SubsectionRecord& r = snap->Record(slot);
    if (texts)
      base.subsections.push_back(
          {r.section - 1, plain(r.name), plain(r.description), plain(r.example)});
    else
      base.subsections.push_back({r.section - 1, plain(r.name), r.description, r.example});
  }
  // The file's display name labels any refusal.
  RequireMergeable(base, catalog.File().DisplayName());
  return base;
}

}  // namespace

PlainBase ReadPlainBase(const Catalog& catalog) {
  return ReadBase(catalog, true);
}

PlainBase ReadStoredBase(const Catalog& catalog) {
  return ReadBase(catalog, false);
}

// Names and sections are shared as they are, being unscrambled already. Only descriptions and
// examples are unscrambled, with CryptText under the base's own header; the owners are copied so
// the shared views stay valid.
PlainBase Unscrambled(const PlainBase& base) {
  PlainBase plain;
  plain.header = base.header;
  plain.sections = base.sections;
  plain.owners = base.owners;
  if (!base.scrambled) {
    plain.subsections = base.subsections;
    return plain;
  }
  plain.subsections.reserve(base.subsections.size());
  for (const PlainSubsection& s : base.subsections)
    plain.subsections.push_back({s.section, s.name,
                                 plain.Keep(CryptText(s.description, base.header)),
                                 plain.Keep(CryptText(s.example, base.header))});
  return plain;
}

void SaveMergedBase(const std::string& path, const PlainBase& base) {
  // Slot 0 of the table stays empty, because records start at slot 1.
  BaseStore store;
  store.header = base.header;
  store.header.recordCount = static_cast<int32_t>(base.subsections.size());
  const BaseHeader& hat = store.header;
  store.table.resize(base.subsections.size() + 1);
  std::vector<int32_t> counts(base.sections.size(), 0);
  for (size_t i = 0; i < base.subsections.size(); ++i) {
    const PlainSubsection& s = base.subsections[i];
    SubsectionRecord& r = store.table[i + 1];
    r.section = s.section + 1;
    // Positions restart at 1 in each section and follow table order. Example: rows in sections 0,
    // 1, 0 get positions 1, 1, 2.
    r.position = ++counts[static_cast<size_t>(s.section)];
    r.name = CryptText(s.name, hat);
    // A scrambled merged base comes only from the one-key path of MergeBases, where its header is
    // ours'.
    if (base.scrambled) {
      // The base's texts are already scrambled with the key of its header.
      r.description = s.description;
      r.example = s.example;
    } else {
      r.description = CryptText(s.description, hat);
      r.example = CryptText(s.example, hat);
    }
  }
  // The section list is stored as CR LF-terminated lines, scrambled like the texts.
  std::string list;
  for (const std::string_view name : base.sections) {
    list += name;
    list += "\r\n";
  }
  SaveBase(path, CryptText(list, hat), store.table, store.header, -1, -1);
}

MergeResult MergeBases(const PlainBase* ancestor, const PlainBase& ours, const PlainBase& theirs) {
  // With no ancestor the merge uses an empty base, so every section and subsection counts as added
  // on the side that has it.
  const PlainBase none;
  const PlainBase& o = ancestor ? *ancestor : none;
  const bool anyScrambled = o.scrambled || ours.scrambled || theirs.scrambled;
  if (!anyScrambled) return Merger(o, ours, theirs).Run();
  // One key on every side: scrambled bytes compare and hash as the texts do,
  // and the merged texts are already scrambled with ours' key.
  const bool oneKey = ours.scrambled && theirs.scrambled && SameKey(ours, theirs) &&
                      (!ancestor || (o.scrambled && SameKey(o, ours)));
  if (oneKey) {
    MergeResult result = Merger(o, ours, theirs).Run();
    result.base.scrambled = true;
    return result;
  }
  // Keys differ, or only some sides are scrambled: all three are unscrambled and merged as plain
  // text. The result base is then not scrambled, and it keeps the unscrambled copies' stores
  // through their owners.
  const PlainBase plainO = Unscrambled(o);
  const PlainBase plainOurs = Unscrambled(ours);
  const PlainBase plainTheirs = Unscrambled(theirs);
  MergeResult result = Merger(plainO, plainOurs, plainTheirs).Run();
  return result;
}

std::string DescribeEvent(const MergeEvent& e) {
  using Kind = MergeEvent::Kind;
  const char* oursSide = "в нашей версии";
  const char* theirsSide = "в их версии";
  // Each kind becomes one Russian sentence naming the section and subsection; a kind not handled
  // yields an empty string.
  switch (e.kind) {
    case Kind::TextsConflict: {
      const char* what = e.description && e.example ? "описание и пример изменены"
                         : e.description            ? "описание изменено"
                                                    : "пример изменён";
      return Where(e) + ": " + what +
             " в обеих версиях по-разному; наша версия на месте, их сохранена как " +
             Quoted(e.kept);
    }
    case Kind::AddedBoth:
      return Where(e) +
             ": добавлен в обеих версиях с разными текстами; наш на месте, их сохранён как " +
             Quoted(e.kept);
    case Kind::DeletedChanged:
      return Where(e) + ": удалён " + (e.byOurs ? oursSide : theirsSide) + ", но изменён " +
             (e.byOurs ? theirsSide : oursSide) + "; оставлен изменённый";
    case Kind::RenamedBoth:
      return Where(e) + ": переименован в обеих версиях по-разному; оставлено наше название, " +
             "в их версии он назывался " + Quoted(e.other);
    case Kind::NameTaken:
      return Where(e) + ": название уже занято в разделе; подраздел из их версии сохранён как " +
             Quoted(e.kept);
    case Kind::SectionRenamed:
      return "раздел " + Quoted(e.section) +
             ": переименован в обеих версиях по-разному; оставлено наше название, в их версии " +
             "он назывался " + Quoted(e.other);
    case Kind::SectionKept:
      return "раздел " + Quoted(e.section) + ": удалён " + (e.byOurs ? oursSide : theirsSide) +
             ", но " + (e.byOurs ? theirsSide : oursSide) +
             " в нём есть новые или изменённые подразделы; раздел оставлен";
  }
  return {};
}

BaseChanges CompareBases(const PlainBase& before, const PlainBase& after) {
  // `before` plays the ancestor in the same analysis the merge uses, so renames and moves are
  // found the same way.
  Identities ids(before);
  const AncestorIndex index(before);
  const Side side = Analyse(before, index, ids, after);
  BaseChanges changes;
  for (size_t s = 0; s < before.sections.size(); ++s) {
    const int32_t j = side.sectionOf[s];
    if (j < 0)
      changes.sectionsRemoved.push_back({before.sections[s], {}});
    else if (after.sections[j] != before.sections[s])
      changes.sectionsRenamed.push_back({before.sections[s], after.sections[j]});
  }
  // Identities at or above AncestorCount were handed out by Identities::New, so those sections
  // count as added; renamed sections keep their ancestor identity and do not appear here.
  for (size_t j = 0; j < after.sections.size(); ++j)
    if (side.sectionId[j] >= ids.AncestorCount())
      changes.sectionsAdded.push_back({after.sections[j], {}});
  for (size_t e = 0; e < before.subsections.size(); ++e) {
    const PlainSubsection& was = before.subsections[e];
    const std::string_view section = before.sections[was.section];
    const int32_t i = side.match[e];
    if (i < 0) {
      changes.removed.push_back({section, was.name, {}, {}});
      continue;
    }
    const PlainSubsection& is = after.subsections[i];
    const std::string_view now = after.sections[is.section];
    // Compares by identity, so a subsection whose section was only renamed is not listed as
    // renamed; one moved to another section is.
    if (side.sectionId[is.section] != was.section || is.name != was.name)
      changes.renamed.push_back({section, was.name, now, is.name});
    // Each text is reported separately; the boolean marks the example.
    if (is.description != was.description)
      changes.texts.push_back({now, is.name, false, was.description, is.description});
    if (is.example != was.example)
      changes.texts.push_back({now, is.name, true, was.example, is.example});
  }
  // Side subsections with no origin matched no ancestor subsection by place or by texts.
  for (size_t i = 0; i < after.subsections.size(); ++i)
    if (side.origin[i] < 0)
      changes.added.push_back(
          {after.sections[after.subsections[i].section], after.subsections[i].name, {}, {}});
  return changes;
}

std::string Utf8Of(std::string_view base) {
  return text::ToUtf8(FromBaseText(base));
}

}  // namespace solvir

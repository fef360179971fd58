// Random histories: from a random ancestor, two computers make random edits
// the window allows (and a copy of a subsection elsewhere, as a person moves
// one); the merge must keep every text either side wrote, give a base the
// window can show, and change nothing when merged with itself. Seeded: a
// failure names the seed that repeats it.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/merge.h"
#include "tests/merge/merge_plain.h"

namespace solvir::testing {
namespace {

struct Model {
  struct Sub {
    int section;
    std::string name, description, example;
  };
  std::vector<std::string> sections;
  std::vector<Sub> subs;

  PlainBase Plain() const {
    PlainBase base;
    NewBaseHeader(base.header, 45500);
    for (const std::string& s : sections) base.AddSection(s);
    for (const Sub& s : subs) base.Add(s.section, s.name, s.description, s.example);
    base.header.sectionCount = static_cast<int32_t>(sections.size());
    base.header.recordCount = static_cast<int32_t>(subs.size());
    return base;
  }
};

class History {
 public:
  explicit History(uint64_t seed) : rng_(seed) {}

  size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }

  // Short texts repeat, so that renames are guessed among look-alikes; a
  // fresh text is one no other subsection holds.
  std::string Text() {
    static const char* const common[] = {"", "", "a", "b\r\nc", "\xF2\xE5\xEA\xF1\xF2", "a\r\n"};
    if (Pick(3) == 0) return "t" + std::to_string(++fresh_) + "\r\nstring";
    return common[Pick(std::size(common))];
  }

  std::string FreeSection(const Model& m) {
    for (;;) {
      std::string name = "S" + std::to_string(Pick(12));
      if (std::find(m.sections.begin(), m.sections.end(), name) == m.sections.end()) return name;
    }
  }
  std::string FreeName(const Model& m, int section) {
    // Few names, so that both sides often pick one; more when they run out.
    for (size_t range = 6;; range += 2) {
      std::string name = (Pick(2) ? "n" : "\xE8\xEC\xFF") + std::to_string(Pick(range));
      bool taken = false;
      for (const Model::Sub& s : m.subs) taken = taken || (s.section == section && s.name == name);
      if (!taken) return name;
    }
  }

  Model Ancestor() {
    Model m;
    for (size_t n = 1 + Pick(5); n > 0; --n) m.sections.push_back(FreeSection(m));
    for (size_t n = Pick(20); n > 0; --n) {
      const int s = static_cast<int>(Pick(m.sections.size()));
      m.subs.push_back({s, FreeName(m, s), Text(), Text()});
    }
    return m;
  }

  void Edit(Model& m) {
    const size_t op = Pick(10);
    if (op == 0 || m.sections.empty()) {
      m.sections.push_back(FreeSection(m));
    } else if (op == 1) {
      m.sections[Pick(m.sections.size())] = FreeSection(m);
    } else if (op == 2 && Pick(3) == 0) {
      const int s = static_cast<int>(Pick(m.sections.size()));
      m.sections.erase(m.sections.begin() + s);
      std::erase_if(m.subs, [&](const Model::Sub& x) { return x.section == s; });
      for (Model::Sub& x : m.subs)
        if (x.section > s) --x.section;
    } else if (op == 3 || op == 8 || m.subs.empty()) {
      const int s = static_cast<int>(Pick(m.sections.size()));
      m.subs.push_back({s, FreeName(m, s), Text(), Text()});
    } else {
      const size_t i = Pick(m.subs.size());
      Model::Sub& x = m.subs[i];
      if (op == 4) {
        x.name = FreeName(m, x.section);
      } else if (op == 5) {
        m.subs.erase(m.subs.begin() + static_cast<ptrdiff_t>(i));
      } else if (op == 6) {
        Model::Sub moved = x;
        m.subs.erase(m.subs.begin() + static_cast<ptrdiff_t>(i));
        moved.section = static_cast<int>(Pick(m.sections.size()));
        moved.name = FreeName(m, moved.section);
        m.subs.push_back(moved);
      } else {
        (Pick(2) ? x.description : x.example) = Text();
      }
    }
  }

  Model Side(const Model& ancestor) {
    Model m = ancestor;
    for (size_t n = Pick(8); n > 0; --n) Edit(m);
    return m;
  }

 private:
  std::mt19937_64 rng_;
  int fresh_ = 0;
};

std::string RenderSorted(const PlainBase& base) {
  PlainBase sorted = base;
  std::vector<int32_t> order(base.sections.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return base.sections[a] < base.sections[b]; });
  std::vector<int32_t> place(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    sorted.sections[i] = base.sections[order[i]];
    place[order[i]] = static_cast<int32_t>(i);
  }
  for (PlainSubsection& s : sorted.subsections) s.section = place[s.section];
  return Render(sorted);
}

std::set<std::string_view> TextsOf(const PlainBase& base) {
  std::set<std::string_view> texts;
  for (const PlainSubsection& s : base.subsections) texts.insert({s.description, s.example});
  return texts;
}

// The merged base can be shown by the window: sections have different names,
// and so have the subsections of a section.
void ExpectNamesApart(const PlainBase& base) {
  EXPECT_NO_THROW(RequireMergeable(base, "merged"));
  std::set<std::pair<int32_t, std::string_view>> names;
  for (const PlainSubsection& s : base.subsections)
    EXPECT_TRUE(names.insert({s.section, s.name}).second) << Utf8Of(s.name);
}

TEST(RandomMergeTest, KeepsEveryWrittenTextAndIsStableUnderItself) {
  std::set<MergeEvent::Kind> seen;  // the histories must reach the hard cases
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    History history(seed);
    const Model o = history.Ancestor();
    const PlainBase ancestor = o.Plain();
    const PlainBase ours = history.Side(o).Plain();
    const PlainBase theirs = history.Side(o).Plain();

    const MergeResult merged = MergeBases(&ancestor, ours, theirs);
    for (const MergeEvent& e : merged.events) seen.insert(e.kind);
    ExpectNamesApart(merged.base);
    const std::set<std::string_view> before = TextsOf(ancestor);
    const std::set<std::string_view> after = TextsOf(merged.base);
    for (const PlainBase* side : {&ours, &theirs})
      for (const std::string_view text : TextsOf(*side))
        if (!before.count(text)) {
          EXPECT_TRUE(after.count(text)) << Utf8Of(text);
        }

    for (const PlainBase* base : {&ancestor, &merged.base}) {
      const MergeResult again = MergeBases(base, *base, *base);
      EXPECT_TRUE(again.base.SameContent(*base)) << Render(*base) << "\n" << Render(again.base);
      EXPECT_TRUE(again.events.empty());
    }
    const MergeResult unrelated = MergeBases(nullptr, merged.base, merged.base);
    EXPECT_TRUE(unrelated.base.SameContent(merged.base));

    // A side alone: the merge is that side, up to the order of sections (a
    // section renamed where nothing shows it was is a new one, at the end).
    const MergeResult oursOnly = MergeBases(&ancestor, ours, ancestor);
    EXPECT_EQ(RenderSorted(oursOnly.base), RenderSorted(ours));
    EXPECT_TRUE(oursOnly.events.empty());
    const MergeResult theirsOnly = MergeBases(&ancestor, ancestor, theirs);
    EXPECT_EQ(RenderSorted(theirsOnly.base), RenderSorted(theirs));
    EXPECT_TRUE(theirsOnly.events.empty());
    if (HasFailure()) break;
  }
  for (const auto kind : {MergeEvent::Kind::TextsConflict, MergeEvent::Kind::AddedBoth,
                          MergeEvent::Kind::DeletedChanged, MergeEvent::Kind::NameTaken})
    EXPECT_TRUE(seen.count(kind)) << static_cast<int>(kind);
}

// Two bases with no history in common: everything of both is kept.
TEST(RandomMergeTest, UnrelatedBasesMergeToTheirUnion) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    History history(seed);
    const PlainBase ours = history.Ancestor().Plain();
    const PlainBase theirs = history.Ancestor().Plain();
    const MergeResult merged = MergeBases(nullptr, ours, theirs);
    ExpectNamesApart(merged.base);
    // Every subsection of either side is there, in its section, with its texts.
    using Held = std::tuple<std::string_view, std::string_view, std::string_view>;
    auto held = [](const PlainBase& base) {
      std::set<Held> out;
      for (const PlainSubsection& s : base.subsections)
        out.insert({base.sections[s.section], s.description, s.example});
      return out;
    };
    const std::set<Held> after = held(merged.base);
    for (const PlainBase* side : {&ours, &theirs}) {
      for (const Held& h : held(*side)) EXPECT_TRUE(after.count(h)) << Utf8Of(std::get<0>(h));
      for (const std::string_view section : side->sections)
        EXPECT_NE(std::find(merged.base.sections.begin(), merged.base.sections.end(), section),
                  merged.base.sections.end());
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace solvir::testing

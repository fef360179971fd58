// The three-way merge of bases on small plain bases: one table of what two
// computers can do to one base, each with the merged base and what the report
// must say; then the merged base written to a file and read back.
#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/merge.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "tests/merge/merge_plain.h"
#include "tests/store/store_fixture.h"

namespace solvir::testing {
namespace {

// The base both computers started from.
const Sketch Ancestor{{u"Linux", u"Git"},
                      {
                          {u"Linux", u"ls", u"список", u"ls -l"},
                          {u"Linux", u"cp", u"копия", u"cp a b"},
                          {u"Git", u"commit", u"фиксация", u"git commit"},
                          {u"Git", u"push", u"отправка", u"git push"},
                      }};

// The ancestor with `change` applied to its rows: a row of the same section
// and name is replaced (removed when `remove`), any other appended.
Sketch With(std::vector<Row> change, std::vector<std::u16string_view> remove = {},
            std::vector<std::u16string_view> sections = {u"Linux", u"Git"}) {
  // The section list is taken as given rather than from the ancestor, so a case can drop or add
  // sections; `change` is a copy, so marking its rows used leaves the caller's list alone.
  Sketch out{std::move(sections), {}};
  for (const Row& r : Ancestor.rows) {
    // Removal matches by name only, in any section.
    bool gone = std::find(remove.begin(), remove.end(), r.name) != remove.end();
    for (Row& c : change)
      if (c.section == r.section && c.name == r.name && !c.section.empty()) {
        out.rows.push_back(c);
        // Clearing the section marks the change used, so it matches no later row and is not
        // appended again below.
        c.section = {};  // used
        gone = true;
      }
    if (!gone) out.rows.push_back(r);
  }
  // Changes that matched nothing are new rows, appended after the ancestor's rows in the order
  // given; for example With({{Linux, mv}}, {push}) yields ls, cp, commit, mv.
  for (const Row& c : change)
    if (!c.section.empty()) out.rows.push_back(c);
  return out;
}

// The ancestor with its first section renamed.
Sketch Renamed(std::u16string_view name) {
  // Only the first listed section is renamed, and only rows whose section is literally Linux
  // follow it, which fits Ancestor, where Linux comes first.
  Sketch out = Ancestor;
  out.sections[0] = name;
  for (Row& r : out.rows)
    if (r.section == u"Linux") r.section = name;
  return out;
}

// Ancestor as Render prints it: cp comes before ls because subsections are sorted.
const std::string Unchanged =
    "Linux[cp=копия/cp a b, ls=список/ls -l] Git[commit=фиксация/git commit, push=отправка/git "
    "push]";

// One merge scenario: a null ancestor means no common history and reaches MergeBases as a null
// pointer; merged and events are the expected Render outputs, with events in report order.
struct Case {
  const char* what;
  std::optional<Sketch> ancestor;
  Sketch ours;
  Sketch theirs;
  std::string merged;
  std::vector<std::string> events;
};

TEST(MergeTest, TwoComputersChangeOneBase) {
  // Expected outputs read field by field: when ours changed only the description and theirs only
  // the example, the merged ls takes both; when the same field changed both ways, ours keeps the
  // name and theirs is added as "ls (конфликт)", or as "ls (конфликт 2)" when that name is taken,
  // while a field only theirs changed, like the example ls -l1, still reaches ours' row. Names the
  // code page cannot hold come out with '?', so Git😀, Git? and Git🙂 meet as one section.
  const Case cases[] = {
      {"nothing changed", Ancestor, Ancestor, Ancestor, Unchanged, {}},
      {"disjoint edits",
       Ancestor,
       With({{u"Linux", u"ls", u"список файлов", u"ls -l"}, {u"Linux", u"mv", u"перенос", u""}},
            {u"push"}),
       With({{u"Git", u"commit", u"фиксация", u"git commit -a"}, {u"Git", u"log", u"", u"git log"}},
            {u"cp"}),
       "Linux[ls=список файлов/ls -l, mv=перенос/] Git[commit=фиксация/git commit -a, log=/git "
       "log]",
       {}},
      {"the same change on both sides",
       Ancestor,
       With({{u"Linux", u"ls", u"список файлов", u"ls -l"}}),
       With({{u"Linux", u"ls", u"список файлов", u"ls -l"}}),
       "Linux[cp=копия/cp a b, ls=список файлов/ls -l] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {}},
      {"the description changed on one side, the example on the other",
       Ancestor,
       With({{u"Linux", u"ls", u"список файлов", u"ls -l"}}),
       With({{u"Linux", u"ls", u"список", u"ls -la"}}),
       "Linux[cp=копия/cp a b, ls=список файлов/ls -la] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {}},
      {"the same text changed both ways: theirs kept beside ours",
       Ancestor,
       With({{u"Linux", u"ls", u"наш список", u"ls -l"}}),
       With({{u"Linux", u"ls", u"их список", u"ls -l1"}}),
       "Linux[cp=копия/cp a b, ls (конфликт)=их список/ls -l1, ls=наш список/ls -l1] "
       "Git[commit=фиксация/git commit, push=отправка/git push]",
       {"conflict Linux›ls → ls (конфликт)"}},
      {"the conflict's name is taken: numbered",
       Ancestor,
       With({{u"Linux", u"ls", u"наш", u"ls -l"}, {u"Linux", u"ls (конфликт)", u"старый", u""}}),
       With({{u"Linux", u"ls", u"их", u"ls -l"}}),
       "Linux[cp=копия/cp a b, ls (конфликт 2)=их/ls -l, ls (конфликт)=старый/, ls=наш/ls -l] "
       "Git[commit=фиксация/git commit, push=отправка/git push]",
       {"conflict Linux›ls → ls (конфликт 2)"}},
      {"deleted here, changed there: kept as changed",
       Ancestor,
       With({}, {u"cp"}),
       With({{u"Linux", u"cp", u"копирование", u"cp a b"}}),
       "Linux[cp=копирование/cp a b, ls=список/ls -l] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {"deleted/changed Linux›cp (ours deleted)"}},
      {"changed here, deleted there: kept as changed",
       Ancestor,
       With({{u"Linux", u"cp", u"копирование", u"cp a b"}}),
       With({}, {u"cp"}),
       "Linux[cp=копирование/cp a b, ls=список/ls -l] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {"deleted/changed Linux›cp (theirs deleted)"}},
      {"deleted on both sides",
       Ancestor,
       With({}, {u"cp"}),
       With({}, {u"cp"}),
       "Linux[ls=список/ls -l] Git[commit=фиксация/git commit, push=отправка/git push]",
       {}},
      {"renamed here, changed there: the renamed one gets the change",
       Ancestor,
       With({{u"Linux", u"cp — копия", u"копия", u"cp a b"}}, {u"cp"}),
       With({{u"Linux", u"cp", u"копия", u"cp -r a b"}}),
       "Linux[cp — копия=копия/cp -r a b, ls=список/ls -l] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {}},
      {"moved to another section there, changed here",
       Ancestor,
       With({{u"Linux", u"cp", u"копирование", u"cp a b"}}),
       With({{u"Git", u"cp", u"копия", u"cp a b"}}, {u"cp"}),
       "Linux[ls=список/ls -l] Git[commit=фиксация/git commit, cp=копирование/cp a b, "
       "push=отправка/git push]",
       {}},
      {"renamed both ways: ours kept, theirs reported",
       Ancestor,
       With({{u"Linux", u"копия", u"копия", u"cp a b"}}, {u"cp"}),
       With({{u"Linux", u"copy", u"копия", u"cp a b"}}, {u"cp"}),
       "Linux[ls=список/ls -l, копия=копия/cp a b] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {"renamed both Linux›копия ≠ copy"}},
      {"section renamed here, subsection added to it there",
       Ancestor,
       Sketch{{u"Команды", u"Git"},
              {{u"Команды", u"ls", u"список", u"ls -l"},
               {u"Команды", u"cp", u"копия", u"cp a b"},
               {u"Git", u"commit", u"фиксация", u"git commit"},
               {u"Git", u"push", u"отправка", u"git push"}}},
       With({{u"Linux", u"rm", u"удаление", u"rm x"}}),
       "Команды[cp=копия/cp a b, ls=список/ls -l, rm=удаление/rm x] "
       "Git[commit=фиксация/git commit, push=отправка/git push]",
       {}},
      {"section renamed both ways",
       Ancestor,
       Renamed(u"Команды"),
       Renamed(u"Оболочка"),
       "Команды[cp=копия/cp a b, ls=список/ls -l] Git[commit=фиксация/git commit, "
       "push=отправка/git push]",
       {"section renamed Команды ≠ Оболочка"}},
      {"section deleted here, a subsection of it changed there",
       Ancestor,
       Sketch{{u"Linux"},
              {{u"Linux", u"ls", u"список", u"ls -l"}, {u"Linux", u"cp", u"копия", u"cp a b"}}},
       With({{u"Git", u"push", u"отправка", u"git push -u"}}),
       "Linux[cp=копия/cp a b, ls=список/ls -l] Git[push=отправка/git push -u]",
       {"section kept Git (ours deleted)", "deleted/changed Git›push (ours deleted)"}},
      {"added on both sides with the same texts",
       Ancestor,
       With({{u"Git", u"log", u"история", u"git log"}}),
       With({{u"Git", u"log", u"история", u"git log"}}),
       "Linux[cp=копия/cp a b, ls=список/ls -l] Git[commit=фиксация/git commit, "
       "log=история/git log, push=отправка/git push]",
       {}},
      {"added on both sides with different texts",
       Ancestor,
       With({{u"Git", u"log", u"история", u"git log"}}),
       With({{u"Git", u"log", u"журнал", u"git log --oneline"}}),
       "Linux[cp=копия/cp a b, ls=список/ls -l] Git[commit=фиксация/git commit, log "
       "(конфликт)=журнал/git log --oneline, log=история/git log, push=отправка/git push]",
       {"added both Git›log → log (конфликт)"}},
      {"the same new section on both sides is one section; new sections go to the end",
       Ancestor,
       With({{u"Сеть", u"ping", u"проверка", u"ping x"}}),
       Sketch{{u"Linux", u"Git", u"Правка", u"Сеть"},
              {{u"Linux", u"ls", u"список", u"ls -l"},
               {u"Linux", u"cp", u"копия", u"cp a b"},
               {u"Git", u"commit", u"фиксация", u"git commit"},
               {u"Git", u"push", u"отправка", u"git push"},
               {u"Сеть", u"ip", u"адреса", u"ip a"}}},
       Unchanged + " Сеть[ip=адреса/ip a, ping=проверка/ping x] Правка[]",
       {}},
      {"a name theirs gave is taken here",
       Ancestor,
       With({{u"Linux", u"копия", u"новая", u""}}),
       With({{u"Linux", u"копия", u"копия", u"cp a b"}}, {u"cp"}),
       "Linux[ls=список/ls -l, копия (конфликт)=копия/cp a b, копия=новая/] "
       "Git[commit=фиксация/git commit, push=отправка/git push]",
       {"name taken Linux›копия → копия (конфликт)"}},
      {"a subsection with no texts is not taken for a renamed one",
       Sketch{{u"A"}, {{u"A", u"x", u"", u""}}},
       Sketch{{u"A"}, {{u"A", u"y", u"", u""}}},
       Sketch{{u"A"}, {{u"A", u"x", u"описание", u""}}},
       "A[x=описание/, y=/]",
       {"deleted/changed A›x (ours deleted)"}},
      {"no common history: the union",
       std::nullopt,
       Sketch{{u"Linux"},
              {{u"Linux", u"ls", u"список", u"ls -l"}, {u"Linux", u"cp", u"копия", u"cp a b"}}},
       Sketch{{u"Git", u"Linux"},
              {{u"Git", u"push", u"отправка", u"git push"},
               {u"Linux", u"ls", u"список", u"ls -l"},
               {u"Linux", u"cp", u"копирование", u"cp a b"}}},
       "Linux[cp (конфликт)=копирование/cp a b, cp=копия/cp a b, ls=список/ls -l] "
       "Git[push=отправка/git push]",
       {"added both Linux›cp → cp (конфликт)"}},
      {"names the code page cannot hold are one name with '?'",
       Sketch{{u"Git😀"}, {{u"Git😀", u"ветка 🌿", u"branch", u""}}},
       Sketch{{u"Git?"}, {{u"Git?", u"ветка ?", u"branch -a", u""}}},
       Sketch{{u"Git🙂"}, {{u"Git🙂", u"ветка 🍀", u"branch", u"git branch"}}},
       "Git?[ветка ?=branch -a/git branch]",
       {}},
      {"names the code page cannot hold, in a conflict",
       Sketch{{u"Git😀"}, {{u"Git😀", u"ветка 🌿", u"branch", u""}}},
       Sketch{{u"Git?"}, {{u"Git?", u"ветка ?", u"branch -a", u""}}},
       Sketch{{u"Git🙂"}, {{u"Git🙂", u"ветка 🍀", u"branch -r", u""}}},
       "Git?[ветка ? (конфликт)=branch -r/, ветка ?=branch -a/]",
       {"conflict Git?›ветка ? → ветка ? (конфликт)"}},
  };
  // Every case is rebuilt from its sketches, merged, and checked four ways: the rendered base, the
  // rendered events in order, that the merged base passes RequireMergeable, and that every event
  // has a non-empty description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PlainBase> ancestor =
        c.ancestor ? std::optional<PlainBase>(Make(*c.ancestor)) : std::nullopt;
    const PlainBase ours = Make(c.ours);
    const PlainBase theirs = Make(c.theirs);
    // &*ancestor points into the optional declared above, which lives through the call.
    const MergeResult result = MergeBases(ancestor ? &*ancestor : nullptr, ours, theirs);
    EXPECT_EQ(Render(result.base), c.merged);
    EXPECT_EQ(Render(result.events), c.events);
    EXPECT_NO_THROW(RequireMergeable(result.base, "merged"));
    for (const MergeEvent& e : result.events) EXPECT_FALSE(DescribeEvent(e).empty());
  }
}

// Ours changes ls and deletes cp; theirs changes ls differently and changes cp, so the report
// holds a conflict on ls and then a deleted/changed on cp. Setting cp's description to empty and
// its example to "cp" still counts as a change.
TEST(MergeTest, ReportSaysWhatHappenedInRussian) {
  const PlainBase ancestor = Make(Ancestor);
  const MergeResult result =
      MergeBases(&ancestor, Make(With({{u"Linux", u"ls", u"наш", u"ls -l"}}, {u"cp"})),
                 Make(With({{u"Linux", u"ls", u"их", u"ls -l"}, {u"Linux", u"cp", u"", u"cp"}})));
  std::vector<std::string> lines;
  for (const MergeEvent& e : result.events) lines.push_back(DescribeEvent(e));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "«Linux» › «ls»: описание изменено в обеих версиях по-разному; наша "
                       "версия на месте, их сохранена как «ls (конфликт)»",
                       "«Linux» › «cp»: удалён в нашей версии, но изменён в их версии; оставлен "
                       "изменённый",
                   }));
}

TEST(MergeTest, CompareFindsRenamesMovesAndTextChanges) {
  const PlainBase before = Make(Ancestor);
  const PlainBase after = Make(Sketch{{u"Команды", u"Git", u"Сеть"},
                                      {{u"Команды", u"ls", u"список", u"ls -l"},
                                       {u"Git", u"cp", u"копия", u"cp a b"},
                                       {u"Git", u"commit", u"фиксация", u"git commit -a"},
                                       {u"Git", u"отправка", u"отправка", u"git push"},
                                       {u"Сеть", u"ping", u"", u""}}});
  const BaseChanges c = CompareBases(before, after);
  // One lambda prints both kinds of list: if constexpr with a requires test picks the section›name
  // form for items that have a section field and the bare name form for section items; the arrow
  // part appears only when newName is set.
  auto names = [](const auto& list) {
    std::string out;
    for (const auto& x : list) {
      if constexpr (requires { x.section; }) {
        out += Utf8Of(x.section) + "›" + Utf8Of(x.name);
        if (!x.newName.empty()) out += "→" + Utf8Of(x.newSection) + "›" + Utf8Of(x.newName);
      } else {
        out += Utf8Of(x.name);
        if (!x.newName.empty()) out += "→" + Utf8Of(x.newName);
      }
      out += ";";
    }
    return out;
  };
  // Linux renamed to Команды shows as a section rename only; ls, which kept its name under it, is
  // not also listed among the subsection renames.
  EXPECT_EQ(names(c.sectionsRenamed), "Linux→Команды;");
  EXPECT_EQ(names(c.sectionsAdded), "Сеть;");
  EXPECT_EQ(names(c.sectionsRemoved), "");
  // cp moved to Git and push renamed to отправка both kept their texts and are reported as
  // renames, the first with a new section, the second with a new name.
  EXPECT_EQ(names(c.renamed), "Linux›cp→Git›cp;Git›push→Git›отправка;");
  EXPECT_EQ(names(c.added), "Сеть›ping;");
  EXPECT_EQ(names(c.removed), "");
  // Only commit's example changed, so there is one text change, flagged as an example, carrying
  // the old and new example texts.
  ASSERT_EQ(c.texts.size(), 1u);
  EXPECT_TRUE(c.texts[0].example);
  EXPECT_EQ(Utf8Of(c.texts[0].name), "commit");
  EXPECT_EQ(Utf8Of(c.texts[0].before), "git commit");
  EXPECT_EQ(Utf8Of(c.texts[0].after), "git commit -a");
  EXPECT_TRUE(CompareBases(before, before).Empty());
}

class MergedFileTest : public StoreTest {};

// What the merged base looks like on disk: ours' key and title, positions
// 1..n per section in table order, texts byte for byte, CR LF and zero bytes
// included, and a file the reader accepts.
TEST_F(MergedFileTest, WrittenBaseReadsBackWithOursKeyAndRenumberedPositions) {
  PlainBase ours;
  NewBaseHeader(ours.header, kToday);
  // Three bytes copy "k2" with its terminating zero, which the EXPECT_STREQ checks below rely on.
  std::memcpy(ours.header.keyText, "k2", 3);
  std::memcpy(ours.header.baseTitle, "mine", 5);
  const int32_t a = ours.AddSection("A");
  const int32_t b = ours.AddSection("B");
  // b1 is added to B before a1 is added to A, so table order differs from section order; the
  // description is built with an explicit length because it holds a zero byte at which a plain
  // literal would end.
  ours.Add(b, "b1", std::string("x\0y", 3), "line 1\r\nline 2\r\n");
  ours.Add(a, "a1", "", "");
  PlainBase theirs;
  NewBaseHeader(theirs.header, kToday);
  theirs.AddSection("A");
  theirs.AddSection("B");
  // Theirs has the same a1 and b1 and adds b2, so the union has three records and the merge
  // reports nothing.
  theirs.Add(0, "a1", "", "");
  theirs.Add(1, "b1", std::string("x\0y", 3), "line 1\r\nline 2\r\n");
  theirs.Add(1, "b2", "Quilmar", "\xC0\x98");
  // With no ancestor the merge is a union of ours and theirs, and the header checks below expect
  // ours' key and title on the result.
  const MergeResult result = MergeBases(nullptr, ours, theirs);
  ASSERT_TRUE(result.events.empty());
  SaveMergedBase("merged.kbf", result.base);

  Catalog catalog("merged.kbf");
  catalog.OpenForReading();
  EXPECT_STREQ(catalog.Header().keyText, "k2");
  EXPECT_STREQ(catalog.Header().baseTitle, "mine");
  ASSERT_EQ(catalog.RecordCount(), 3);
  EXPECT_EQ(catalog.Sections(), (std::vector<PlainText>{u"A", u"B"}));
  const PlainBase back = ReadPlainBase(catalog);
  EXPECT_TRUE(back.SameContent(result.base));
  std::vector<std::pair<int32_t, int32_t>> places;
  // Slots run 1..3, one per record in the merged file.
  for (int32_t slot = 1; slot <= 3; ++slot)
    places.emplace_back(catalog.Record(slot).section, catalog.Record(slot).position);
  // Records follow ours' table order, then theirs' addition: b1, a1, b2. Sections are numbered
  // from 1 in the file, so B, index 1 from AddSection, is 2; positions restart per section, giving
  // B's b1 and b2 positions 1 and 2.
  EXPECT_EQ(places, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {1, 1}, {2, 2}}));
}

// Bases read with their texts left scrambled merge as their plain texts do:
// compared scrambled when every key agrees, unscrambled first when one does
// not. The catalogs are gone before the merge: the bases keep their bytes.
TEST_F(MergedFileTest, ScrambledBasesMergeAsThePlainOnes) {
  using Row = std::array<const char*, 3>;  // name, description, example
  // Writes a one-section base whose header key is `key`, copied with its terminator; each run of
  // the loop below overwrites the same three files.
  auto write = [&](const char* file, const char* key, const std::vector<Row>& rows) {
    PlainBase base;
    NewBaseHeader(base.header, kToday);
    std::memcpy(base.header.keyText, key, std::strlen(key) + 1);
    const int32_t a = base.AddSection("A");
    for (const Row& r : rows) base.Add(a, r[0], r[1], r[2]);
    SaveMergedBase(file, base);
  };
  // The Catalog is a local and is gone once the base is returned, so every later merge works from
  // the returned bases alone; stored chooses ReadStoredBase over ReadPlainBase.
  auto read = [](const char* file, bool stored) {
    Catalog catalog(file);
    catalog.OpenForReading();
    return stored ? ReadStoredBase(catalog) : ReadPlainBase(catalog);
  };
  struct Case {
    const char* ancestorKey;
    const char* theirsKey;
    // oneKey is true only in the case where ancestor, ours and theirs all use the key "k"; ours
    // always does.
    bool oneKey;
  };
  for (const Case& c :
       {Case{"k", "k", true}, Case{"k", "other", false}, Case{"other", "k", false}}) {
    SCOPED_TRACE(std::string(c.ancestorKey) + "/" + c.theirsKey);
    // Against the ancestor, ours changes a1's description and deletes a3; theirs changes a1's
    // description another way, changes a2's example, keeps a3 as it was and adds a4. ASSERT_FALSE
    // below requires that the plain merge reports something, so the comparison of reports is not
    // vacuous.
    write("o.kbf", c.ancestorKey, {{"a1", "d", "e"}, {"a2", "x", "y"}, {"a3", "gone", ""}});
    write("a.kbf", "k", {{"a1", "d ours", "e"}, {"a2", "x", "y"}});
    write("b.kbf", c.theirsKey,
          {{"a1", "d theirs", "e"}, {"a2", "x", "y2"}, {"a3", "gone", ""}, {"a4", "", ""}});
    const PlainBase o = read("o.kbf", false), a = read("a.kbf", false), b = read("b.kbf", false);
    const PlainBase so = read("o.kbf", true), sa = read("a.kbf", true), sb = read("b.kbf", true);
    // Reading the same file both ways must give bases that SameContent accepts as equal.
    EXPECT_TRUE(sa.SameContent(a));
    const MergeResult plain = MergeBases(&o, a, b);
    const MergeResult stored = MergeBases(&so, sa, sb);
    // The merged base stays scrambled only when every key agrees; otherwise the expected result is
    // a plain base.
    EXPECT_EQ(stored.base.scrambled, c.oneKey);
    EXPECT_TRUE(Unscrambled(stored.base).SameContent(plain.base));
    std::vector<std::string> want, got;
    for (const MergeEvent& e : plain.events) want.push_back(DescribeEvent(e));
    for (const MergeEvent& e : stored.events) got.push_back(DescribeEvent(e));
    EXPECT_EQ(got, want);
    ASSERT_FALSE(want.empty());
    // Whether scrambled or not, the saved merge must read back plainly as the plain merge.
    SaveMergedBase("merged.kbf", stored.base);
    EXPECT_TRUE(read("merged.kbf", false).SameContent(plain.base));
  }
}

TEST_F(MergedFileTest, BasesTheMergeWouldMisreadAreRefused) {
  // twice.kbf lists Git twice among its sections; outside.kbf has one section while its second row
  // carries 3 where the first carries 1. ReadPlainBase must refuse both with MergeError instead of
  // returning a base.
  MakeBase({u"Git", u"Linux", u"Git"}, {{1, 1, u"a", u"", u""}}, "twice.kbf");
  MakeBase({u"Git"}, {{1, 1, u"a", u"", u""}, {3, 1, u"b", u"", u""}}, "outside.kbf");
  for (const char* file : {"twice.kbf", "outside.kbf"}) {
    Catalog catalog(file);
    catalog.OpenForReading();
    EXPECT_THROW(ReadPlainBase(catalog), MergeError) << file;
  }
}

}  // namespace
}  // namespace solvir::testing

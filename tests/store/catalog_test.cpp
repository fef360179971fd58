// The model of the open base on its own, without a window: every operation
// addressed by the ids it acts on, every refusal leaving file and memory
// alone, change notices, and snapshots that nothing changes under a reader.
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

using testing::StoreTest;

// Every test starts from the same base written to disk and opened. Section ids passed to the
// catalog count from 0 (Git 0, Linux 1). Record ids count from 1 in MakeBase order: commit 1, ls
// 2, push 3.
class CatalogTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Reopen();
  }

  // The base of every test, written anew and opened.
  void Reopen() {
    catalog_.reset();
    // Each tuple is section number counted from 1, position, name, description and example.
    MakeBase({u"Git", u"Linux"}, {{1, 1, u"commit", u"Фиксирует.", u"git commit"},
                                  {2, 1, u"ls", u"Список.", u"ls -la"},
                                  {1, 2, u"push", u"", u"git push"}});
    catalog_ = std::make_unique<Catalog>();
    catalog_->Open();
  }

  std::unique_ptr<Catalog> catalog_;
};

// What each operation refuses, and that a refusal writes nothing, changes
// nothing in memory and tells no listener.
TEST_F(CatalogTest, EveryRefusalLeavesFileAndMemoryAlone) {
  struct Case {
    const char* what;
    std::function<Outcome(Catalog&)> act;
    Outcome expected;
  };
  // A refusal that names no existing item carries id -1. A NameTaken refusal instead carries the
  // id of what holds the name, such as Linux as section 1 or push as record 3.
  const auto refusal = [](Refusal r) { return Outcome{r, -1}; };
  const PlainText tooLong(MaxNameLength + 1, u'я');
  const Case cases[] = {
      {"a section name taken",
       [](Catalog& c) { return c.AddSection(u"Linux"); },
       {Refusal::NameTaken, 1}},
      // The code page holds neither character: both are stored as '?'.
      {"a name taken once stored",
       [](Catalog& c) {
         // This first call creates section 2, so the second call clashes with it. When the case is
         // repeated, both calls are refused, which is why the baseline is taken after the first
         // run.
         c.AddSection(u"Git?");
         return c.AddSection(u"Git\U0001F600");
       },
       {Refusal::NameTaken, 2}},
      {"a section name on two lines", [](Catalog& c) { return c.AddSection(u"a\nb"); },
       refusal(Refusal::LineBreak)},
      {"a section name too long", [&](Catalog& c) { return c.AddSection(tooLong); },
       refusal(Refusal::NameTooLong)},
      {"rename: no such section",
       [](Catalog& c) {
         // Only sections 0 and 1 exist.
         return Outcome{c.RenameSection(2, u"X"), -1};
       },
       refusal(Refusal::NoSection)},
      {"rename: its own name",
       [](Catalog& c) {
         // Renaming a section to the name it already has still counts as a clash.
         return Outcome{c.RenameSection(0, u"Git"), -1};
       },
       refusal(Refusal::NameTaken)},
      {"delete: no section",
       [](Catalog& c) {
         return Outcome{c.DeleteSection(-1), -1};
       },
       refusal(Refusal::NoSection)},
      {"add to no section", [](Catalog& c) { return c.AddSubsection(5, u"x", u"", u""); },
       refusal(Refusal::NoSection)},
      {"a subsection name taken in its section",
       [](Catalog& c) { return c.AddSubsection(0, u"push", u"", u""); },
       {Refusal::NameTaken, 3}},
      {"a subsection name too long",
       [&](Catalog& c) { return c.AddSubsection(0, tooLong, u"", u""); },
       refusal(Refusal::NameTooLong)},
      {"rename a subsection to a sibling's name",
       [](Catalog& c) {
         // Record 1 (commit) and push share Git, so the rename clashes with its sibling.
         return Outcome{c.RenameSubsection(1, u"push"), -1};
       },
       refusal(Refusal::NameTaken)},
      {"rename no subsection",
       [](Catalog& c) {
         // Record ids start at 1, so 0 names no subsection.
         return Outcome{c.RenameSubsection(0, u"x"), -1};
       },
       refusal(Refusal::NoSubsection)},
      {"delete a slot past the records",
       [](Catalog& c) {
         return Outcome{c.DeleteSubsection(4), -1};
       },
       refusal(Refusal::NoSubsection)},
      {"texts into no subsection",
       [](Catalog& c) {
         return Outcome{c.SetTexts(0, u"a", u"b"), -1};
       },
       refusal(Refusal::NoSubsection)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh base, so sections or records added by one case cannot reach the next.
    Reopen();
    int notices = 0;
    catalog_->Listen([&] { ++notices; });
    // A case may make what it needs first; the refusal is what follows it.
    const Outcome outcome = c.act(*catalog_);
    // File bytes, generation and notice count are all taken after the first run, so any setup
    // inside the act is part of the baseline and only the repeat is judged.
    const std::string bytes = ReadBytes(BaseFileName);
    const uint64_t generation = catalog_->Generation();
    const int noticed = notices;
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(c.act(*catalog_), c.expected) << "refused the same way again";
    EXPECT_EQ(ReadBytes(BaseFileName), bytes);
    EXPECT_EQ(catalog_->Generation(), generation);
    EXPECT_EQ(notices, noticed);
  }
}

// The same name may stand in two sections, and renaming to the own name of
// another section's subsection is no clash.
TEST_F(CatalogTest, SubsectionNamesAreTakenOnlyWithinTheirSection) {
  // 0 means no such subsection: ls stands only in Linux, as record 2.
  EXPECT_EQ(catalog_->FindSubsection(0, u"ls"), 0);
  EXPECT_EQ(catalog_->FindSubsection(1, u"ls"), 2);
  // Record 1 is Git's commit. Taking the name ls is allowed because the only ls is in another
  // section.
  EXPECT_EQ(catalog_->RenameSubsection(1, u"ls"), Refusal::None);
  const Outcome added = catalog_->AddSubsection(1, u"commit", u"", u"");
  // The new record gets the next free id, 4, behind the three loaded records.
  EXPECT_EQ(added, (Outcome{Refusal::None, 4}));
  // The record's section field counts from 1, so section id 1 is stored as 2.
  EXPECT_EQ(catalog_->Record(4).section, 2);
  EXPECT_EQ(catalog_->Record(4).position, 2) << "behind the section's other subsection";
}

// Each of the eight steps must notify both listeners exactly once. Undo counts as a change because
// it restores the deleted section. Section 2 and record 4 are the ones the earlier steps create.
TEST_F(CatalogTest, EveryChangeRaisesTheGenerationAndTellsEachListenerOnce) {
  int first = 0, second = 0;
  const int a = catalog_->Listen([&] { ++first; });
  catalog_->Listen([&] { ++second; });
  const std::function<void()> changes[] = {
      [&] { catalog_->AddSection(u"Сеть"); },
      [&] { catalog_->RenameSection(2, u"Сети"); },
      [&] { catalog_->AddSubsection(2, u"ping", u"ICMP.", u"ping host"); },
      [&] { catalog_->RenameSubsection(4, u"ping6"); },
      [&] { catalog_->SetTexts(4, u"ICMPv6.", u"ping -6 host"); },
      [&] { catalog_->DeleteSubsection(4); },
      [&] { catalog_->DeleteSection(2); },
      [&] { catalog_->Undo(); },
  };
  int expected = 0;
  for (const auto& change : changes) {
    const uint64_t before = catalog_->Generation();
    change();
    ++expected;
    // Only a rise is required, not a rise of exactly one.
    EXPECT_GT(catalog_->Generation(), before);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
  }
  // Unlisten takes the id Listen returned and stops only that listener.
  catalog_->Unlisten(a);
  catalog_->AddSection(u"Ещё");
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected + 1);
}

// A reader's snapshot keeps the base as it was, whatever the catalog does
// afterwards, and outlives the catalog itself.
TEST_F(CatalogTest, ASnapshotIsTheBaseAsItWas) {
  catalog_->SetTexts(2, u"Каталог.", u"ls -l");  // a text this run owns, not the file's bytes
  const std::shared_ptr<const Snapshot> before = catalog_->Snap();
  // While nothing has changed, Snap hands back the same shared object.
  EXPECT_EQ(catalog_->Snap(), before) << "the same snapshot until the base changes";

  catalog_->RenameSubsection(1, u"amend");
  catalog_->SetTexts(2, u"Другое.", u"ls");
  catalog_->DeleteSubsection(3);
  catalog_->RenameSection(0, u"Гит");
  EXPECT_NE(catalog_->Snap(), before);
  EXPECT_EQ(catalog_->Snap()->Generation(), catalog_->Generation());
  // The snapshot is held through a shared_ptr, so it stays readable after its catalog is
  // destroyed.
  catalog_.reset();

  EXPECT_EQ(before->Sections(), (std::vector<PlainText>{u"Git", u"Linux"}));
  // Record 3 was deleted after the snap, yet the snapshot still counts it.
  ASSERT_EQ(before->RecordCount(), 3);
  EXPECT_EQ(before->Name(1), u"commit");
  EXPECT_EQ(before->Description(1), u"Фиксирует.");
  EXPECT_EQ(before->Description(2), u"Каталог.");
  EXPECT_EQ(before->Example(3), u"git push");
}

}  // namespace
}  // namespace solvir

namespace solvir {
namespace {

TEST_F(CatalogTest, AMovedSubsectionKeepsItsSlotAndTextsAndOneUndoTakesItBack) {
  const std::string before = ReadBytes(BaseFileName);
  // Moving record 3 (push) to Linux keeps its id and its texts.
  EXPECT_EQ(catalog_->MoveSubsection(3, 1), Refusal::None);
  EXPECT_EQ(catalog_->Record(3).section, 2);
  // Position 2 because ls already holds position 1 in Linux.
  EXPECT_EQ(catalog_->Record(3).position, 2) << "behind the section's other subsection";
  EXPECT_EQ(catalog_->Example(3), u"git push");
  EXPECT_EQ(catalog_->UndoLabel(), "перемещение подраздела «push» в «Linux»");
  catalog_->Undo();
  // A single Undo restores the file byte for byte.
  EXPECT_EQ(ReadBytes(BaseFileName), before);

  // This creates record 4, commit in Linux, which sets up the clash below.
  ASSERT_EQ(catalog_->AddSubsection(1, u"commit", u"", u"").refusal, Refusal::None);
  const std::string moved = ReadBytes(BaseFileName);
  EXPECT_EQ(catalog_->MoveSubsection(1, 1), Refusal::NameTaken) << "Linux has a «commit» too";
  EXPECT_EQ(catalog_->MoveSubsection(1, 0), Refusal::None) << "already there: nothing to do";
  EXPECT_EQ(catalog_->MoveSubsection(1, 7), Refusal::NoSection);
  EXPECT_EQ(catalog_->MoveSubsection(9, 0), Refusal::NoSubsection);
  // None of the four calls above writes to the file, including the one that succeeds because the
  // record is already in that section.
  EXPECT_EQ(ReadBytes(BaseFileName), moved);
}

TEST_F(CatalogTest, ACopyIsNamedAfterItsOriginalAndNumberedWhenTaken) {
  const Outcome first = catalog_->DuplicateSubsection(1);
  ASSERT_EQ(first.refusal, Refusal::None);
  // The first copy gets a plain suffix. Later copies are numbered from 2 as each earlier name
  // becomes taken, and the copies get ids 4, 5 and 6.
  EXPECT_EQ(catalog_->Name(first.id), u"commit (копия)");
  EXPECT_EQ(catalog_->Record(first.id).section, 1);
  // The copy's stored description bytes equal the original's.
  EXPECT_EQ(catalog_->Record(first.id).description, catalog_->Record(1).description)
      << "texts copied as stored";
  EXPECT_EQ(catalog_->Name(catalog_->DuplicateSubsection(1).id), u"commit (копия 2)");
  EXPECT_EQ(catalog_->Name(catalog_->DuplicateSubsection(1).id), u"commit (копия 3)");
  // A second catalog opened only for reading finds the third copy in the file, so duplicates are
  // written to disk.
  Catalog reread;
  reread.OpenForReading();
  EXPECT_EQ(reread.Name(6), u"commit (копия 3)");
  EXPECT_EQ(reread.Example(6), u"git commit");
}

}  // namespace
}  // namespace solvir

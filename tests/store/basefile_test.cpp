/*
 * Tests the base-file routines against exact bytes: an 80-byte header, the section list with a
 * four-byte length in front, then records, each stored as section, position and three
 * length-prefixed texts. Each test builds a base with the StoreTest fixture, calls NewBaseHeader,
 * WriteBaseHeader, SaveBase, AppendRecord or LoadBase directly, and compares slices at fixed
 * offsets. A parameterised suite fails one I/O step at a time and checks that either the old file
 * or the complete new one remains, with memory agreeing. Further tests cover leftover temporary
 * files, hard links and error text.
 */
#include "store/basefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "store/codepage.h"
#include "store/coding.h"
#include "store/file_io.h"
#include "tests/common/injected_fault.h"
#include "store/section_list.h"
#include "store/store_error.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

using testing::PlainRecord;
using testing::StoreTest;

// Four-byte encoding of one number, as PutFixed32 writes it, for comparing against slices of the
// file.
std::string Fixed32(int32_t v) {
  std::string s;
  PutFixed32(&s, v);
  return s;
}

// The bytes of one record as the file lays it out.
std::string RecordBytes(int32_t section, int32_t position, std::string_view name,
                        std::string_view description, std::string_view example) {
  // Each text follows its byte count as a four-byte number. Section 1, position 1 and three empty
  // texts give 20 bytes: five numbers and no text.
  return Fixed32(section) + Fixed32(position) + Fixed32(int32_t(name.size())) + std::string(name) +
         Fixed32(int32_t(description.size())) + std::string(description) +
         Fixed32(int32_t(example.size())) + std::string(example);
}

std::string Bytes(const std::string& s, size_t from, size_t n) {
  return s.substr(from, n);
}

class BaseFileTest : public StoreTest {};

TEST_F(BaseFileTest, NewBaseIsExactlyTheEightyByteHeader) {
  BaseHeader hat;
  NewBaseHeader(hat, kToday);
  WriteBaseHeader(BaseFileName, hat);
  // The first eight bytes: a three-letter tag, a zero byte, then the four-byte number 1.
  std::string expected("kbf\0\x01\x00\x00\x00", 8);
  double date = kToday;
  expected.append(reinterpret_cast<const char*>(&date), 8);  // little-endian IEEE 754
  // Two zero-padded fixed fields follow: 20 bytes from offset 16 and 32 bytes from offset 36.
  expected += std::string(
                  "\xD1\xEE\xEB\xFC\xE2"
                  "1") +
              std::string(14, '\0');
  expected += std::string("\xE1\xE0\xE7\xE0 \xE7\xEE\xF0\xF1\xE0\xED") + std::string(21, '\0');
  // Offsets 68, 72 and 76 hold the section count, record count and list length, all zero in a new
  // base.
  expected += std::string(12, '\0');
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(ReadBytes(BaseFileName), expected);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

// A header with no list or records loads as an empty base. LoadBase clears the stale list, and
// both counts stay zero.
TEST_F(BaseFileTest, HeaderOnlyFileReadsAsAnEmptyBase) {
  BaseHeader hat;
  NewBaseHeader(hat, kToday);
  WriteBaseHeader(BaseFileName, hat);

  BaseStore store;
  ASSERT_TRUE(ReadBaseHeader(BaseFileName, store.header));
  store.AllocateTable();
  // AllocateTable sizes the table from the header and gives 100 slots for this empty base.
  EXPECT_EQ(store.table.size(), 100u);
  BaseText list = "stale";
  LoadBase(BaseFileName, list, store.table, store.header);
  EXPECT_EQ(list, "");
  EXPECT_EQ(store.header.recordCount, 0);
  EXPECT_EQ(store.header.listLength, 0);
}

TEST_F(BaseFileTest, ReadBaseHeaderReportsAMissingFileOrADirectoryAsNoBase) {
  BaseHeader hat;
  // Filling with 0x33 makes any write by a failing read visible in the memcmp below.
  std::memset(&hat, 0x33, sizeof hat);
  const BaseHeader before = hat;
  EXPECT_FALSE(ReadBaseHeader(BaseFileName, hat));
  std::filesystem::create_directory(BaseFileName);
  EXPECT_FALSE(ReadBaseHeader(BaseFileName, hat));
  EXPECT_EQ(std::memcmp(&hat, &before, sizeof hat), 0);  // untouched
}

// The header in memory still holds list length 0. SaveBase writes that old value at offset 76 but
// writes the real length 8 in front of the list, and updates memory afterwards.
TEST_F(BaseFileTest, FirstSectionMakesTheFullShapeWithAStaleListLengthInTheHeader) {
  BaseHeader hat;
  NewBaseHeader(hat, kToday - 3);
  WriteBaseHeader(BaseFileName, hat);
  RecordTable table(100);
  hat.sectionCount = 1;
  const BaseText list = MakeSectionListText({u"Раздел"}, hat);
  ASSERT_EQ(list.size(), 8u);  // six letters and CR LF
  // The last two arguments name a record to leave out and a section to drop. -1 for both keeps
  // everything.
  SaveBase(BaseFileName, list, table, hat, -1, -1);

  const std::string file = ReadBytes(BaseFileName);
  // 80 header bytes plus the list's four-byte length give 84, followed by the eight list bytes.
  ASSERT_EQ(file.size(), 84u + 8u);
  EXPECT_EQ(Bytes(file, 76, 4), Fixed32(0));  // the length held before the save
  EXPECT_EQ(Bytes(file, 80, 4), Fixed32(8));
  EXPECT_EQ(Bytes(file, 84, 8), list);
  EXPECT_EQ(Bytes(file, 68, 4), Fixed32(1));
  double date;
  std::memcpy(&date, file.data() + 8, 8);
  EXPECT_EQ(date, kToday);  // stamped
  EXPECT_EQ(hat.savedDate, kToday);
  EXPECT_EQ(hat.listLength, 8);
}

TEST_F(BaseFileTest, RecordsAreWrittenByLengthWithZeroBytesAndEmptyTexts) {
  BaseStore store = MakeBase({u"A"}, {{1, 1, u"", u"", u""}, {1, 2, u"x", u"", u"y"}});
  // A text that scrambles to zero bytes: plain bytes equal to their key bytes.
  const std::string key = std::string(FixedWord) + std::string(DefaultKeyText);
  const std::string plain = {key[1], key[2], 'q', key[4]};
  store.table[2].description = CryptText(plain, store.header);
  // The scrambled text starts with a zero byte, so writing and reading must go by the stored
  // length, not stop at the first zero.
  ASSERT_EQ(store.table[2].description[0], '\0');
  SaveBase(BaseFileName, MakeSectionListText({u"A"}, store.header), store.table, store.header, -1,
           -1);

  const std::string file = ReadBytes(BaseFileName);
  const size_t records = 84 + 3;  // list "A\r\n"
  // The first record has three empty texts and takes exactly 20 bytes.
  EXPECT_EQ(Bytes(file, records, 20), RecordBytes(1, 1, "", "", ""));
  EXPECT_EQ(
      file.substr(records + 20),
      RecordBytes(1, 2, store.table[2].name, store.table[2].description, store.table[2].example));

  BaseStore loaded;
  ASSERT_TRUE(ReadBaseHeader(BaseFileName, loaded.header));
  loaded.AllocateTable();
  BaseText list;
  LoadBase(BaseFileName, list, loaded.table, loaded.header);
  // All four bytes come back, leading zero included, and unscramble to the plain text.
  EXPECT_EQ(loaded.table[2].description.size(), 4u);
  EXPECT_EQ(CryptText(loaded.table[2].description, loaded.header), plain);
}

TEST_F(BaseFileTest, AppendRecordAddsOneRecordAndRewritesOnlyTheHeader) {
  // The base is saved under an earlier date, so the date the append stamps can be told apart.
  SetTodayForTesting(kToday - 10);
  BaseStore store = MakeBase({u"A"}, {{1, 1, u"one", u"d1", u"e1"}, {1, 2, u"two", u"d2", u""}});
  const std::string before = ReadBytes(BaseFileName);
  SetTodayForTesting(kToday);

  // The caller raises the count and fills slot 3 before appending. The header rewritten by the
  // append then carries count 3 at offset 72.
  store.header.recordCount = 3;
  store.table[3] = StoreTest::Scrambled({1, 3, u"три", u"описание", u"пример"}, store.header);
  AppendRecord(BaseFileName, store.table[3], store.header);

  const std::string after = ReadBytes(BaseFileName);
  const std::string added =
      RecordBytes(1, 3, store.table[3].name, store.table[3].description, store.table[3].example);
  ASSERT_EQ(after.size(), before.size() + added.size());
  EXPECT_EQ(after.substr(before.size()), added);
  EXPECT_EQ(Bytes(after, 72, 4), Fixed32(3));
  double date;
  std::memcpy(&date, after.data() + 8, 8);
  EXPECT_EQ(date, kToday);
  EXPECT_EQ(store.header.savedDate, kToday);
  // The header rewrite also brings bytes 76..79 up to date with memory.
  EXPECT_EQ(Bytes(before, 76, 4), Fixed32(0));
  EXPECT_EQ(Bytes(after, 76, 4), Fixed32(store.header.listLength));
  // Everything else as it was.
  EXPECT_EQ(Bytes(after, 0, 8), Bytes(before, 0, 8));
  // Offsets 16 to 71, the two fixed fields and the section count, are unchanged.
  EXPECT_EQ(Bytes(after, 16, 56), Bytes(before, 16, 56));
  EXPECT_EQ(after.substr(80, before.size() - 80), before.substr(80));
}

TEST_F(BaseFileTest, SaveBaseLeavesOutTheSkippedRecordAndCountsOnlyWhatItWrites) {
  BaseStore store = MakeBase({u"A", u"B"}, {{1, 1, u"r1", u"", u""},
                                            {2, 1, u"r2", u"", u""},
                                            {1, 2, u"r3", u"", u""},
                                            {2, 2, u"r4", u"", u""},
                                            {1, 3, u"r5", u"", u""}});
  const BaseText list = MakeSectionListText({u"A", u"B"}, store.header);
  // Table index 3 (r3) is left out. The file's header counts the four records written, while
  // memory keeps five.
  SaveBase(BaseFileName, list, store.table, store.header, 3, -1);
  EXPECT_EQ(store.header.recordCount, 5);  // memory keeps the caller's count
  const std::string file = ReadBytes(BaseFileName);
  EXPECT_EQ(Bytes(file, 72, 4), Fixed32(4));

  store.header.recordCount = 4;
  WriteBaseHeader(BaseFileName, store.header);
  // Writing memory's header with count 4 reproduces the saved file exactly, so the only difference
  // between memory and the file was that count.
  EXPECT_EQ(ReadBytes(BaseFileName), file);  // the header rewrite agrees byte for byte

  BaseText scratch;
  // Reloading fills slots 1 to 4 in file order, without r3.
  LoadBase(BaseFileName, scratch, store.table, store.header);
  std::vector<std::u16string> names;
  for (int i = 1; i <= store.header.recordCount; ++i)
    names.push_back(FromBaseText(CryptText(store.table[i].name, store.header)));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"r1", u"r2", u"r4", u"r5"}));
}

TEST_F(BaseFileTest, SaveBaseDropsADeletedSectionAndRenumbersTheOnesBehindIt) {
  BaseStore store = MakeBase({u"A", u"B", u"C", u"D"}, {{1, 1, u"a1", u"", u""},
                                                        {2, 1, u"b1", u"", u""},
                                                        {3, 1, u"c1", u"", u""},
                                                        {2, 2, u"b2", u"", u""},
                                                        {4, 1, u"d1", u"", u""}});
  const BaseText list = MakeSectionListText({u"A", u"C", u"D"}, store.header);
  // Section 2 is deleted: its records are left out, and the sections above it drop by one, both in
  // the file and in memory.
  SaveBase(BaseFileName, list, store.table, store.header, -1, 2);
  // In memory: the lowered numbers, the dropped records untouched.
  EXPECT_EQ(store.table[3].section, 2);
  EXPECT_EQ(store.table[5].section, 3);
  EXPECT_EQ(store.table[1].section, 1);
  EXPECT_EQ(store.table[2].section, 2);

  const ParsedBase parsed = ParseBaseFile(BaseFileName);
  ASSERT_EQ(parsed.records.size(), 3u);
  EXPECT_EQ(parsed.hat.recordCount, 3);
  const std::pair<int, std::u16string> expected[] = {{1, u"a1"}, {2, u"c1"}, {3, u"d1"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed.records[i].section, expected[i].first);
    EXPECT_EQ(FromBaseText(CryptText(parsed.records[i].name, parsed.hat)), expected[i].second);
  }
}

TEST_F(BaseFileTest, NoDeletedSectionMeansNoRecordIsDropped) {
  // A record whose section number happens to be -1 is still data.
  BaseStore store = MakeBase({u"A"}, {{-1, 1, u"odd", u"", u""}, {1, 1, u"ok", u"", u""}});
  SaveBase(BaseFileName, MakeSectionListText({u"A"}, store.header), store.table, store.header, -1,
           -1);
  EXPECT_EQ(ParseBaseFile(BaseFileName).records.size(), 2u);
}

// Every slot up to recordCount gets all three texts from the file, empty ones included, so no old
// text survives in them.
TEST_F(BaseFileTest, ReloadReplacesEveryTextOfTheSlots) {
  BaseStore store = MakeBase({u"A"}, {{1, 1, u"n1", u"", u"e1"}, {1, 2, u"n2", u"d2", u""}});
  for (int i = 1; i <= 3; ++i) {
    store.table[i].name = "old name";
    store.table[i].description = "old description";
    store.table[i].example = "old example";
  }
  BaseText list;
  LoadBase(BaseFileName, list, store.table, store.header);
  EXPECT_EQ(FromBaseText(CryptText(store.table[1].name, store.header)), u"n1");
  EXPECT_EQ(store.table[1].description, "");
  EXPECT_EQ(FromBaseText(CryptText(store.table[1].example, store.header)), u"e1");
  EXPECT_EQ(store.table[2].example, "");
  EXPECT_EQ(store.table[3].name, "old name");  // above recordCount: not part of the base
}

// WriteBaseHeader writes memory's header as it is, without stamping today's date, and leaves every
// byte after the header alone.
TEST_F(BaseFileTest, WriteBaseHeaderKeepsTheDateOfMemory) {
  BaseStore store = MakeBase({u"A"}, {});
  store.header.savedDate = 12345;
  store.header.sectionCount = 7;
  const std::string before = ReadBytes(BaseFileName);
  WriteBaseHeader(BaseFileName, store.header);
  const std::string after = ReadBytes(BaseFileName);
  double date;
  std::memcpy(&date, after.data() + 8, 8);
  EXPECT_EQ(date, 12345);
  EXPECT_EQ(Bytes(after, 68, 4), Fixed32(7));
  EXPECT_EQ(after.substr(80), before.substr(80));
}

TEST_F(BaseFileTest, SaveBaseKeepsThePermissionsOfTheFileItReplaces) {
  // The second MakeBase replaces this file, and the mode 0640 set here must carry over to the
  // replacement.
  MakeBase({u"A"}, {});
  ::chmod(BaseFileName, 0640);
  BaseStore store = MakeBase({u"B"}, {});
  struct stat st {};
  ASSERT_EQ(::stat(BaseFileName, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(BaseFileTest, LoadBaseRefusesMoreRecordsThanTheTableHolds) {
  BaseStore store = MakeBase({u"A"}, {{1, 1, u"a", u"", u""}, {1, 2, u"b", u"", u""}});
  RecordTable small(2);  // room for one record
  small[1].name = "keep";
  BaseHeader hat = store.header;
  // Odd values mark the header, list and table slot, so the checks below show that LoadBase
  // changed none of them before refusing.
  hat.sectionCount = 99;
  BaseText list = "keep";
  EXPECT_THROW(LoadBase(BaseFileName, list, small, hat), StoreError);
  EXPECT_EQ(small[1].name, "keep");
  EXPECT_EQ(list, "keep");
  EXPECT_EQ(hat.sectionCount, 99);
}

// Every write path leaves the old base whole when a step fails.
struct Fault {
  // Printed by PrintTo, and turned into the test's name by the suite below.
  const char* what;
  io::Op op;
  int nth;      // fail the nth operation of that kind (1-based)
  size_t keep;  // for writes: bytes that land before the failure
};

void PrintTo(const Fault& fault, std::ostream* os) {
  *os << fault.what;
}

class FailedWriteTest : public StoreTest, public ::testing::WithParamInterface<Fault> {
 protected:
  // Arms a fault that fails the parameter's operation with ENOSPC. It stays active until Disarm
  // resets it.
  void Arm() {
    const Fault f = GetParam();
    armed_ = std::make_unique<fault::InjectedFault>(fault::Spec{f.op, f.nth, ENOSPC, f.keep});
  }
  void Disarm() { armed_.reset(); }

 private:
  std::unique_ptr<fault::InjectedFault> armed_;
};

// Either outcome passes, but it must be all or nothing. A throw leaves the file, the header and
// the section numbers as before. Success means section A's records are gone and B is renumbered to
// 1.
TEST_P(FailedWriteTest, SaveBaseLeavesTheOldBaseOrTheNewOneAndMemoryAgrees) {
  BaseStore store = MakeBase({u"A", u"B"}, {{1, 1, u"a", u"x", u"y"}, {2, 1, u"b", u"", u""}});
  // A date of 1 makes any stamp by the save detectable.
  store.header.savedDate = 1;
  const std::string before = ReadBytes(BaseFileName);
  const BaseHeader hatBefore = store.header;
  const BaseText list = MakeSectionListText({u"B"}, store.header);
  Arm();
  bool threw = false;
  try {
    SaveBase(BaseFileName, list, store.table, store.header, -1, 1);
  } catch (const StoreError&) {
    threw = true;
  }
  Disarm();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // no leftovers
  if (threw) {
    EXPECT_EQ(ReadBytes(BaseFileName), before) << GetParam().what;
    EXPECT_EQ(std::memcmp(&store.header, &hatBefore, sizeof hatBefore), 0);
    // Record b1 keeps section 2, so renumbering in memory happens only when the save succeeds.
    EXPECT_EQ(store.table[2].section, 2);  // not lowered
  } else {
    // The fault hit no step the save needs: the save completed.
    EXPECT_EQ(ParseBaseFile(BaseFileName).records.size(), 1u) << GetParam().what;
    EXPECT_EQ(store.header.savedDate, kToday);
    EXPECT_EQ(store.table[2].section, 1);
  }
}

// A failed append must leave the file byte for byte as before, even when part of the record
// reached the disk, and must leave the date in memory unstamped.
TEST_P(FailedWriteTest, AppendRecordCutsTheFileBack) {
  BaseStore store = MakeBase({u"A"}, {{1, 1, u"a", u"x", u"y"}});
  const std::string before = ReadBytes(BaseFileName);
  store.header.savedDate = 1;
  store.header.recordCount = 2;
  store.table[2] = StoreTest::Scrambled({1, 2, u"new", u"text", u""}, store.header);
  Arm();
  bool threw = false;
  try {
    AppendRecord(BaseFileName, store.table[2], store.header);
  } catch (const StoreError&) {
    threw = true;
  }
  Disarm();
  if (threw) {
    EXPECT_EQ(ReadBytes(BaseFileName), before) << GetParam().what;
    EXPECT_EQ(store.header.savedDate, 1);
  } else {
    EXPECT_EQ(ParseBaseFile(BaseFileName).records.size(), 2u) << GetParam().what;
    EXPECT_EQ(store.header.savedDate, kToday);
  }
}

// One value per operation kind and occurrence, including partial writes, so each step the save and
// append paths take is failed in turn.
INSTANTIATE_TEST_SUITE_P(EveryStep, FailedWriteTest,
                         ::testing::Values(Fault{"open", io::Op::Open, 1, 0},
                                           Fault{"first write", io::Op::Write, 1, 0},
                                           Fault{"short first write", io::Op::Write, 1, 10},
                                           Fault{"second write", io::Op::Write, 2, 0},
                                           Fault{"short second write", io::Op::Write, 2, 7},
                                           Fault{"first sync", io::Op::Sync, 1, 0},
                                           Fault{"second sync", io::Op::Sync, 2, 0},
                                           Fault{"close", io::Op::Close, 1, 0},
                                           Fault{"rename", io::Op::Rename, 1, 0},
                                           Fault{"truncate", io::Op::Truncate, 1, 0}),
                         [](const auto& info) {
                           // Spaces become underscores, because a test name may contain only
                           // letters, digits and underscores.
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// An append needs a header and a section list already on disk. Without them it throws and leaves
// the disk as it was.
TEST_F(BaseFileTest, AppendRecordNeedsAFullBase) {
  SubsectionRecord rec;
  BaseHeader hat;
  NewBaseHeader(hat, kToday);
  // No file: nothing is created.
  EXPECT_THROW(AppendRecord(BaseFileName, rec, hat), StoreError);
  EXPECT_FALSE(std::filesystem::exists(BaseFileName));
  // A header-only file has no section list to put a record behind.
  WriteBaseHeader(BaseFileName, hat);
  const std::string before = ReadBytes(BaseFileName);
  EXPECT_THROW(AppendRecord(BaseFileName, rec, hat), StoreError);
  EXPECT_EQ(ReadBytes(BaseFileName), before);
}

// Only what a rewrite of this program names its new file is removed: a
// user's own file of a similar name is never touched, however old.
TEST_F(BaseFileTest, LeftoversOfKilledRewritesAreRemovedOnceOld) {
  // Only a dot, the base or backup name, then the temporary prefix and exactly six letters or
  // digits counts as a leftover. So a1B2c3 qualifies, while abc, abcdefg and "ab cd!" do not.
  MakeBase({u"A"}, {});
  const std::string base = ReadBytes(BaseFileName);
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const struct {
    std::string name;
    bool old;
    bool removed;
  } files[] = {
      {".Quilmar_Base.kbf.solvir-tmp-a1B2c3", true, true},
      {".Quilmar_Base.kbf.solvir-tmp-zzzzzz", false, false},  // may be a rewrite in progress
      {".Quilmar_Base.kbf.solvir-tmp-abc", true, false},      // not the pattern
      {".Quilmar_Base.kbf.solvir-tmp-abcdefg", true, false},
      {".Quilmar_Base.kbf.solvir-tmp-ab cd!", true, false},
      {".Other.kbf.solvir-tmp-a1B2c3", true, false},
      {"Quilmar_Base.kbf.new-backup", true, false},  // a user's copy
      {"Quilmar_Base.kbf.new-a1B2c3", true, false},
      {"notes.txt", true, false},
      // In the backups folder: copies a kill cut short, by the same rule.
      {"Quilmar_Base.kbf.backups/.000007 2026-12-12T22-41-07 отмена.kbf.solvir-tmp-Q1w2E3", true,
       true},
      {"Quilmar_Base.kbf.backups/.2026-12-12T22-41-07 отмена.kbf.solvir-tmp-Q1w2E3", true, true},
      {"Quilmar_Base.kbf.backups/.000008 2026-12-12T22-41-07 отмена.kbf.solvir-tmp-zzzzzz", false,
       false},
      {"Quilmar_Base.kbf.backups/.notes.txt.solvir-tmp-Q1w2E3", true, false},  // no backup's
      {"Quilmar_Base.kbf.backups/000009 2026-12-12T22-41-07 отмена.kbf", true, false},
  };
  // Backup copies in this folder follow the same rule, but a temporary whose name is not a
  // backup's is kept.
  std::filesystem::create_directory("Quilmar_Base.kbf.backups");
  for (const auto& f : files) {
    WriteBytes(f.name, "x");
    // Files set an hour back count as old against the limit of 600, while fresh ones do not.
    if (f.old) std::filesystem::last_write_time(f.name, old);
  }
  // Three removals: the old temporary beside the base and the two old temporaries of backup
  // copies.
  EXPECT_EQ(RemoveLeftoverFiles(BaseFileName, 600), 3);
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(f.name), !f.removed) << f.name;
  EXPECT_EQ(ReadBytes(BaseFileName), base);
}

// An append writes in place, and every other name of the file would see it:
// a hard-linked copy would get the record, and a header that does not count
// it. A file with a second name gets a new file instead, also when a step of
// that fails.
TEST_F(BaseFileTest, AnAppendNeverReachesAnotherNameOfTheFile) {
  struct Case {
    const char* name;
    std::optional<fault::Spec> fault;
  };
  const Case cases[] = {
      {"the disk works", std::nullopt},
      {"the write fails", fault::Spec{io::Op::Write, 1, ENOSPC}},
      {"the flush fails", fault::Spec{io::Op::Sync, 1, EIO}},
      {"the rename fails", fault::Spec{io::Op::Rename, 1, EIO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("copy.kbf");
    BaseStore store = MakeBase({u"A"}, {{1, 1, u"one", u"", u""}});
    const std::string before = ReadBytes(BaseFileName);
    ASSERT_EQ(::link(BaseFileName, "copy.kbf"), 0);
    BaseText list;
    const BaseTail tail = LoadBase(BaseFileName, list, store.table, store.header);
    store.header.recordCount = 2;
    store.table[2] = Scrambled({1, 2, u"two", u"", u""}, store.header);
    std::optional<fault::InjectedFault> injected;
    if (c.fault) injected.emplace(*c.fault);
    bool threw = false;
    try {
      // The append receives LoadBase's tail start along with the record and the header.
      AppendRecord(BaseFileName, store.table[2], store.header, tail.start);
    } catch (const StoreError&) {
      threw = true;
    }
    injected.reset();
    EXPECT_EQ(threw, c.fault.has_value());
    EXPECT_EQ(ReadBytes("copy.kbf"), before);
    EXPECT_EQ(ParseBaseFile(BaseFileName).records.size(), threw ? 1u : 2u);
    // The two names stay one file only when the append failed. After a success the base is a new
    // file, and the hard-linked copy keeps the old bytes.
    EXPECT_EQ(std::filesystem::equivalent(BaseFileName, "copy.kbf"), threw);
    // No temporary file may remain, whether the replacement succeeded or failed.
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_FALSE(IsTempFileOf(BaseFileName, e.path().filename().string())) << e.path();
  }
}

TEST_F(BaseFileTest, NewFilesBesideTheBaseCarryTheLeftoverPattern) {
  std::string temp;
  // CreateBeside makes a new file next to the base and returns its path through temp. Its name
  // must match the leftover pattern, so a killed run's file can be cleaned up later.
  io::File file = io::File::CreateBeside(BaseFileName, temp);
  EXPECT_TRUE(IsTempFileOf(BaseFileName, std::filesystem::path(temp).filename())) << temp;
  io::RemoveQuietly(temp);
  // The prefix keeps the folder and puts a dot before the file name.
  EXPECT_EQ(TempFilePrefix("sub/dir/Base.kbf"), "sub/dir/.Base.kbf.solvir-tmp-");
}

TEST_F(BaseFileTest, ErrorsNameTheFileAndTheReason) {
  BaseStore store;
  BaseText list;
  store.table.resize(1);
  try {
    LoadBase("missing.kbf", list, store.table, store.header);
    FAIL();
  } catch (const StoreError& e) {
    // StoreError carries the path and errno, and its message names both the file and the system's
    // reason.
    EXPECT_EQ(e.file(), "missing.kbf");
    EXPECT_EQ(e.osError(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("missing.kbf"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
  }
}

}  // namespace
}  // namespace solvir

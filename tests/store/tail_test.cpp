// What lies behind the records a header counts, and the writes around it:
// reading reports it and changes nothing, an append writes over what is no
// record, a repair counts whole records in; and writes through symbolic links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "store/basefile.h"
#include "store/codepage.h"
#include "store/coding.h"
#include "store/file_io.h"
#include "store/store_error.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;
using testing::PlainRecord;
using testing::StoreTest;

std::string RecordBytes(int32_t section, const std::string& name, const std::string& text = "") {
  std::string bytes;
  PutFixed32(&bytes, section);
  PutFixed32(&bytes, 1);
  PutLengthPrefixed(&bytes, name);
  PutLengthPrefixed(&bytes, text);
  PutLengthPrefixed(&bytes, "");
  return bytes;
}

// A base of two sections and two records, then one of these behind them.
struct TailCase {
  const char* name;
  std::string tail;
  int32_t records;      // whole records the tail holds
  int64_t recordBytes;  // bytes they take
};

const std::string kWhole = RecordBytes(2, "lost", "text");
const std::string kOther = RecordBytes(1, "also lost");

std::string WithDescriptionLength(std::string record, int32_t length) {
  EncodeFixed32(record.data() + 13, length);  // behind a one-byte name
  return record;
}

std::vector<TailCase> TailCases() {
  return {
      {"nothing", "", 0, 0},
      {"part of a record", kWhole.substr(0, 14), 0, 0},
      {"the fixed fields alone", kWhole.substr(0, 8), 0, 0},
      {"one whole record", kWhole, 1, int64_t(kWhole.size())},
      {"two whole records", kWhole + kOther, 2, int64_t(kWhole.size() + kOther.size())},
      {"a whole record and part of one", kWhole + kOther.substr(0, 25), 1, int64_t(kWhole.size())},
      // What a crash can leave when the file grew but its data never reached the disk.
      {"zero bytes the size of records", std::string(60, '\0'), 0, 0},
      {"a record of a section not in the list", RecordBytes(3, "x"), 0, 0},
      {"a record whose text runs past the end", WithDescriptionLength(RecordBytes(1, "x"), 100), 0,
       0},
      {"a record with a negative text length", WithDescriptionLength(RecordBytes(1, "x"), -1), 0,
       0},
  };
}

class TailTest : public StoreTest {
 protected:
  // The base without a tail; the file then gets `tail` appended.
  std::string MakeWithTail(const std::string& tail) {
    MakeBase({u"A", u"B"}, {{1, 1, u"one", u"d", u"e"}, {2, 1, u"two", u"", u""}});
    const std::string clean = ReadBytes(BaseFileName);
    WriteBytes(BaseFileName, clean + tail);
    return clean;
  }

  std::vector<std::string> Names(const std::string& file) {
    const ParsedBase base = ParseBaseFile(file);
    std::vector<std::string> names;
    for (const auto& rec : base.records) names.push_back(CryptText(rec.name, base.hat));
    return names;
  }
};

TEST_F(TailTest, ReadingReportsTheTailAndChangesNothing) {
  for (const TailCase& c : TailCases()) {
    SCOPED_TRACE(c.name);
    const std::string clean = MakeWithTail(c.tail);
    const std::string before = ReadBytes(BaseFileName);
    const BaseTail expected{int64_t(clean.size()), int64_t(c.tail.size()), c.records,
                            c.recordBytes};
    EXPECT_EQ(ParseBaseFile(BaseFileName).tail, expected);

    BaseStore store;
    ASSERT_TRUE(ReadBaseHeader(BaseFileName, store.header));
    store.AllocateTable();
    BaseText list;
    EXPECT_EQ(LoadBase(BaseFileName, list, store.table, store.header), expected);
    EXPECT_EQ(store.header.recordCount, 2);
    EXPECT_EQ(ReadBytes(BaseFileName), before);  // byte for byte, whatever it holds
  }
}

// The next append lands right behind the last counted record, so nothing of a
// torn record is read as part of the new one; both ways of calling it.
TEST_F(TailTest, AnAppendWritesOverWhatFollowsTheRecords) {
  for (const bool knowsTheEnd : {true, false}) {
    for (const TailCase& c : TailCases()) {
      SCOPED_TRACE(std::string(c.name) + (knowsTheEnd ? "" : ", end looked up"));
      const std::string clean = MakeWithTail(c.tail);
      BaseStore store;
      ReadBaseHeader(BaseFileName, store.header);
      store.AllocateTable();
      BaseText list;
      const BaseTail tail = LoadBase(BaseFileName, list, store.table, store.header);
      store.header.recordCount = 3;
      store.table[3] = Scrambled({1, 2, u"new", u"", u""}, store.header);
      if (knowsTheEnd) {
        const int64_t end = AppendRecord(BaseFileName, store.table[3], store.header, tail.start);
        EXPECT_EQ(end, int64_t(ReadBytes(BaseFileName).size()));
      } else {
        AppendRecord(BaseFileName, store.table[3], store.header);
      }
      const std::string after = ReadBytes(BaseFileName);
      EXPECT_EQ(after.substr(80, clean.size() - 80), clean.substr(80));
      EXPECT_EQ(Names(BaseFileName), (std::vector<std::string>{"one", "two", "new"}));
      EXPECT_EQ(ParseBaseFile(BaseFileName).tail.bytes, 0);
    }
  }
}

// Every step of an append over a torn tail failing in turn: the file still
// counts the old records, and never shows a whole record behind them that the
// user did not finish adding.
TEST_F(TailTest, AFailedAppendOverATornTailLeavesTheOldBase) {
  const io::Op ops[] = {io::Op::Open, io::Op::Truncate, io::Op::Write, io::Op::Sync};
  for (const io::Op op : ops) {
    for (int nth = 1; nth <= 2; ++nth) {
      SCOPED_TRACE(::testing::Message() << "op " << int(op) << " #" << nth);
      const std::string clean = MakeWithTail(kWhole.substr(0, 20));
      BaseStore store;
      ReadBaseHeader(BaseFileName, store.header);
      store.AllocateTable();
      BaseText list;
      const int64_t end = LoadBase(BaseFileName, list, store.table, store.header).start;
      store.header.recordCount = 3;
      store.table[3] = Scrambled({1, 2, u"new", u"", u""}, store.header);
      int seen = 0;
      io::SetFaultHook([&](io::Op o, size_t& bytes) {
        if (o != op || ++seen != nth) return 0;
        bytes /= 2;
        return EIO;
      });
      bool threw = false;
      try {
        AppendRecord(BaseFileName, store.table[3], store.header, end);
      } catch (const StoreError&) {
        threw = true;
      }
      io::SetFaultHook(nullptr);
      const ParsedBase after = ParseBaseFile(BaseFileName);
      if (threw) {
        EXPECT_EQ(after.records.size(), 2u);
        EXPECT_EQ(after.tail.records, 0);
        EXPECT_EQ(ReadBytes(BaseFileName).substr(0, clean.size()), clean);
      } else {
        EXPECT_EQ(after.records.size(), 3u);
        EXPECT_EQ(after.tail.bytes, 0);
      }
    }
  }
}

TEST_F(TailTest, RepairCountsWholeRecordsInAndKeepsTheFileAsItWas) {
  for (const TailCase& c : TailCases()) {
    SCOPED_TRACE(c.name);
    const std::string clean = MakeWithTail(c.tail);
    const std::string before = ReadBytes(BaseFileName);
    const RepairResult result = RepairBase(BaseFileName);
    EXPECT_EQ(result.tail.records, c.records);
    if (c.tail.empty()) {
      EXPECT_EQ(result.keptName, "");
      EXPECT_EQ(ReadBytes(BaseFileName), before);
      EXPECT_FALSE(fs::exists("Quilmar_Base.kbf.before-repair"));
      continue;
    }
    EXPECT_EQ(result.keptName, "Quilmar_Base.kbf.before-repair");
    EXPECT_EQ(ReadBytes(result.keptName), before);
    // The header counts the records; everything else is as it was, the date
    // and bytes 76..79 included, up to the end of the last whole record.
    const std::string after = ReadBytes(BaseFileName);
    std::string expected = before.substr(0, clean.size() + size_t(c.recordBytes));
    EncodeFixed32(expected.data() + 72, 2 + c.records);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ParseBaseFile(BaseFileName).records.size(), size_t(2 + c.records));
    fs::remove(result.keptName);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1);  // nothing else left
  }
}

TEST_F(TailTest, RepairNeverReplacesAnEarlierCopy) {
  MakeWithTail(kWhole);
  const std::string before = ReadBytes(BaseFileName);
  WriteBytes("Quilmar_Base.kbf.before-repair", "an earlier copy");
  EXPECT_THROW(RepairBase(BaseFileName), StoreError);
  EXPECT_EQ(ReadBytes(BaseFileName), before);
  EXPECT_EQ(ReadBytes("Quilmar_Base.kbf.before-repair"), "an earlier copy");
}

TEST_F(TailTest, RepairThatFailsLeavesTheBaseAndNoCopy) {
  for (const io::Op op : {io::Op::Write, io::Op::Sync, io::Op::Rename}) {
    for (int nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE(::testing::Message() << "op " << int(op) << " #" << nth);
      MakeWithTail(kWhole);
      const std::string before = ReadBytes(BaseFileName);
      int seen = 0;
      io::SetFaultHook([&](io::Op o, size_t&) { return o == op && ++seen == nth ? EIO : 0; });
      bool threw = false;
      try {
        RepairBase(BaseFileName);
      } catch (const StoreError&) {
        threw = true;
      }
      io::SetFaultHook(nullptr);
      if (threw) {
        EXPECT_EQ(ReadBytes(BaseFileName), before);
      }
      if (threw && fs::exists("Quilmar_Base.kbf.before-repair")) {
        EXPECT_EQ(ReadBytes("Quilmar_Base.kbf.before-repair"), before);
      }
      fs::remove("Quilmar_Base.kbf.before-repair");
      EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1);
    }
  }
}

// A base reached through a link is written where the link leads; the link
// stays a link, and one that leads nowhere gets no new base.
TEST_F(TailTest, WritesGoWhereALinkLeads) {
  fs::create_directory("real");
  MakeBase({u"A"}, {{1, 1, u"one", u"", u""}}, "real/base.kbf");
  fs::create_symlink("real/base.kbf", "link.kbf");
  BaseStore store = MakeBase({u"A", u"B"}, {{1, 1, u"one", u"", u""}}, "link.kbf");
  EXPECT_TRUE(fs::is_symlink("link.kbf"));
  EXPECT_EQ(Names("real/base.kbf"), std::vector<std::string>{"one"});
  EXPECT_EQ(ParseBaseFile("real/base.kbf").hat.sectionCount, 2);

  const int64_t end = ParseBaseFile("link.kbf").end;
  store.header.recordCount = 2;
  store.table[2] = Scrambled({2, 1, u"two", u"", u""}, store.header);
  AppendRecord("link.kbf", store.table[2], store.header, end);
  WriteBaseHeader("link.kbf", store.header);
  WriteBytes("real/base.kbf", ReadBytes("real/base.kbf") + kWhole);
  RepairBase("link.kbf");
  EXPECT_TRUE(fs::is_symlink("link.kbf"));
  EXPECT_TRUE(fs::exists("real/base.kbf.before-repair"));
  EXPECT_EQ(ParseBaseFile("real/base.kbf").records.size(), 3u);
  // Leftovers are looked for beside the file the link leads to.
  WriteBytes("real/.base.kbf.solvir-tmp-abcdef", "x");
  fs::last_write_time("real/.base.kbf.solvir-tmp-abcdef",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(RemoveLeftoverFiles("link.kbf", 600), 1);

  fs::create_symlink("missing/base.kbf", "dangling.kbf");
  BaseHeader hat;
  NewBaseHeader(hat, kToday);
  RecordTable table(100);
  EXPECT_THROW(WriteBaseHeader("dangling.kbf", hat), StoreError);
  EXPECT_THROW(SaveBase("dangling.kbf", "", table, hat, -1, -1), StoreError);
  EXPECT_TRUE(fs::is_symlink("dangling.kbf"));
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 3);  // real, link, dangling
}

}  // namespace
}  // namespace solvir

// Damaged and hostile base files: each gives a clear error naming the byte
// offset, never a crash, never an allocation beyond the file's size, and never
// a change to what the program holds.
#include <gtest/gtest.h>

#include <cstring>

#include "alloc_probe.h"
#include "basefile.h"
#include "coding.h"
#include "store_error.h"
#include "store_fixture.h"

namespace solvir {
namespace {

using testing::AllocationProbe;
using testing::StoreTest;

class HostileFileTest : public StoreTest {
 protected:
  // Two sections, three records with texts: every byte of it is needed.
  std::string ValidBase() {
    MakeBase({u"Первый", u"Второй"}, {{1, 1, u"Один", u"Описание\r\nв две строки", u"Пример"},
                                      {2, 1, u"Два", u"", u""},
                                      {1, 2, u"Три", u"d", u"e"}});
    return ReadBytes(BaseFileName);
  }

  // Asserts a clear corruption error at `offset` and no allocation beyond the file.
  void ExpectDamage(const std::string& bytes, int64_t offset, const std::string& label) {
    WriteBytes(BaseFileName, bytes);
    AllocationProbe probe;
    try {
      ParseBaseFile(BaseFileName);
      ADD_FAILURE() << label << ": no error";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::Corruption) << label << ": " << e.what();
      if (offset >= 0) {
        EXPECT_EQ(e.offset(), offset) << label << ": " << e.what();
      }
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    }
    EXPECT_LE(probe.largest(), std::max<size_t>(bytes.size(), 4096)) << label;
  }

  static std::string Patched(std::string bytes, size_t at, int32_t value) {
    EncodeFixed32(bytes.data() + at, value);
    return bytes;
  }
};

TEST_F(HostileFileTest, EveryTruncationIsReportedWithinTheFile) {
  const std::string full = ValidBase();
  for (size_t n = 0; n < full.size(); ++n) {
    const std::string cut = full.substr(0, n);
    WriteBytes(BaseFileName, cut);
    try {
      ParseBaseFile(BaseFileName);
      ADD_FAILURE() << "no error at length " << n;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::Corruption) << e.what();
      EXPECT_GE(e.offset(), 0) << e.what();
      EXPECT_LE(e.offset(), static_cast<int64_t>(n)) << e.what();
    }
  }
}

// Bytes behind the counted records are not read as records; they are reported
// (tail_test.cpp tells whole records from the rest).
TEST_F(HostileFileTest, BytesAfterTheLastRecordAreReportedNotRead) {
  const std::string full = ValidBase();
  const ParsedBase clean = ParseBaseFile(BaseFileName);
  WriteBytes(BaseFileName, full + std::string("\x05\x00\x00\x00half a record", 17));
  const ParsedBase padded = ParseBaseFile(BaseFileName);
  ASSERT_EQ(padded.records.size(), clean.records.size());
  for (size_t i = 0; i < clean.records.size(); ++i)
    EXPECT_EQ(padded.records[i].example, clean.records[i].example);
  EXPECT_EQ(padded.end, clean.end);
  EXPECT_EQ(padded.tail, (BaseTail{clean.end, 17, 0, 0}));
}

TEST_F(HostileFileTest, ImpossibleFieldsAreCaughtWhereTheyStand) {
  const std::string full = ValidBase();
  const size_t listLength = static_cast<size_t>(DecodeFixed32(full.data() + 80));
  const size_t record1 = 84 + listLength;
  const size_t name1 = record1 + 8;
  const size_t last = full.size() - 4 - 1;  // the last record's example: "e"
  const std::string headerOnly = Patched(full.substr(0, 80), 72, 0);
  struct Case {
    const char* label;
    std::string bytes;
    int64_t offset;
  };
  const Case cases[] = {
      {"tiny file", full.substr(0, 10), 10},
      {"wrong signature",
       [&] {
         auto b = full;
         b[1] = 'x';
         return b;
       }(),
       0},
      {"unknown version",
       [&] {
         auto b = full;
         b[4] = 2;
         return b;
       }(),
       4},
      {"negative record count", Patched(full, 72, -1), 72},
      {"huge record count", Patched(full, 72, 0x7fffff00), -1},
      {"negative list length", Patched(full, 80, -1), 80},
      {"huge list length", Patched(full, 80, 0x7fffffff), 80},
      {"list length cut short", full.substr(0, 82), 80},
      {"negative name length", Patched(full, name1, -5), int64_t(name1)},
      {"huge name length", Patched(full, name1, 0x7fffffff), int64_t(name1)},
      {"huge example length", Patched(full, last, 0x40000000), int64_t(last)},
      {"header-only with records", Patched(headerOnly, 72, 3), 72},
      {"header-only with a list", Patched(headerOnly, 76, 5), 76},
  };
  for (const auto& c : cases) ExpectDamage(c.bytes, c.offset, c.label);
}

TEST_F(HostileFileTest, ReadBaseHeaderOnlyReturnsCountsTheFileCanHold) {
  const std::string full = ValidBase();
  // The record table is sized from this count: a huge one must not pass.
  WriteBytes(BaseFileName, Patched(full, 72, 0x7fffff00));
  BaseHeader hat{};
  try {
    ReadBaseHeader(BaseFileName, hat);
    FAIL() << "no error";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.offset(), 72);
  }
  EXPECT_EQ(hat.recordCount, 0);
  WriteBytes(BaseFileName, full.substr(0, 40));
  EXPECT_THROW(ReadBaseHeader(BaseFileName, hat), StoreError);
}

TEST_F(HostileFileTest, FailedLoadLeavesMemoryAsItWas) {
  BaseStore store = MakeBase({u"A"}, {{1, 1, u"keep me", u"", u""}});
  const std::string full = ReadBytes(BaseFileName);
  WriteBytes(BaseFileName, full.substr(0, full.size() - 1));
  BaseText list = "list";
  const BaseHeader before = store.header;
  EXPECT_THROW(LoadBase(BaseFileName, list, store.table, store.header), StoreError);
  EXPECT_EQ(list, "list");
  EXPECT_EQ(std::memcmp(&store.header, &before, sizeof before), 0);
  EXPECT_EQ(CryptText(store.table[1].name, store.header), "keep me");
}

}  // namespace
}  // namespace solvir

// Damaged and hostile base files: each gives a clear error naming the byte
// offset, never a crash, never an allocation beyond the file's size, and never
// a change to what the program holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/store/alloc_probe.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "store/coding.h"
#include "store/store_error.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

using testing::AllocationProbe;
using testing::PlainRecord;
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

  // Every reader of a whole base: the one that holds the file, and the one
  // that slides a window over it, with and without the texts.
  struct NamedReader {
    const char* name;
    void (*read)();
  };
  static constexpr NamedReader Readers[] = {
      {"ParseBaseFile", [] { (void)ParseBaseFile(BaseFileName); }},
      {"ScanBaseFile", [] { (void)ScanBaseFile(BaseFileName, [](auto&, int32_t, auto&) {}); }},
      {"ScanBaseFile without texts", [] { (void)ScanBaseFile(BaseFileName, {}, false); }},
      {"LoadBase into a new table",
       [] {
         RecordTable table(8);
         BaseText list;
         BaseHeader hat{};
         (void)LoadBase(BaseFileName, list, table, hat);
       }},
  };

  // Asserts a clear corruption error at `offset` from every reader, the same
  // from each, and no allocation beyond the file.
  void ExpectDamage(const std::string& bytes, int64_t offset, const std::string& label) {
    WriteBytes(BaseFileName, bytes);
    std::string first;
    for (const NamedReader& reader : Readers) {
      SCOPED_TRACE(reader.name);
      AllocationProbe probe;
      try {
        reader.read();
        ADD_FAILURE() << label << ": no error";
      } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Corruption) << label << ": " << e.what();
        if (offset >= 0) {
          EXPECT_EQ(e.offset(), offset) << label << ": " << e.what();
        }
        EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
        if (first.empty()) first = e.what();
        EXPECT_EQ(e.what(), first) << label;
      }
      EXPECT_LE(probe.largest(), std::max<size_t>(bytes.size(), 4096)) << label;
    }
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
    for (const NamedReader& reader : Readers) {
      try {
        reader.read();
        ADD_FAILURE() << reader.name << ": no error at length " << n;
      } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Corruption) << e.what();
        EXPECT_GE(e.offset(), 0) << e.what();
        EXPECT_LE(e.offset(), static_cast<int64_t>(n)) << e.what();
      }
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

// A load that fails, in the walk or for want of room, leaves what the program
// holds as it was: a new table's slots (which the walk fills as it goes) are
// empty again, and a loaded table keeps its records.
TEST_F(HostileFileTest, FailedLoadLeavesMemoryAsItWas) {
  BaseStore held = MakeBase({u"A"}, {{1, 1, u"keep me", u"", u"e"}, {1, 2, u"and me", u"d", u""}});
  held.table.resize(4);  // room for 3 records
  MakeBase({u"A"}, {{1, 1, u"x", u"y", u"z"}, {1, 2, u"x", u"", u""}, {1, 3, u"", u"", u"z"}});
  const std::string three = ReadBytes(BaseFileName);
  MakeBase({u"A"}, {{1, 1, u"a", u"", u""},
                    {1, 2, u"b", u"", u""},
                    {1, 3, u"c", u"", u""},
                    {1, 4, u"d", u"", u""}});
  const std::string four = ReadBytes(BaseFileName);
  struct Damage {
    const char* label;
    std::string bytes;
    StoreError::Kind kind;
  };
  const Damage damages[] = {
      {"the last record cut short", three.substr(0, three.size() - 1),
       StoreError::Kind::Corruption},
      {"more records than the table has room for", four, StoreError::Kind::Usage},
  };
  struct Table {
    const char* label;
    RecordTable table;
  };
  const Table tables[] = {{"a new table", RecordTable(4)}, {"a loaded table", held.table}};
  for (const Damage& damage : damages) {
    WriteBytes(BaseFileName, damage.bytes);
    for (const Table& before : tables) {
      SCOPED_TRACE(std::string(damage.label) + ", " + before.label);
      RecordTable table = before.table;
      BaseHeader hat = held.header;
      BaseText list = "list";
      try {
        LoadBase(BaseFileName, list, table, hat);
        ADD_FAILURE() << "no error";
      } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), damage.kind) << e.what();
      }
      EXPECT_EQ(list, "list");
      EXPECT_EQ(std::memcmp(&hat, &held.header, sizeof hat), 0);
      ASSERT_EQ(table.size(), before.table.size());
      for (size_t slot = 0; slot < table.size(); ++slot) {
        const SubsectionRecord& got = table[slot];
        const SubsectionRecord& had = before.table[slot];
        EXPECT_TRUE(got.section == had.section && got.position == had.position &&
                    got.name == had.name && got.description == had.description &&
                    got.example == had.example && got.name.owned() == had.name.owned())
            << "slot " << slot;
      }
    }
  }
}

// The readers against each other on sound bases, and what a loaded table
// holds.
class ReaderTest : public StoreTest {
 protected:
  // Records that straddle the pieces the readers take the file in (the
  // megabyte window a scan slides, the smaller pieces a load reads while it
  // walks), texts bigger than either, and fields behind such a text.
  std::vector<PlainRecord> MakeBigBase() {
    constexpr size_t Piece = 1 << 20;
    const std::u16string big(Piece + 4096, u'ж');
    const std::u16string almost(Piece - 30, u'q');
    std::vector<PlainRecord> records;
    for (int i = 0; i < 40; ++i)
      records.push_back({1, i + 1, u"n", std::u16string(30000, u'a'), u"e"});
    records.push_back({2, 1, u"big", big, u""});
    records.push_back({1, 41, u"after", u"", big});
    records.push_back({2, 2, almost, u"x", u"y"});
    for (int i = 0; i < 3; ++i) records.push_back({1, 42 + i, u"tail", u"", u""});
    // The last bytes of the file lie a piece behind the last length.
    records.push_back({2, 3, u"last", u"", big});
    MakeBase({u"A", u"B"}, records);
    return records;
  }
};

TEST_F(ReaderTest, ScanBaseFileSeesWhatParseBaseFileReads) {
  const std::vector<PlainRecord> records = MakeBigBase();
  const ParsedBase parsed = ParseBaseFile(BaseFileName);
  ASSERT_EQ(parsed.records.size(), records.size());

  for (const bool texts : {true, false}) {
    SCOPED_TRACE(texts ? "with texts" : "without texts");
    int32_t seen = 0;
    const BaseLayout layout = ScanBaseFile(
        BaseFileName,
        [&](const BaseLayout& head, int32_t index, const SubsectionRecord& rec) {
          EXPECT_EQ(head.listText, parsed.listText);
          ASSERT_EQ(index, ++seen);
          const SubsectionRecord& expected = parsed.records[static_cast<size_t>(index - 1)];
          EXPECT_EQ(rec.section, expected.section);
          EXPECT_EQ(rec.position, expected.position);
          if (texts) {
            EXPECT_TRUE(rec.name == expected.name && rec.description == expected.description &&
                        rec.example == expected.example)
                << "record " << index;
          } else {
            EXPECT_TRUE(rec.name.empty() && rec.description.empty() && rec.example.empty());
          }
        },
        texts);
    EXPECT_EQ(seen, static_cast<int32_t>(records.size()));
    EXPECT_EQ(layout.end, parsed.end);
    EXPECT_EQ(layout.tail, parsed.tail);
    EXPECT_EQ(layout.hat.recordCount, parsed.hat.recordCount);
  }
}

// A load fills a new table as it walks and a loaded one after the walk; a
// table whose slots hold records only from some slot on gets both.
TEST_F(ReaderTest, LoadBaseHoldsWhatParseBaseFileReads) {
  const std::vector<PlainRecord> records = MakeBigBase();
  const ParsedBase parsed = ParseBaseFile(BaseFileName);
  BaseStore fresh;
  ASSERT_TRUE(ReadBaseHeader(BaseFileName, fresh.header));
  fresh.AllocateTable();
  const SubsectionRecord held{9, 9, "held", "", ""};
  BaseStore loaded = fresh;
  for (size_t slot = 1; slot < loaded.table.size(); ++slot) loaded.table[slot] = held;
  BaseStore partly = fresh;
  partly.table[5] = held;
  struct Case {
    const char* label;
    BaseStore& store;
  };
  for (const Case& c : {Case{"a new table", fresh}, Case{"a loaded table", loaded},
                        Case{"a table holding slot 5", partly}}) {
    SCOPED_TRACE(c.label);
    BaseText list;
    const BaseTail tail = LoadBase(BaseFileName, list, c.store.table, c.store.header);
    EXPECT_EQ(tail, parsed.tail);
    EXPECT_EQ(list, parsed.listText);
    ASSERT_EQ(c.store.table.size(), records.size() + SpareSlots);
    const BaseHeader& hat = c.store.header;
    for (size_t i = 0; i < records.size(); ++i) {
      const SubsectionRecord& got = c.store.table[i + 1];
      const PlainRecord& expected = records[i];
      EXPECT_TRUE(got.section == expected.section && got.position == expected.position &&
                  FromBaseText(CryptText(got.name, hat)) == expected.name &&
                  FromBaseText(CryptText(got.description, hat)) == expected.description &&
                  FromBaseText(CryptText(got.example, hat)) == expected.example &&
                  !got.name.owned())
          << "slot " << i + 1;
    }
  }
}

// A loaded table holds the file's bytes once: its texts point into them, an
// assigned text gets storage of its own, a copy never points into a buffer it
// does not keep, and a reload lets the old bytes go.
TEST_F(ReaderTest, LoadedTextsAreViewsOfTheFileUntilAssigned) {
  MakeBase({u"A"}, {{1, 1, u"один", u"описание", u"пример"}, {1, 2, u"два", u"", u"e"}});
  BaseStore store;
  ASSERT_TRUE(ReadBaseHeader(BaseFileName, store.header));
  store.AllocateTable();
  BaseText list;
  LoadBase(BaseFileName, list, store.table, store.header);
  ASSERT_TRUE(store.table.bytes);
  const char* begin = store.table.bytes->data();
  const char* end = begin + store.table.bytes->size();
  auto inFile = [&](const StoredText& t) {
    return t.data() >= begin && t.data() + t.size() <= end;
  };
  EXPECT_TRUE(inFile(store.table[1].name) && !store.table[1].name.owned());
  EXPECT_TRUE(inFile(store.table[1].description));

  SubsectionRecord copy = store.table[1];
  EXPECT_TRUE(copy.name.owned());
  EXPECT_FALSE(inFile(copy.name));
  EXPECT_EQ(copy.name, store.table[1].name);

  // Moved within the table, as a delete closes its gap: still a view.
  std::move(store.table.begin() + 2, store.table.end(), store.table.begin() + 1);
  EXPECT_TRUE(inFile(store.table[1].name) && !store.table[1].name.owned());

  store.table[1].description = CryptText("новое", store.header);
  EXPECT_TRUE(store.table[1].description.owned());
  EXPECT_EQ(std::string_view(store.table[1].description), CryptText("новое", store.header));

  // A slot behind the records that still pointed into the old bytes is emptied.
  store.table[5] = SubsectionRecord{1, 9, StoredText::View(begin + 90, 3), {}, {}};
  const std::weak_ptr<const FileBytes> old = store.table.bytes;
  LoadBase(BaseFileName, list, store.table, store.header);
  EXPECT_TRUE(old.expired());
  EXPECT_TRUE(store.table[5].name.empty());
  EXPECT_EQ(store.table[1].name, copy.name);
  EXPECT_EQ(FromBaseText(CryptText(store.table[2].name, store.header)), u"два");
}

}  // namespace
}  // namespace solvir

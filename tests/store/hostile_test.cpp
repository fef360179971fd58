// Damaged and hostile base files: each gives a clear error naming the byte
// offset, never a crash, never an allocation beyond the file's size, and never
// a change to what the program holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "alloc_probe.h"
#include "basefile.h"
#include "codepage.h"
#include "coding.h"
#include "store_error.h"
#include "store_fixture.h"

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

// The readers against each other on sound bases, and what a loaded table
// holds.
class ReaderTest : public StoreTest {};

// Records that straddle the window a scan slides over the file, texts bigger
// than the window, and fields behind such a text: the scan hands over what
// the whole-file read holds.
TEST_F(ReaderTest, ScanBaseFileSeesWhatParseBaseFileReads) {
  constexpr size_t Window = 1 << 20;
  const std::u16string big(Window + 4096, u'ж');
  const std::u16string almost(Window - 30, u'q');
  std::vector<PlainRecord> records;
  for (int i = 0; i < 40; ++i)
    records.push_back({1, i + 1, u"n", std::u16string(30000, u'a'), u"e"});
  records.push_back({2, 1, u"big", big, u""});
  records.push_back({1, 41, u"after", u"", big});
  records.push_back({2, 2, almost, u"x", u"y"});
  for (int i = 0; i < 3; ++i) records.push_back({1, 42 + i, u"tail", u"", u""});
  MakeBase({u"A", u"B"}, records);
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

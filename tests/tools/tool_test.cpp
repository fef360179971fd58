// solvir-kbf run as a separate process on bases built with the store routines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "store/coding.h"
#include "tests/tools/run_tool.h"
#include "store/section_list.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;

constexpr double kDate = 46000;

struct PlainRecord {
  int32_t section;
  int32_t position;
  std::u16string name;
  std::u16string description;
  std::u16string example;
};

using Result = testing::ToolResult;

// Reads the whole file as raw bytes, embedded zeros included. A file that cannot be opened reads
// as an empty string, so a comparison against a missing file fails instead of throwing.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so shorter contents never leave bytes of an earlier write behind.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// char16_t and QChar are both 16-bit UTF-16 units, so the buffer is taken as it is. Passing the
// size keeps embedded zeros that a zero-terminated constructor would cut off.
QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Counts newline characters. A single message ending in a newline counts 1, and a last line
// without one is not counted. The tests use this to insist on exactly one error line.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Each test works in a fresh directory of its own; the tool's output goes to
// files beside it, so the working directory holds only what the tool made.
class ToolTest : public ::testing::Test {
 protected:
  // mkdtemp fills the trailing XXXXXX in place, which is why the pattern lives in a mutable
  // string. Switching into work_ makes the relative file names used by the tests and the tool
  // resolve there.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "solvir-kbf-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    work_ = root_ / "work";
    fs::create_directory(work_);
    oldDir_ = fs::current_path();
    fs::current_path(work_);
    // Pins today to kDate, so anything the tool saves during a test carries the same date as the
    // bases built here; the byte-for-byte comparisons rely on this.
    SetTodayForTesting(kDate);
  }

  void TearDown() override {
    SetTodayForTesting(-1);
    // The working directory lies inside root_, so it is left before the tree is removed.
    fs::current_path(oldDir_);
    fs::remove_all(root_);
  }

  // stdoutFile is handed to the tool options unchanged; one test passes /dev/full so that the
  // tool's output cannot be written.
  Result Run(const std::vector<std::string>& args, const std::string& stdoutFile = {}) {
    testing::ToolOptions options;
    options.stdoutFile = stdoutFile;
    return testing::RunTool(args, root_, options);
  }

  // A base saved twice, the second time with one more section, so that bytes
  // 76..79 (the previous list length) differ from bytes 80..83.
  static void MakeBase(const std::string& file, const std::vector<std::u16string>& sections,
                       const std::vector<PlainRecord>& records) {
    // The header counts are set from the given vectors before the table is allocated and filled.
    BaseStore store;
    NewBaseHeader(store.header, kDate);
    store.header.sectionCount = static_cast<int32_t>(sections.size());
    store.header.recordCount = static_cast<int32_t>(records.size());
    store.AllocateTable();
    for (size_t i = 0; i < records.size(); ++i) {
      // Records fill the table from slot 1 onward; slot 0 is left as AllocateTable made it.
      SubsectionRecord& rec = store.table[i + 1];
      rec.section = records[i].section;
      rec.position = records[i].position;
      // Each text is converted to the base's code page and then scrambled under this header before
      // it is stored.
      rec.name = CryptText(ToBaseText(records[i].name), store.header);
      rec.description = CryptText(ToBaseText(records[i].description), store.header);
      rec.example = CryptText(ToBaseText(records[i].example), store.header);
    }
    // The first save writes a list one section shorter, so the second save leaves two different
    // list lengths in the header; the dump test depends on them differing.
    const std::vector<std::u16string> fewer(sections.begin(), sections.end() - 1);
    SaveBase(file, MakeSectionListText(fewer, store.header), store.table, store.header, -1, -1);
    SaveBase(file, MakeSectionListText(sections, store.header), store.table, store.header, -1, -1);
  }

  static void MakeHeaderOnlyBase(const std::string& file) {
    // The file holds a header and nothing after it; check must report it as 0 sections and 0
    // records.
    BaseHeader hat;
    NewBaseHeader(hat, kDate);
    WriteBaseHeader(file, hat);
  }

  // Names, multi-line text, a zero byte, control characters and the one byte
  // code page 1251 leaves undefined.
  static const std::vector<std::u16string>& KnownSections() {
    // Function-local static: it is built once, and the returned reference stays valid for every
    // test.
    static const std::vector<std::u16string> sections{u"Глаголы", u"Second", u"Третий"};
    return sections;
  }
  static const std::vector<PlainRecord>& KnownRecords() {
    // The records are out of section order (1, 3, 1), the second has an empty name and
    // description, and section 3 is the last one in KnownSections.
    static const std::vector<PlainRecord> records{
        {1, 1, u"Быть", u"строка 1\r\nстрока 2", std::u16string(u"a\0b", 3)},
        {3, 1, u"", u"", u"\x01\t конец \u0098"},
        {1, 2, u"Иметь", u"«кавычки» — тире №", u""},
    };
    return records;
  }
  static void MakeKnownBase(const std::string& file) {
    MakeBase(file, KnownSections(), KnownRecords());
  }

  // Returns the sorted names of everything in work_, each followed by a space, so a test can
  // compare the whole directory against a literal such as "base.kbf base.kbf.lock ".
  std::string Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names) list += name + " ";
    return list;
  }

  fs::path root_;
  fs::path work_;
  fs::path oldDir_;
};

// Both a header-only base and a full one must pass with exit 0, one summary line and nothing on
// stderr.
TEST_F(ToolTest, CheckAcceptsSoundBases) {
  MakeHeaderOnlyBase("new.kbf");
  MakeKnownBase("full.kbf");
  const Result fresh = Run({"check", "new.kbf"});
  EXPECT_EQ(fresh.code, 0) << fresh.err;
  EXPECT_EQ(fresh.out, "new.kbf: ok, 0 sections, 0 records\n");
  EXPECT_EQ(fresh.err, "");
  const Result full = Run({"check", "full.kbf"});
  EXPECT_EQ(full.code, 0) << full.err;
  EXPECT_EQ(full.out, "full.kbf: ok, 3 sections, 3 records\n");
  EXPECT_EQ(full.err, "");
}

TEST_F(ToolTest, CheckNamesTheDamageAndItsOffset) {
  MakeKnownBase("good.kbf");
  const std::string good = ReadBytes("good.kbf");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Copies the good bytes and overwrites the 4 bytes at offset with value. As the case names
  // state, offset 72 holds the record count and offset 80 the list length.
  auto with32 = [&](size_t offset, int32_t value) {
    std::string bytes = good;
    EncodeFixed32(bytes.data() + offset, value);
    return bytes;
  };
  // Only the first byte of the magic is changed.
  std::string badMagic = good;
  badMagic[0] = 'X';
  // Each case breaks one thing: one byte cut from the end, a file of only 50 bytes, a wrong first
  // byte, a header field made negative, or a list length of 1 << 30 that runs past the file.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 1)},
      {"shorter than the header", good.substr(0, 50)},
      {"bad magic", badMagic},
      {"negative list length", with32(80, -1)},
      {"negative record count", with32(72, -5)},
      {"list past the end", with32(80, 1 << 30)},
  };
  // Every fault must give exit 1, nothing on stdout, and exactly one stderr line that names the
  // file and an offset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("bad.kbf", c.bytes);
    const Result r = Run({"check", "bad.kbf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("bad.kbf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("offset"), std::string::npos) << r.err;
  }

  // A file that does not exist still gives a one-line error naming it, with the same exit code.
  const Result missing = Run({"check", "missing.kbf"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(Lines(missing.err), 1) << missing.err;
  EXPECT_NE(missing.err.find("missing.kbf"), std::string::npos) << missing.err;
}

// Builds one record as the tool reads it: section, position 9, and three length-prefixed texts.
// The 4+4 fixed bytes, the 33-character name and three prefixes add up to the 53 bytes the repair
// test expects, so each prefix takes 4 bytes.
std::string WholeRecord(int32_t section) {
  std::string bytes;
  PutFixed32(&bytes, section);
  PutFixed32(&bytes, 9);
  PutLengthPrefixed(&bytes, "added when the program was killed");
  PutLengthPrefixed(&bytes, "");
  PutLengthPrefixed(&bytes, "");
  return bytes;
}

// A base that reads well can still hold what the program cannot show or would
// lose: check names it, exits 1, and leaves the file as it is.
TEST_F(ToolTest, CheckNamesWhatTheProgramWouldLoseOrNotShow) {
  MakeKnownBase("good.kbf");
  const std::string good = ReadBytes("good.kbf");
  struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> says;
  };
  // The first case keeps 30 of a record's 53 bytes, so the tail cannot form a record. The third
  // appends 2 whole records and one stray byte.
  const Case cases[] = {
      {"part of a record behind the counted ones",
       [&] { WriteBytes("bad.kbf", good + WholeRecord(1).substr(0, 30)); },
       {"bad.kbf: 30 bytes follow the last of the 3 records the header counts and are no whole "
        "record",
        "'solvir-kbf repair bad.kbf' cuts them off now"}},
      {"a whole record behind them",
       [&] { WriteBytes("bad.kbf", good + WholeRecord(3)); },
       {"bytes follow the last of the 3 records the header counts and read as 1 whole record",
        "'solvir-kbf repair bad.kbf' counts them in"}},
      {"whole records and then none",
       [&] { WriteBytes("bad.kbf", good + WholeRecord(1) + WholeRecord(2) + "\x01"); },
       {"read as 2 whole records, the other 1 are none"}},
      {"a record of section 0",
       [] {
         // With two sections only 1 to 2 are valid, so section 0 here and section 3 in the next
         // case are both reported by the record's 1-based place.
         MakeBase("bad.kbf", {u"A", u"B"}, {{1, 1, u"a", u"", u""}, {0, 1, u"b", u"", u""}});
       },
       {"bad.kbf: record 2: section 0 is not in the section list (1 to 2)"}},
      {"a record behind the list",
       [] {
         MakeBase("bad.kbf", {u"A", u"B"}, {{3, 1, u"a", u"", u""}});
       },
       {"bad.kbf: record 1: section 3 is not in the section list (1 to 2)"}},
      {"a repeated section name",
       [] {
         MakeBase("bad.kbf", {u"Глаголы", u"B", u"Глаголы"}, {});
       },
       {"bad.kbf: section 3 \"Глаголы\" has the same name as section 1"}},
      {"names alike in the code page",
       [] {
         MakeBase("bad.kbf", {u"A", u"日本", u"中国"}, {});
       },
       {"bad.kbf: section 3 \"??\" has the same name as section 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no file, so bytes from the previous case cannot carry over.
    fs::remove("bad.kbf");
    c.make();
    const std::string before = ReadBytes("bad.kbf");
    const Result r = Run({"check", "bad.kbf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1) << r.err;  // one fault in each
    for (const std::string& words : c.says)
      EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
    // check only reads: the file must keep its exact bytes.
    EXPECT_EQ(ReadBytes("bad.kbf"), before);
  }
}

TEST_F(ToolTest, RepairCountsWholeRecordsInAndKeepsTheFileAsItWas) {
  MakeKnownBase("base.kbf");
  const std::string good = ReadBytes("base.kbf");
  // Appends one whole record of section 2 and four stray bytes; repair should count the record in
  // and cut the 4 bytes off.
  WriteBytes("base.kbf", good + WholeRecord(2) + "torn");
  const std::string before = ReadBytes("base.kbf");

  const Result r = Run({"repair", "base.kbf"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "base.kbf: counted in 1 record (53 bytes), cut off 4 bytes that were no record; the "
            "file as it was is kept as base.kbf.before-repair\n");
  // The kept copy is the file exactly as it was before the repair, stray bytes included.
  EXPECT_EQ(ReadBytes("base.kbf.before-repair"), before);
  // The 3 known records plus the one counted in make 4.
  EXPECT_EQ(Run({"check", "base.kbf"}).out, "base.kbf: ok, 3 sections, 4 records\n");

  // Nothing more to do: nothing is written, and the kept copy stays as it is.
  const std::string repaired = ReadBytes("base.kbf");
  const Result again = Run({"repair", "base.kbf"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "base.kbf: nothing to repair\n");
  EXPECT_EQ(ReadBytes("base.kbf"), repaired);
  EXPECT_EQ(ReadBytes("base.kbf.before-repair"), before);

  // An earlier copy is never replaced.
  WriteBytes("base.kbf", before);
  // The torn file is put back while base.kbf.before-repair still exists, so repair must refuse
  // with exit 1, name the copy, and leave the base as it is.
  const Result kept = Run({"repair", "base.kbf"});
  EXPECT_EQ(kept.code, 1);
  EXPECT_NE(kept.err.find("base.kbf.before-repair"), std::string::npos) << kept.err;
  EXPECT_EQ(ReadBytes("base.kbf"), before);
}

TEST_F(ToolTest, RepairLeavesABaseTheProgramHasOpen) {
  MakeKnownBase("base.kbf");
  WriteBytes("base.kbf", ReadBytes("base.kbf") + WholeRecord(1));
  const std::string before = ReadBytes("base.kbf");
  // An exclusive flock on base.kbf.lock makes the base look open in the program. O_CLOEXEC keeps
  // the tool's process from inheriting the descriptor, so only the test holds the lock.
  const int lock = ::open("base.kbf.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const Result r = Run({"repair", "base.kbf"});
  ::close(lock);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the program has this base open"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes("base.kbf"), before);
  // Only the base and its lock file remain: repair made no copy and left no other file.
  EXPECT_EQ(Files(), "base.kbf base.kbf.lock ");

  // Repairing a base that does not exist fails before any lock file is created for it.
  const Result missing = Run({"repair", "missing.kbf"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(Files(), "base.kbf base.kbf.lock ");  // not even a lock file for it
}

TEST_F(ToolTest, DumpShowsTheHeaderAndThePlainTexts) {
  MakeKnownBase("base.kbf");
  const std::string file = ReadBytes("base.kbf");
  // Bytes 76..79 hold the list length from the earlier save. The assert makes sure MakeBase
  // produced two different values, so the listLength check below can tell which field dump
  // reports.
  const int32_t headerListLength = DecodeFixed32(file.data() + 76);
  ASSERT_NE(headerListLength, DecodeFixed32(file.data() + 80));

  const Result r = Run({"dump", "base.kbf"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A zero byte stays in the text as a JSON escape.
  EXPECT_NE(r.out.find(R"("a\u0000b")"), std::string::npos);

  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonObject dump = doc.object();
  EXPECT_EQ(dump["format"].toString(), "solvir-kbf dump 1");

  const QJsonObject header = dump["header"].toObject();
  EXPECT_EQ(header["magic"].toString(), "kbf");
  EXPECT_EQ(header["version"].toInt(), 1);
  EXPECT_EQ(header["savedDate"].toDouble(), kDate);
  // MakeBase sets neither the key text nor the title, so these are the values NewBaseHeader put
  // in, shown as plain text.
  EXPECT_EQ(header["keyText"].toString(), Q(u"Сольв1"));
  EXPECT_EQ(header["baseTitle"].toString(), Q(u"база зорсан"));
  EXPECT_EQ(header["sectionCount"].toInt(), 3);
  EXPECT_EQ(header["recordCount"].toInt(), 3);
  // listLength reports bytes 76..79 as they are stored, not the length of the list that follows.
  EXPECT_EQ(header["listLength"].toInt(), headerListLength);

  const QJsonArray sections = dump["sections"].toArray();
  ASSERT_EQ(sections.size(), 3);
  for (qsizetype i = 0; i < sections.size(); ++i)
    EXPECT_EQ(sections[i].toString(), Q(KnownSections()[static_cast<size_t>(i)]));

  const QJsonArray records = dump["records"].toArray();
  ASSERT_EQ(records.size(), 3);
  // Records come out in file order and must match the known plain texts, including the zero byte,
  // the control characters and the undefined byte.
  for (qsizetype i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const PlainRecord& want = KnownRecords()[static_cast<size_t>(i)];
    const QJsonObject got = records[i].toObject();
    EXPECT_EQ(got["section"].toInt(), want.section);
    EXPECT_EQ(got["position"].toInt(), want.position);
    EXPECT_EQ(got["name"].toString(), Q(want.name));
    EXPECT_EQ(got["description"].toString(), Q(want.description));
    EXPECT_EQ(got["example"].toString(), Q(want.example));
  }
}

// A full base and a header-only one both go through dump, import and dump again; the second dump
// must match the first exactly.
TEST_F(ToolTest, ImportOfADumpGivesBackTheSameBase) {
  MakeKnownBase("original.kbf");
  MakeHeaderOnlyBase("new.kbf");
  for (const char* name : {"original.kbf", "new.kbf"}) {
    SCOPED_TRACE(name);
    const std::string base = name;
    const Result first = Run({"dump", base});
    ASSERT_EQ(first.code, 0) << first.err;
    WriteBytes(base + ".json", first.out);
    // import takes the JSON file and then the name of the base to create.
    const Result import = Run({"import", base + ".json", "copy-" + base});
    ASSERT_EQ(import.code, 0) << import.err;
    EXPECT_EQ(import.err, "");
    const Result second = Run({"dump", "copy-" + base});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
  }
  // Same store routines, same key: the very same bytes, date and bytes 76..79 included.
  EXPECT_EQ(ReadBytes("copy-original.kbf"), ReadBytes("original.kbf"));
}

TEST_F(ToolTest, ImportScramblesUnderTheKeyTextOfTheJson) {
  MakeKnownBase("base.kbf");
  QJsonObject dump =
      QJsonDocument::fromJson(QByteArray::fromStdString(Run({"dump", "base.kbf"}).out)).object();
  QJsonObject header = dump["header"].toObject();
  header["keyText"] = Q(u"Другой ключ 19 байт");  // exactly the 19 bytes the field holds
  header["baseTitle"] = QString();
  dump["header"] = header;
  WriteBytes("rekeyed.json", QJsonDocument(dump).toJson().toStdString());

  // Importing uses the edited header; the date is the pinned kDate.
  const Result import = Run({"import", "rekeyed.json", "rekeyed.kbf"});
  ASSERT_EQ(import.code, 0) << import.err;
  const Result again = Run({"dump", "rekeyed.kbf"});
  ASSERT_EQ(again.code, 0) << again.err;
  // The re-dump must equal the edited JSON. This shows the new key text and the empty title were
  // stored, and the texts read back correctly under the new key.
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(again.out)).object(), dump);
  // The bytes after the header differ from the original, so the texts were scrambled again under
  // the new key and not copied over.
  EXPECT_NE(ReadBytes("rekeyed.kbf").substr(HeaderSize), ReadBytes("base.kbf").substr(HeaderSize));
}

TEST_F(ToolTest, ImportNeverOverwritesAFile) {
  MakeKnownBase("base.kbf");
  WriteBytes("base.json", Run({"dump", "base.kbf"}).out);
  // The length of 31 is given so the zero in the middle stays in the string.
  const std::string precious("precious bytes\0 of another file", 31);
  WriteBytes("taken.kbf", precious);

  const Result r = Run({"import", "base.json", "taken.kbf"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes("taken.kbf"), precious);
}

TEST_F(ToolTest, ImportRefusesBadJsonAndLeavesNoFile) {
  // A minimal dump the importer accepts: two sections and one record in section 1. Each case below
  // changes one field of it.
  const QByteArray valid = R"({"format": "solvir-kbf dump 1",
    "header": {"magic": "kbf", "version": 1, "savedDate": 46000, "keyText": "key",
               "baseTitle": "title", "sectionCount": 2, "recordCount": 1, "listLength": 0},
    "sections": ["one", "two"],
    "records": [{"section": 1, "position": 1, "name": "n", "description": "d", "example": "e"}]})";
  const QJsonObject base = QJsonDocument::fromJson(valid).object();
  ASSERT_FALSE(base.isEmpty());
  WriteBytes("valid.json", valid.toStdString());
  // Without this check, every case below could fail for the wrong reason. The baseline listing is
  // taken after it, so it includes valid.json and valid.kbf.
  ASSERT_EQ(Run({"import", "valid.json", "valid.kbf"}).code, 0);
  const std::string filesBefore = Files();

  // part selects where key is set: nullptr means the top level, "records" means the first record,
  // and any other name means that nested object. Qt JSON containers are values, so every changed
  // level is assigned back up to dump.
  auto edited = [&](const char* part, const char* key, const QJsonValue& value) {
    QJsonObject dump = base;
    if (part == nullptr) {
      dump[key] = value;
    } else if (std::string(part) == "records") {
      QJsonArray records = dump["records"].toArray();
      QJsonObject record = records[0].toObject();
      record[key] = value;
      records[0] = record;
      dump["records"] = records;
    } else {
      QJsonObject object = dump[part].toObject();
      object[key] = value;
      dump[part] = object;
    }
    return QJsonDocument(dump).toJson().toStdString();
  };
  QJsonObject noRecords = base;
  noRecords.remove("records");

  struct Case {
    const char* name;
    std::string json;
    const char* says;
  };
  // Each case must be refused with one line containing says. "key text too long" has 20 characters
  // against the field's 19 bytes, 3e9 is above the int32 maximum 2147483647, and recordCount 2
  // disagrees with the single listed record.
  const Case cases[] = {
      {"not JSON", R"({"format": )", "not valid JSON"},
      {"not an object", "[1, 2]", "object"},
      {"other format", edited(nullptr, "format", "something else 2"), "format"},
      {"bad magic", edited("header", "magic", "kbx"), "magic"},
      {"other version", edited("header", "version", 2), "version"},
      {"key text too long", edited("header", "keyText", Q(u"двадцать букв ровно!")), "keyText"},
      {"zero in title", edited("header", "baseTitle", QString(QChar(0))), "baseTitle"},
      {"date not a number", edited("header", "savedDate", "yesterday"), "savedDate"},
      {"count mismatch", edited("header", "recordCount", 2), "recordCount"},
      {"count not whole", edited("header", "sectionCount", 1.5), "sectionCount"},
      {"line break in a section", edited(nullptr, "sections", QJsonArray{"one", "t\nwo"}),
       "section 2"},
      {"name not a string", edited("records", "name", 7), "record 1: \"name\""},
      {"position out of range", edited("records", "position", 3e9), "record 1: \"position\""},
      {"records missing", QJsonDocument(noRecords).toJson().toStdString(), "records"},
      {"a repeated section name", edited(nullptr, "sections", QJsonArray{"one", "two", "one"}),
       "section 3: the name \"one\" is the name of section 1"},
      // Both become "??" in code page 1251, and the window could not tell them apart.
      {"names alike in the code page", edited(nullptr, "sections", QJsonArray{"日本", "中国"}),
       "section 2"},
      {"section 0", edited("records", "section", 0), "record 1: \"section\" is 0"},
      {"section -1", edited("records", "section", -1), "record 1: \"section\" is -1"},
      {"section behind the list", edited("records", "section", 3),
       "record 1: \"section\" is 3, not a place in \"sections\" (1 to 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = (root_ / "bad.json").string();  // outside the directory watched
    WriteBytes(json, c.json);
    const Result r = Run({"import", json, "out.kbf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A refused import leaves no file behind: no partial out.kbf and nothing else in work_.
    EXPECT_EQ(Files(), filesBefore);
    EXPECT_FALSE(fs::exists("out.kbf"));
  }
}

TEST_F(ToolTest, ImportWarnsAboutCharactersOutsideTheCodePage) {
  // "日本" adds two characters outside the code page and the emoji one more (a surrogate pair
  // counted as one character), which makes the 3 in the warning. "ok?" already holds its question
  // mark and is not counted.
  WriteBytes("wide.json", R"({"format": "solvir-kbf dump 1",
    "header": {"magic": "kbf", "version": 1, "savedDate": 46000, "keyText": "",
               "baseTitle": "", "sectionCount": 1, "recordCount": 1, "listLength": 0},
    "sections": ["日本"],
    "records": [{"section": 1, "position": 1, "name": "ok?", "description": "\ud83d\ude00", "example": ""}]})");
  const Result r = Run({"import", "wide.json", "wide.kbf"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  // Characters outside the code page do not stop the import: it succeeds with a single warning
  // line.
  EXPECT_NE(r.err.find("warning: 3 "), std::string::npos) << r.err;

  const QJsonObject dump =
      QJsonDocument::fromJson(QByteArray::fromStdString(Run({"dump", "wide.kbf"}).out)).object();
  // Each such character is stored as one '?', so the emoji gives one '?' and not two.
  EXPECT_EQ(dump["sections"].toArray()[0].toString(), "??");
  const QJsonObject record = dump["records"].toArray()[0].toObject();
  EXPECT_EQ(record["name"].toString(), "ok?");
  EXPECT_EQ(record["description"].toString(), "?");
}

TEST_F(ToolTest, DumpReportsAFailedWrite) {
  MakeKnownBase("base.kbf");
  // /dev/full rejects every write for lack of space, so the dump cannot be written and must end
  // with exit 1 and one error line.
  const Result r = Run({"dump", "base.kbf"}, "/dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
}

TEST_F(ToolTest, HelpAndUsage) {
  const std::vector<std::vector<std::string>> help{{"--help"},           {"-h"},
                                                   {"check", "--help"},  {"dump", "-h"},
                                                   {"import", "--help"}, {"repair", "--help"}};
  for (const auto& args : help) {
    SCOPED_TRACE(args.back());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0);
    // rfind at position 0 checks that the output starts with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: solvir-kbf", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // An unknown command, a missing or extra operand, or an unknown option is a usage error. It
  // gives exit 2 (faults in files give 1), the usage text on stderr and nothing on stdout.
  const std::vector<std::vector<std::string>> wrong{{},
                                                    {"frob"},
                                                    {"check"},
                                                    {"check", "a", "b"},
                                                    {"import", "a.json"},
                                                    {"repair"},
                                                    {"dump", "--bogus", "x"}};
  for (const auto& args : wrong) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.back());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: solvir-kbf"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace solvir

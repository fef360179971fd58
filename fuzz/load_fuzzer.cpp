// libFuzzer target over everything that reads a base file: the validator, the
// program's start-up (ReadBaseHeader, the table, LoadBase), the texts on their
// way to the window, and a rewrite of whatever loaded. The store reads files,
// so each input is written to a file in a private directory on a tmpfs.
//
// Besides the sanitizers, the target aborts when the readers disagree with
// each other or when a rewrite does not give back the records it was given.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/base.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "store/section_list.h"
#include "store/store_error.h"

namespace {

using namespace solvir;

constexpr double kToday = 45500;

std::string workDir;
std::string inputFile;
std::string savedFile;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "load_fuzzer: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(workDir, ignored);
}

// /dev/shm keeps the per-input file writes off the disk; /tmp is the fallback.
// fuzz/run names a directory of its own, which it removes however the fuzzer
// ends: a finding ends the process without running atexit handlers.
void MakeWorkDir() {
  const char* given = std::getenv("SOLVIR_FUZZ_TMP");
  for (const char* parent : {given, "/dev/shm", "/tmp"}) {
    if (parent == nullptr || *parent == '\0') continue;
    std::string pattern = std::string(parent) + "/solvir-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      workDir = pattern;
      inputFile = workDir + "/input.kbf";
      savedFile = workDir + "/saved.kbf";
      std::atexit(RemoveWorkDir);
      return;
    }
  }
  Fail("cannot create a working directory in /dev/shm or /tmp");
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = ::open(inputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot create the input file");
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put <= 0) Fail("cannot write the input file");
    data += put;
    size -= static_cast<size_t>(put);
  }
  ::close(fd);
}

std::string ReadFileBytes(const std::string& name) {
  std::string b;
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) Fail("cannot reopen a file the fuzzer wrote");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.append(buf, n);
  std::fclose(f);
  return b;
}

std::string HeaderBytes(const BaseHeader& hat) {
  std::string bytes(HeaderSize, '\0');
  EncodeHeader(hat, bytes.data());
  return bytes;
}

bool SameRecord(const SubsectionRecord& a, const SubsectionRecord& b) {
  return a.section == b.section && a.position == b.position && a.name == b.name &&
         a.description == b.description && a.example == b.example;
}

// What the window does with every text of a loaded base: unscramble it and
// turn it into UTF-16. Each step must be reversible.
void ShowText(std::string_view stored, const BaseHeader& hat) {
  const BaseText plain = CryptText(stored, hat);
  Check(CryptText(plain, hat) == stored, "CryptText twice does not give the text back");
  const std::u16string shown = FromBaseText(plain);
  Check(ToBaseText(shown) == plain, "code page 1251 round trip changed a text");
}

// The saved file must read back as the very header, list and records that
// were saved, dated today, and must hold nothing else.
void CheckRewrite(const ParsedBase& loaded, const std::string& input) {
  const ParsedBase saved = ParseBaseFile(savedFile);
  BaseHeader expected = loaded.hat;
  expected.savedDate = kToday;
  Check(HeaderBytes(saved.hat) == HeaderBytes(expected), "rewritten header differs");
  Check(saved.headerListLength == loaded.hat.listLength,
        "bytes 76..79 of a rewrite do not hold the list length held before");
  Check(saved.listText == loaded.listText, "rewritten section list differs");
  Check(saved.records.size() == loaded.records.size(), "rewrite has another record count");
  for (size_t i = 0; i < saved.records.size(); ++i)
    Check(SameRecord(saved.records[i], loaded.records[i]), "rewritten record differs");

  // Byte for byte, the rewrite is the input without its trailing bytes, apart
  // from the date and bytes 76..79; a header-only input gains an empty list.
  const std::string bytes = ReadFileBytes(savedFile);
  Check(bytes.size() >= HeaderSize + 4, "rewrite is shorter than a full base");
  Check(bytes.compare(0, 8, input, 0, 8) == 0, "rewrite changed bytes 0..7");
  Check(bytes.compare(16, 60, input, 16, 60) == 0, "rewrite changed bytes 16..75");
  if (input.size() == HeaderSize) {
    Check(bytes.size() == HeaderSize + 4, "rewrite of a new base is not 84 bytes");
  } else {
    Check(bytes.size() <= input.size(), "rewrite is longer than its input");
    Check(bytes.compare(HeaderSize, std::string::npos, input, HeaderSize,
                        bytes.size() - HeaderSize) == 0,
          "rewrite changed the list or the records");
  }
}

// A rewrite that leaves out the first record and drops the last record's
// section, as the two delete sequences do.
void CheckDeletingRewrite(BaseStore& store, const ParsedBase& loaded) {
  const auto count = static_cast<int32_t>(loaded.records.size());
  if (count == 0) return;
  const int32_t skip = 1;
  const int32_t deleted = loaded.records.back().section;  // -1 drops nothing
  const bool deleting = deleted != -1;
  SaveBase(savedFile, loaded.listText, store.table, store.header, skip, deleted);
  const ParsedBase saved = ParseBaseFile(savedFile);
  size_t next = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const SubsectionRecord& before = loaded.records[static_cast<size_t>(i - 1)];
    if (i == skip || (deleting && before.section == deleted)) continue;
    Check(next < saved.records.size(), "deleting rewrite lost a record");
    const SubsectionRecord& after = saved.records[next++];
    const int32_t section =
        deleting && before.section > deleted ? before.section - 1 : before.section;
    Check(after.section == section, "deleting rewrite numbered a section wrongly");
    Check(after.name == before.name && after.description == before.description &&
              after.example == before.example && after.position == before.position,
          "deleting rewrite changed a record");
    Check(store.table[static_cast<size_t>(i)].section == section,
          "deleting rewrite left the table's section number");
  }
  Check(next == saved.records.size(), "deleting rewrite kept a record it should drop");
  Check(saved.hat.recordCount == static_cast<int32_t>(next),
        "deleting rewrite counts records it did not write");
}

// The repair of a base with something behind its records: the copy holds the
// input, and the repaired file counts the old records and the tail's whole
// ones, with nothing behind them.
void CheckRepair(const ParsedBase& loaded, const std::string& input) {
  const RepairResult result = RepairBase(inputFile);
  Check(result.tail == loaded.tail, "the repair saw another tail");
  Check(ReadFileBytes(result.keptName) == input, "the copy kept by the repair is not the input");
  std::remove(result.keptName.c_str());
  const ParsedBase repaired = ParseBaseFile(inputFile);
  Check(repaired.records.size() == loaded.records.size() + size_t(loaded.tail.records),
        "the repaired base does not count the whole records behind the old ones");
  Check(repaired.tail.bytes == 0, "the repaired base has bytes behind its records");
  for (size_t i = 0; i < loaded.records.size(); ++i)
    Check(SameRecord(repaired.records[i], loaded.records[i]), "the repair changed a record");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWorkDir();
  SetTodayForTesting(kToday);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  WriteInput(data, size);

  // The validator, as `solvir-kbf check` runs it.
  std::optional<ParsedBase> parsed;
  try {
    parsed = ParseBaseFile(inputFile);
  } catch (const StoreError&) {
  }

  // The program's start-up.
  BaseStore store;
  BaseText listText;
  bool loaded = false;
  BaseTail tail;
  try {
    if (ReadBaseHeader(inputFile, store.header)) {
      store.AllocateTable();
      tail = LoadBase(inputFile, listText, store.table, store.header);
      loaded = true;
    }
  } catch (const StoreError&) {
  }
  Check(loaded == parsed.has_value(), "ParseBaseFile and the start-up disagree on the file");
  if (!loaded) return 0;

  // Reading never writes, whatever follows the last record.
  Check(ReadFileBytes(inputFile) == input, "loading the base changed the file");
  Check(tail == parsed->tail, "the readers see other tails");
  Check(tail.start == parsed->end && tail.bytes == parsed->fileSize - parsed->end,
        "the tail is not what follows the last record");
  Check(tail.recordBytes >= 0 && tail.recordBytes <= tail.bytes &&
            (tail.records > 0) == (tail.recordBytes > 0) &&
            tail.recordBytes >= int64_t{tail.records} * 20,
        "the tail's whole records do not add up");

  // Both readers must see the same base.
  Check(HeaderBytes(store.header) == HeaderBytes(parsed->hat), "the readers read other headers");
  Check(listText == parsed->listText, "the readers read other section lists");
  Check(store.header.recordCount == static_cast<int32_t>(parsed->records.size()),
        "the header does not count the records read");
  Check(store.table.size() == parsed->records.size() + SpareSlots,
        "the table is not sized from the record count");
  for (size_t i = 0; i < parsed->records.size(); ++i)
    Check(SameRecord(store.table[i + 1], parsed->records[i]), "the readers read other records");

  // The window's side: the section list and every text.
  size_t nameChars = 0;
  for (const std::u16string& name : ReadSectionListText(listText, store.header))
    nameChars += name.size();
  Check(nameChars <= listText.size(), "the section names are longer than their list");
  ShowText(listText, store.header);
  for (size_t i = 1; i <= parsed->records.size(); ++i) {
    ShowText(store.table[i].name, store.header);
    ShowText(store.table[i].description, store.header);
    ShowText(store.table[i].example, store.header);
  }

  // A rewrite of what loaded, and a deleting rewrite after it.
  try {
    SaveBase(savedFile, listText, store.table, store.header, -1, -1);
    CheckRewrite(*parsed, input);
    CheckDeletingRewrite(store, *parsed);
  } catch (const StoreError& e) {
    std::fprintf(stderr, "load_fuzzer: %s\n", e.what());
    Fail("a base that loaded could not be rewritten and read back");
  }
  if (tail.bytes > 0) {
    try {
      CheckRepair(*parsed, input);
    } catch (const StoreError& e) {
      std::fprintf(stderr, "load_fuzzer: %s\n", e.what());
      Fail("a base that loaded could not be repaired");
    }
  }
  return 0;
}

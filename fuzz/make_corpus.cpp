// Writes the seed corpus of load_fuzzer into a directory: a few small bases
// made with the store's own routines, and a few damaged copies of them.
// Usage: fuzz_make_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "store/coding.h"
#include "store/section_list.h"

namespace {

using namespace solvir;
namespace fs = std::filesystem;

constexpr double kToday = 45500;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Patched(std::string bytes, size_t offset, int32_t value) {
  EncodeFixed32(bytes.data() + offset, value);
  return bytes;
}

SubsectionRecord Record(int32_t section, int32_t position, std::u16string_view name,
                        std::u16string_view description, std::u16string_view example,
                        const BaseHeader& hat) {
  SubsectionRecord rec;
  rec.section = section;
  rec.position = position;
  rec.name = CryptText(ToBaseText(name), hat);
  rec.description = CryptText(ToBaseText(description), hat);
  rec.example = CryptText(ToBaseText(example), hat);
  return rec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: fuzz_make_corpus DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  SetTodayForTesting(kToday);
  const std::string work = (dir / "work.kbf").string();
  fs::remove(work);

  // A new base: the 80-byte header alone.
  BaseStore store;
  NewBaseHeader(store.header, kToday);
  WriteBaseHeader(work, store.header);
  store.AllocateTable();
  WriteBytes(dir / "new-base", ReadBytes(work));

  // The first section: the base takes its full shape, bytes 76..79 still 0.
  std::vector<std::u16string> sections = {u"Общие сведения"};
  ++store.header.sectionCount;
  SaveBase(work, MakeSectionListText(sections, store.header), store.table, store.header, -1, -1);
  WriteBytes(dir / "one-section", ReadBytes(work));

  // Subsections added one by one, as the window does. Texts hold zero bytes
  // before scrambling, and a description that is the key itself, shifted by
  // one as the scrambling takes it, scrambles to zero bytes.
  const BaseHeader& hat = store.header;
  const std::u16string zero(1, u'\0');
  const SubsectionRecord added[] = {
      Record(1, 1, u"Ввод", u"Описание: ввод\r\nвторая строка", u"пример" + zero + u"с нулём", hat),
      Record(1, 2, u"Вывод", u"", u"", hat),
      Record(1, 3, u"Ключ", u"uilmarСольв1Q" + zero + zero + u"ёЁ№€", u"\u0098 и \u00a0", hat),
  };
  for (const SubsectionRecord& rec : added) {
    ++store.header.recordCount;
    store.table[static_cast<size_t>(store.header.recordCount)] = rec;
    AppendRecord(work, rec, store.header, ScanBaseFile(work).end);
  }
  // A second section and a record in it, then a rewrite after a rename.
  sections.push_back(u"Справка");
  ++store.header.sectionCount;
  SaveBase(work, MakeSectionListText(sections, store.header), store.table, store.header, -1, -1);
  ++store.header.recordCount;
  store.table[4] = Record(2, 1, u"Клавиши", u"Enter — принять, Esc — отменить", u"F1", hat);
  AppendRecord(work, store.table[4], store.header, ScanBaseFile(work).end);
  sections[1] = u"Справка и помощь";
  SaveBase(work, MakeSectionListText(sections, store.header), store.table, store.header, -1, -1);
  const std::string records = ReadBytes(work);
  WriteBytes(dir / "records", records);  // bytes 76..79 lag behind the new list

  // Deleting section 1 renumbers section 2, and the header is rewritten.
  sections.erase(sections.begin());
  SaveBase(work, MakeSectionListText(sections, store.header), store.table, store.header, -1, 1);
  store.header.recordCount = 1;
  WriteBaseHeader(work, store.header);
  WriteBytes(dir / "section-deleted", ReadBytes(work));
  fs::remove(work);

  // What an interrupted append leaves: a sound base with bytes after it.
  WriteBytes(dir / "interrupted-append",
             records + std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x07\x00\x00\x00half", 16));

  // What an append killed after its record was on disk but before the header
  // counted it leaves: a whole record behind the counted ones.
  WriteBytes(dir / "append-not-counted", Patched(records, 72, 3));

  // A key text that fills its field with no zero byte.
  std::string longKey = records;
  for (size_t i = 16; i < 36; ++i) longKey[i] = static_cast<char>('A' + (i - 16));
  WriteBytes(dir / "key-without-zero", longKey);

  // Damaged ones: a record cut short, counts and lengths beyond the file.
  const size_t listLength = static_cast<size_t>(DecodeFixed32(records.data() + 80));
  const size_t firstName = 84 + listLength + 8;
  WriteBytes(dir / "cut-in-record", records.substr(0, records.size() - 7));
  WriteBytes(dir / "huge-record-count", Patched(records, 72, 0x7fffff00));
  WriteBytes(dir / "negative-name-length", Patched(records, firstName, -3));
  WriteBytes(dir / "huge-list-length", Patched(records, 80, 0x7ffffff0));
  return 0;
}

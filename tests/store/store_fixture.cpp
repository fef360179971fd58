/*
 * Test fixture: SetUp gives each test a fresh temporary working directory and a pinned date, and
 * TearDown undoes both. MakeBase builds a small base with the store's own routines and saves it.
 */
#include "tests/store/store_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "store/basefile.h"
#include "store/codepage.h"
#include "store/file_io.h"
#include "store/section_list.h"

namespace solvir::testing {

void StoreTest::SetUp() {
  oldDir_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "solvir-store-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of pattern in place, so pattern then names the new directory; on
  // failure the ASSERT ends SetUp early.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  // From here on, relative names such as BaseFileName resolve inside the private directory.
  std::filesystem::current_path(dir_);
  SetTodayForTesting(kToday);
}

void StoreTest::TearDown() {
  io::SetFaultHook(nullptr);
  SetTodayForTesting(-1);
  // The old directory is made current again before the temporary one is removed with everything in
  // it.
  std::filesystem::current_path(oldDir_);
  std::filesystem::remove_all(dir_);
}

SubsectionRecord StoreTest::Scrambled(const PlainRecord& plain, const BaseHeader& hat) {
  SubsectionRecord rec;
  rec.section = plain.section;
  rec.position = plain.position;
  // Texts are converted and then encrypted with this header, so a record only reads back under the
  // same header.
  rec.name = CryptText(ToBaseText(plain.name), hat);
  rec.description = CryptText(ToBaseText(plain.description), hat);
  rec.example = CryptText(ToBaseText(plain.example), hat);
  return rec;
}

BaseStore StoreTest::MakeBase(const std::vector<std::u16string>& sections,
                              const std::vector<PlainRecord>& records, const std::string& file) {
  BaseStore store;
  NewBaseHeader(store.header, kToday);
  store.header.sectionCount = static_cast<int32_t>(sections.size());
  store.header.recordCount = static_cast<int32_t>(records.size());
  store.AllocateTable();
  for (size_t i = 0; i < records.size(); ++i)
    store.table[i + 1] = Scrambled(records[i], store.header);
  SaveBase(file, MakeSectionListText(sections, store.header), store.table, store.header, -1, -1);
  return store;
}

std::string StoreTest::ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

void StoreTest::WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace solvir::testing

// Shared set-up for the store tests: a private working directory and small
// bases built with the store's own routines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"

namespace solvir::testing {

struct PlainRecord {
  int32_t section;
  int32_t position;
  std::u16string name;
  std::u16string description;
  std::u16string example;
};

// Runs each test in a fresh temporary directory with today pinned to a fixed date.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr double kToday = 45500;  // a Tuesday in 2024

  void SetUp() override;
  void TearDown() override;

  // A base with the given sections and records, saved to `file` and returned
  // as the program would hold it afterwards (table sized recordCount + 100).
  BaseStore MakeBase(const std::vector<std::u16string>& sections,
                     const std::vector<PlainRecord>& records,
                     const std::string& file = BaseFileName);

  static std::string ReadBytes(const std::string& file);
  static void WriteBytes(const std::string& file, const std::string& bytes);
  static SubsectionRecord Scrambled(const PlainRecord& plain, const BaseHeader& hat);

  std::filesystem::path dir_;
  std::filesystem::path oldDir_;
};

}  // namespace solvir::testing

namespace solvir {

// An append for a test that does not track where the records end: it reads
// the whole base first to find out, as no caller of the program needs to.
inline void AppendRecord(const std::string& fileName, const SubsectionRecord& record,
                         BaseHeader& hat) {
  AppendRecord(fileName, record, hat, ScanBaseFile(fileName).end);
}

}  // namespace solvir

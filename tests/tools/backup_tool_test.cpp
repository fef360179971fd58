// solvir-kbf backups and restore through the real tool, on backups the
// catalog made as the window makes them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "catalog/backups.h"
#include "store/base_lock.h"
#include "catalog/catalog.h"
#include "tests/tools/run_tool.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;
using solvir::testing::RunTool;
using solvir::testing::StoreTest;

class BackupToolTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    MakeBase({u"Git", u"Linux"}, {{1, 1, u"commit", u"", u""}, {2, 1, u"ls", u"", u""}});
    original_ = ReadBytes(BaseFileName);
    Catalog catalog;
    catalog.Open();
    ASSERT_EQ(catalog.RenameSection(0, u"Гит"), Refusal::None);
    renamed_ = ReadBytes(BaseFileName);
    ASSERT_EQ(catalog.DeleteSection(1), Refusal::None);
    backups_ = ListBackups(fs::absolute(BaseFileName).string());
    ASSERT_EQ(backups_.size(), 2u);
  }

  std::string original_, renamed_;
  std::vector<Backup> backups_;
};

TEST_F(BackupToolTest, BackupsListsWhenWhatAndHowMuchOldestFirst) {
  const auto r = RunTool({"backups", BaseFileName}, dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string firstLine = r.out.substr(0, r.out.find('\n'));
  EXPECT_NE(firstLine.find("\tпереименование раздела\t2 sections\t2 records\t" +
                           std::to_string(original_.size()) + " bytes\t"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\tудаление раздела\t2 sections\t2 records\t"), std::string::npos) << r.out;
  EXPECT_EQ(firstLine.substr(10, 1), " ") << "a readable date first: " << firstLine;

  // A damaged backup is listed as such; the others still are.
  WriteBytes(backups_[1].path, "kbf");
  const auto damaged = RunTool({"backups", BaseFileName}, dir_);
  EXPECT_EQ(damaged.code, 0);
  EXPECT_NE(damaged.out.find("damaged"), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("переименование раздела\t2 sections"), std::string::npos);
}

TEST_F(BackupToolTest, RestorePutsABackupInPlaceAndKeepsTheBaseFirst) {
  const std::string current = ReadBytes(BaseFileName);
  const auto r = RunTool({"restore", backups_[0].path, BaseFileName}, dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(BaseFileName), original_);
  const std::vector<Backup> now = ListBackups(fs::absolute(BaseFileName).string());
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now.back().operation, "восстановление");
  EXPECT_EQ(ReadBytes(now.back().path), current);
  // The backup stays a backup: the base is a copy of it, not a second name.
  EXPECT_EQ(ReadBytes(backups_[0].path), original_);
  EXPECT_FALSE(fs::equivalent(backups_[0].path, BaseFileName));
}

TEST_F(BackupToolTest, RestoreIsRefusedAndChangesNothing) {
  const std::string current = ReadBytes(BaseFileName);
  struct Case {
    const char* name;
    std::function<std::string()> backup;  // prepares the case, gives the BACKUP operand
    const char* says;
  };
  std::unique_ptr<BaseLock> held;
  const Case cases[] = {
      {"while the program has the base open",
       [&] {
         held = BaseLock::TryAcquire(fs::absolute(BaseFileName).string());
         return backups_[0].path;
       },
       "open"},
      {"a backup that is no base",
       [&] {
         held.reset();
         WriteBytes("broken.kbf", original_.substr(0, original_.size() - 3));
         return std::string("broken.kbf");
       },
       "broken.kbf"},
      {"a backup that is not there", [] { return std::string("missing.kbf"); }, "missing.kbf"},
      {"the base itself", [] { return std::string(BaseFileName); }, "itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string backup = c.backup();
    const auto r = RunTool({"restore", backup, BaseFileName}, dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(BaseFileName), current);
    EXPECT_EQ(ListBackups(fs::absolute(BaseFileName).string()).size(), 2u);
  }
}

// Sets the time zone for this process and the tool it runs.
void SetZone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

// A restore keeps the base as it was as the newest backup. With the clock
// (here: the time zone) gone back since the backups before it, its stamp is
// the oldest of all, and a budget that took the oldest stamp first removed it
// at once, while the tool said it was kept.
TEST_F(BackupToolTest, RestoreKeepsTheBaseWhenTheClockWentBack) {
  const char* zone = std::getenv("TZ");
  const std::string oldZone = zone ? zone : "";
  SetZone("UTC-14");
  const std::string target = fs::absolute(BaseFileName).string();
  // Links of the base: each as big as it, so the folder is over its budget.
  for (int i = 0; i < 12; ++i) KeepBackup(target, "изменение текстов", std::time(nullptr));
  SetZone("UTC+12");  // the tool's clock reads 26 hours earlier
  const std::string current = ReadBytes(BaseFileName);
  const auto r = RunTool({"restore", backups_[1].path, BaseFileName}, dir_);
  if (zone)
    ::setenv("TZ", oldZone.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string said = "kept as ";
  const auto at = r.out.find(said);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string kept = r.out.substr(at + said.size(), r.out.size() - at - said.size() - 1);
  EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_EQ(ReadBytes(kept), current);
  const std::vector<Backup> left = ListBackups(target);
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.back().path, fs::absolute(kept).string());
}

TEST_F(BackupToolTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const std::string current = ReadBytes(BaseFileName);
  const std::vector<std::vector<std::string>> commands = {
      {"check", "fifo"},
      {"restore", "fifo", BaseFileName},
      {"restore", backups_[0].path, "fifo"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto r = RunTool(args, dir_);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("fifo: not a regular file"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadBytes(BaseFileName), current);
  EXPECT_EQ(ListBackups(fs::absolute(BaseFileName).string()).size(), 2u);
}

// A backup with whole records behind its counted ones would make a base the
// program opens read-only; the restore leaves the choice to the user.
TEST_F(BackupToolTest, RestoreRefusesABackupWithRecordsItDoesNotCount) {
  MakeBase({u"A"}, {{1, 1, u"one", u"", u""}}, "tail.kbf");
  BaseStore more =
      MakeBase({u"A"}, {{1, 1, u"one", u"", u""}, {1, 2, u"two", u"", u""}}, "more.kbf");
  // "more.kbf" under the header of "tail.kbf": one record more than counted.
  std::string bytes = ReadBytes("more.kbf");
  bytes.replace(0, HeaderSize, ReadBytes("tail.kbf").substr(0, HeaderSize));
  WriteBytes("tail.kbf", bytes);
  const std::string current = ReadBytes(BaseFileName);
  const auto r = RunTool({"restore", "tail.kbf", BaseFileName}, dir_);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("1 whole record(s) follow"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("repair"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(BaseFileName), current);
  EXPECT_EQ(ListBackups(fs::absolute(BaseFileName).string()).size(), 2u);
}

TEST_F(BackupToolTest, BackupsShowsPlantedControlCharactersEscaped) {
  const std::string folder = BackupFolderOf(fs::absolute(BaseFileName).string());
  WriteBytes(folder +
                 "/000099 2026-12-12T22-41-07 a\nb\tc\x01"
                 "d\\e.kbf",
             original_);
  const auto r = RunTool({"backups", BaseFileName}, dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 3u) << r.out;
  EXPECT_NE(r.out.find("\ta\\nb\\tc\\x01d\\\\e\t"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\t'), 3 * 5) << r.out;
}

// Temporary files a killed restore left behind go at the tool's next
// restore, by the window's rule: only old ones, only of this base.
TEST_F(BackupToolTest, RestoreRemovesTheLeftoversOfKilledRestores) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string stale = TempFilePrefix(BaseFileName) + "k1ll3d";
  const std::string young = TempFilePrefix(BaseFileName) + "w0rk1n";
  for (const std::string& name : {stale, young}) WriteBytes(name, original_);
  fs::last_write_time(stale, old);
  const auto r = RunTool({"restore", backups_[0].path, BaseFileName}, dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));
}

}  // namespace
}  // namespace solvir

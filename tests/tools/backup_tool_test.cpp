// solvir-kbf backups and restore through the real tool, on backups the
// catalog made as the window makes them.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace solvir

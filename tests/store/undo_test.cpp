// Backups and undo through the catalog, as the window uses them: every change
// taken back gives the earlier base byte for byte, undos go further back and
// can themselves be taken back, and the backup folder keeps to its budget.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/backups.h"
#include "catalog/base_file.h"
#include "catalog/catalog.h"
#include "tests/common/injected_fault.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;

const std::string kFolder = std::string(BaseFileName) + ".backups";

int SlotNamed(const Catalog& c, const std::u16string& name) {
  for (int32_t slot = 1; slot <= c.RecordCount(); ++slot)
    if (c.Name(slot) == name) return slot;
  return -1;
}

std::vector<std::string> BackupNames() {
  std::vector<std::string> names;
  for (const Backup& b : ListBackups(fs::absolute(BaseFileName).string())) names.push_back(b.name);
  return names;
}

class UndoTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    MakeBase({u"Git", u"Linux", u"Сеть"}, {{1, 1, u"commit", u"Фиксирует.", u"git commit -m x"},
                                           {2, 1, u"ls", u"Список.", u"ls -la"},
                                           {1, 2, u"push", u"", u"git push"},
                                           {3, 1, u"ping", u"ICMP.", u""}});
    catalog_ = std::make_unique<Catalog>();
    catalog_->Open();
  }

  std::string Bytes() const { return ReadBytes(BaseFileName); }

  // Memory holds what the file holds.
  void ExpectMemoryIsFile() {
    Catalog fresh;
    fresh.OpenForReading();
    EXPECT_EQ(catalog_->Sections(), fresh.Sections());
    ASSERT_EQ(catalog_->RecordCount(), fresh.RecordCount());
    for (int32_t slot = 1; slot <= fresh.RecordCount(); ++slot) {
      EXPECT_EQ(catalog_->Record(slot).name, fresh.Record(slot).name);
      EXPECT_EQ(catalog_->Record(slot).section, fresh.Record(slot).section);
      EXPECT_EQ(catalog_->Record(slot).description, fresh.Record(slot).description);
    }
  }

  // Made once the test's own directory is the current one: the catalog
  // takes its base's absolute name at once.
  std::unique_ptr<Catalog> catalog_;
};

struct Operation {
  const char* name;
  std::function<void(Catalog&)> act;
  const char* label;
  bool keepsBackup;
};

const Operation kOperations[] = {
    {"add section", [](Catalog& c) { ASSERT_EQ(c.AddSection(u"Docker").refusal, Refusal::None); },
     "добавление раздела «Docker»", true},
    {"rename section", [](Catalog& c) { ASSERT_EQ(c.RenameSection(0, u"Гит"), Refusal::None); },
     "переименование раздела «Git» в «Гит»", true},
    {"delete section", [](Catalog& c) { ASSERT_EQ(c.DeleteSection(0), Refusal::None); },
     "удаление раздела «Git»", true},
    {"add subsection",
     [](Catalog& c) {
       ASSERT_EQ(c.AddSubsection(1, u"cd", u"Переход.", u"cd /").refusal, Refusal::None);
     },
     "добавление подраздела «cd»", false},
    {"rename subsection",
     [](Catalog& c) {
       ASSERT_EQ(c.RenameSubsection(SlotNamed(c, u"push"), u"pull"), Refusal::None);
     },
     "переименование подраздела «push» в «pull»", true},
    {"delete subsection",
     [](Catalog& c) { ASSERT_EQ(c.DeleteSubsection(SlotNamed(c, u"ls")), Refusal::None); },
     "удаление подраздела «ls»", true},
    {"set texts",
     [](Catalog& c) {
       ASSERT_EQ(c.SetTexts(SlotNamed(c, u"ping"), u"Эхо-запрос.", u"ping -c 3 host"),
                 Refusal::None);
     },
     "изменение текстов «ping»", true},
};

TEST_F(UndoTest, EveryChangeUndoneGivesTheEarlierBaseByteForByte) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    // Only this operation's backups in the folder: the budget would
    // otherwise remove older ones, and names freed that way come back.
    fs::remove_all(kFolder);
    const std::string before = Bytes();
    const std::vector<std::string> earlier = BackupNames();
    auto made = [&earlier] {
      std::vector<Backup> fresh;
      for (const Backup& b : ListBackups(fs::absolute(BaseFileName).string()))
        if (std::find(earlier.begin(), earlier.end(), b.name) == earlier.end()) fresh.push_back(b);
      return fresh;
    };
    op.act(*catalog_);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_NE(Bytes(), before);
    EXPECT_EQ(catalog_->UndoLabel(), op.label);
    // A rewrite keeps the base it replaced, whole; an append keeps nothing.
    const std::vector<Backup> kept = made();
    ASSERT_EQ(kept.size(), op.keepsBackup ? 1u : 0u);
    if (op.keepsBackup) {
      EXPECT_EQ(ReadBytes(kept[0].path), before);
    }

    catalog_->Undo();
    EXPECT_EQ(Bytes(), before);
    ExpectMemoryIsFile();
    // The undo kept the base it replaced too.
    ASSERT_EQ(made().size(), op.keepsBackup ? 2u : 1u);
    EXPECT_EQ(made().back().operation, "отмена");
    // The base takes the next change at once, from the restored state.
    ASSERT_EQ(catalog_->AddSection(u"Ещё").refusal, Refusal::None);
    catalog_->Undo();
    EXPECT_EQ(Bytes(), before);
  }
}

TEST_F(UndoTest, UndoesGoFurtherBackAndCanThemselvesBeUndone) {
  const std::string s0 = Bytes();
  kOperations[1].act(*catalog_);  // rename section
  const std::string s1 = Bytes();
  kOperations[3].act(*catalog_);  // add subsection: an append
  const std::string s2 = Bytes();
  kOperations[5].act(*catalog_);  // delete subsection

  catalog_->Undo();
  EXPECT_EQ(Bytes(), s2);
  EXPECT_EQ(catalog_->UndoLabel(), "добавление подраздела «cd»");
  catalog_->Undo();
  EXPECT_EQ(Bytes(), s1);
  catalog_->Undo();
  EXPECT_EQ(Bytes(), s0);
  EXPECT_EQ(catalog_->UndoLabel(), "");
  EXPECT_THROW(catalog_->Undo(), CatalogError);

  // A new change ends the run of undos: undoing it, then the undos before it,
  // walks forward again through every state.
  ASSERT_EQ(catalog_->AddSection(u"Docker").refusal, Refusal::None);
  catalog_->Undo();
  EXPECT_EQ(Bytes(), s0);
  EXPECT_EQ(catalog_->UndoLabel(), "отмена (переименование раздела «Git» в «Гит»)");
  catalog_->Undo();
  EXPECT_EQ(Bytes(), s1);
  catalog_->Undo();
  EXPECT_EQ(Bytes(), s2);
  ExpectMemoryIsFile();
}

TEST_F(UndoTest, AnOutsideChangeIsNeverUndoneOver) {
  kOperations[2].act(*catalog_);  // delete section
  std::string changed = Bytes();
  changed[40] ^= 1;  // the base title, as another program might write it
  WriteBytes(BaseFileName, changed);
  try {
    catalog_->Undo();
    FAIL() << "the undo went through";
  } catch (const CatalogError& e) {
    EXPECT_NE(std::string(e.what()).find("изменена вне программы"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Bytes(), changed);
}

TEST_F(UndoTest, AGoneBackupIsRefusedAndNothingChanges) {
  kOperations[6].act(*catalog_);  // set texts
  const std::string after = Bytes();
  fs::remove_all(kFolder);
  EXPECT_THROW(catalog_->Undo(), CatalogError);
  EXPECT_EQ(Bytes(), after);
}

TEST_F(UndoTest, ABackupThatCannotBeMadeNeverFailsTheChange) {
  // A file where the folder should be: neither a link nor a copy can be made.
  WriteBytes(kFolder, "in the way");
  const std::string before = Bytes();
  kOperations[1].act(*catalog_);
  EXPECT_NE(Bytes(), before);
  const std::string warning = catalog_->File().TakeBackupWarning();
  EXPECT_NE(warning.find("Изменение записано"), std::string::npos) << warning;
  kOperations[6].act(*catalog_);
  EXPECT_EQ(catalog_->File().TakeBackupWarning(), "") << "said more than once";
  const std::string after = Bytes();
  EXPECT_THROW(catalog_->Undo(), CatalogError);
  EXPECT_EQ(Bytes(), after);
  EXPECT_EQ(ReadBytes(kFolder), "in the way");
}

TEST_F(UndoTest, ADamagedBackupIsNeverPutInPlace) {
  kOperations[2].act(*catalog_);
  const std::string after = Bytes();
  const std::string backup = ListBackups(fs::absolute(BaseFileName).string()).back().path;
  WriteBytes(backup, ReadBytes(backup).substr(0, 100));
  EXPECT_THROW(catalog_->Undo(), CatalogError);
  EXPECT_EQ(Bytes(), after);
  EXPECT_TRUE(catalog_->File().Usable());
}

// What a kill between a backup's link and the rename leaves: a second name of
// the live base among the backups. The next start removes it, or an append
// would change that backup in place.
TEST_F(UndoTest, AStartRemovesBackupsThatAreTheBaseItself) {
  fs::create_directory(kFolder);
  const std::string stray = kFolder + "/2026-12-12T22-41-07 удаление раздела.kbf";
  ASSERT_EQ(::link(BaseFileName, stray.c_str()), 0);
  const std::string other = kFolder + "/2026-12-12T22-41-08 удаление раздела.kbf";
  WriteBytes(other, Bytes());
  catalog_.reset();  // lets the lock go
  Catalog second;
  second.Open();
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_TRUE(fs::exists(other));
  struct stat st {};
  ASSERT_EQ(::stat(BaseFileName, &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// ---------------------------------------------------------------------------
// The budget

struct BudgetCase {
  const char* name;
  std::vector<int64_t> sizes;  // oldest first
  int64_t baseSize;
  size_t kept;
};

TEST_F(UndoTest, TheBudgetKeepsTheNewestTenAndRemovesTheOldestBeyondFiveTimesTheBase) {
  const BudgetCase cases[] = {
      {"within five times the base", std::vector<int64_t>(14, 100), 1000, 14},
      {"beyond it: the oldest go, never the newest ten", std::vector<int64_t>(14, 600), 1000, 10},
      {"beyond it, but ten or fewer", std::vector<int64_t>(10, 5000), 1000, 10},
      {"one big old one goes, and that is enough",
       {3000, 3000, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       1000,
       13},
  };
  const std::string target = fs::absolute(BaseFileName).string();
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kFolder);
    fs::create_directory(kFolder);
    std::vector<std::string> names;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      char stamp[64];
      std::snprintf(stamp, sizeof stamp, "2026-01-%02zuT10-00-00", i + 1);
      names.push_back(std::string(stamp) + " изменение текстов.kbf");
      WriteBytes(kFolder + "/" + names.back(), std::string(static_cast<size_t>(c.sizes[i]), 'x'));
    }
    WriteBytes(kFolder + "/заметки.txt", std::string(100000, 'y'));  // not ours: never counted
    PruneBackups(target, c.baseSize);
    std::vector<std::string> left = BackupNames();
    EXPECT_EQ(left, std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(c.kept),
                                             names.end()));
    EXPECT_TRUE(fs::exists(kFolder + "/заметки.txt"));
  }
}

// The newest backups' names must be on disk before the budget removes older
// ones; when the folder cannot be flushed, nothing is removed.
TEST_F(UndoTest, TheBudgetRemovesNothingWhenTheFolderCannotBeFlushed) {
  const std::string target = fs::absolute(BaseFileName).string();
  for (int i = 0; i < 12; ++i) KeepBackup(target, "отмена", 1700000000);
  {
    fault::InjectedFault flush({io::Op::SyncFolder, 1, EIO});
    EXPECT_EQ(PruneBackups(target, 1), 0);
    EXPECT_TRUE(flush.Fired());
  }
  EXPECT_EQ(ListBackups(target).size(), 12u);
  EXPECT_EQ(PruneBackups(target, 1), 2);
}

// Sets the time zone for as long as it lives, as a user's session or the
// system's rules change it between two changes of the base.
class TimeZone {
 public:
  TimeZone() {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
  }
  ~TimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  void Set(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The clock and the time zone may move back between two backups; the one
// made last is still the newest: listed last and never taken by the budget.
TEST_F(UndoTest, BackupsAreOrderedAsTheyWereMadeWhateverTheClockSays) {
  struct Made {
    std::time_t now;
    const char* tz;
  };
  struct Case {
    const char* name;
    std::vector<Made> made;  // in the order they are made
  };
  constexpr std::time_t t = 1700000000;
  // Central Europe: 2023-10-29 at 03:00 summer time the clocks go back to
  // 02:00. 00:30 UTC is 02:30 summer time, 01:10 UTC is 02:10 winter time.
  const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
  const Case cases[] = {
      {"three in one second", {{t, "UTC0"}, {t, "UTC0"}, {t, "UTC0"}}},
      {"the clock set back an hour", {{t + 3600, "UTC0"}, {t, "UTC0"}}},
      {"the autumn hour", {{1698539400, berlin}, {1698541800, berlin}}},
      {"a time zone further west", {{t, "JST-9"}, {t + 60, "EST5"}}},
      {"back across a day", {{t + 86400, "UTC0"}, {t, "UTC0"}, {t - 86400, "UTC0"}}},
  };
  const std::string target = fs::absolute(BaseFileName).string();
  TimeZone zone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kFolder);
    // Ten backups made before, as in a folder the budget has filled.
    zone.Set("UTC0");
    for (int i = 0; i < 10; ++i) KeepBackup(target, "изменение текстов", t - 7200 + i);
    std::vector<std::string> made;
    for (const Made& m : c.made) {
      zone.Set(m.tz);
      made.push_back(KeepBackup(target, "удаление раздела", m.now).path);
    }
    const std::vector<Backup> listed = ListBackups(target);
    ASSERT_EQ(listed.size(), 10 + made.size());
    for (size_t i = 0; i < made.size(); ++i)
      EXPECT_EQ(listed[10 + i].path, made[i]) << listed[10 + i].name;
    // All are links of one base, so every one beyond the ten is over budget.
    PruneBackups(target, 1);
    const std::vector<Backup> left = ListBackups(target);
    ASSERT_EQ(left.size(), kKeptBackups);
    EXPECT_EQ(left.back().path, made.back());
    for (const std::string& path : made) EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// Backups named before names carried a sequence are older than every
// numbered one, and among themselves ordered by their stamps.
TEST_F(UndoTest, BackupsFromBeforeTheSequenceComeFirst) {
  const std::string target = fs::absolute(BaseFileName).string();
  fs::create_directory(kFolder);
  const std::vector<std::string> old = {
      "2026-12-12T22-41-07 удаление раздела.kbf",
      "2026-12-12T22-41-07 удаление раздела (2).kbf",
      "2027-01-01T00-00-00 отмена.kbf",
  };
  for (const std::string& name : old) WriteBytes(kFolder + "/" + name, Bytes());
  const KeptBackup next = KeepBackup(target, "отмена", 1700000000);
  EXPECT_EQ(fs::path(next.path).filename().string().substr(0, 7), "000001 ");
  const std::vector<Backup> listed = ListBackups(target);
  ASSERT_EQ(listed.size(), 4u);
  for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(listed[i].name, old[i]);
  EXPECT_EQ(listed[1].operation, "удаление раздела");
  EXPECT_EQ(listed[1].number, 2);
  EXPECT_EQ(listed[3].path, next.path);
  EXPECT_EQ(listed[3].sequence, 1u);
  EXPECT_EQ(listed[3].operation, "отмена");
}

TEST(BackupNameTest, OnlyBackupNamesAreTakenForBackups) {
  const struct {
    const char* name;
    bool backup;
  } cases[] = {
      {"000042 2026-12-12T22-41-07 удаление раздела.kbf", true},
      {"1234567 2026-12-12T22-41-07 отмена.kbf", true},  // past a million
      {"2026-12-12T22-41-07 удаление раздела.kbf", true},
      {"2026-12-12T22-41-07 удаление раздела (3).kbf", true},
      {"000000 2026-12-12T22-41-07 отмена.kbf", false},  // numbers start at 1
      {"00042 2026-12-12T22-41-07 отмена.kbf", false},   // too few digits
      {"000042 2026-12-12T22-41-07 .kbf", false},        // no operation
      {"000042 2026-12-12T22-41-07.kbf", false},
      {"000042 2026-12-12 22-41-07 отмена.kbf", false},
      {"000042 2026-12-12T22-41-07 отмена.txt", false},
      {".000042 2026-12-12T22-41-07 отмена.kbf.solvir-tmp-a1B2c3", false},
      {"заметки.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBackupName(c.name), c.backup) << c.name;
  const std::string made = MakeBackupName(42, 1700000000, "отмена");
  EXPECT_TRUE(IsBackupName(made)) << made;
  EXPECT_EQ(made.substr(0, 7), "000042 ");
}

}  // namespace
}  // namespace solvir

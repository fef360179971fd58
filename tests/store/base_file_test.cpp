// The owner of the open base: what it finds at start-up decides whether this
// run may write at all, and opening never changes the file.
#include "catalog/base_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "store/basefile.h"
#include "store/coding.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;

// Bytes of one complete record in file layout: section 1, position 2, then a name and two empty
// texts, each length-prefixed. The tests append it behind the records the header counts.
std::string WholeRecord() {
  std::string bytes;
  PutFixed32(&bytes, 1);
  PutFixed32(&bytes, 2);
  PutLengthPrefixed(&bytes, "half-added");
  PutLengthPrefixed(&bytes, "");
  PutLengthPrefixed(&bytes, "");
  return bytes;
}

// Sorted names of the current folder joined by spaces, so two listings are equal only if no entry
// was added or removed in between.
std::string DirectoryListing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& name : names) list += name + " ";
  return list;
}

class BaseFileOpenTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Every test starts from a base with one section and one record, so the record a test adds
    // becomes number 2.
    MakeBase({u"A"}, {{1, 1, u"one", u"", u""}});
  }

  // Outcome of one open: whether it allowed writes, the notice it gave, and one entry per
  // attempted write in the order header, append, rewrite.
  struct Attempts {
    bool usable = true;
    std::string notice;
    std::vector<std::string> writeErrors;  // empty string: the write went through
  };

  // Opens the base, then tries each of the writes; tells what happened.
  static Attempts OpenAndWrite(const std::string& path = BaseFileName) {
    Attempts a;
    BaseFile file(path);
    BaseStore store;
    BaseText list;
    // Open fills store and list and settles Usable and OpenNotice. The writes below are tried
    // either way, so a read-only open must refuse each one itself.
    file.Open(store, list);
    a.usable = file.Usable();
    a.notice = file.OpenNotice();
    // A write that returns records an empty string, and one that throws CatalogError records its
    // message, so each of the three attempts leaves one entry.
    auto attempt = [&](const std::function<void()>& write) {
      try {
        write();
        a.writeErrors.emplace_back();
      } catch (const CatalogError& e) {
        a.writeErrors.emplace_back(e.what());
      }
    };
    attempt([&] { file.WriteHeader(store.header); });
    // Makes record 2 the newest counted one in memory before asking the file to append it.
    attempt([&] {
      ++store.header.recordCount;
      store.table[2] = Scrambled({1, 2, u"two", u"", u""}, store.header);
      file.Append(store, 2);
    });
    attempt([&] { file.Rewrite(list, store); });
    return a;
  }
};

// Each of these opens read-only, says so once, refuses every write with the
// same reason, and leaves the file byte for byte as it was.
TEST_F(BaseFileOpenTest, WhatMustNotBeWrittenOpensReadOnly) {
  // Each case blocks the fresh base in one way and lists fragments that the notice must contain.
  const struct {
    const char* name;
    std::function<void()> setUp;
    std::vector<const char*> says;
  } cases[] = {
      {"a whole record behind the counted ones",
       [] { WriteBytes(BaseFileName, ReadBytes(BaseFileName) + WholeRecord()); },
       {"1 целый подраздел", "solvir-kbf repair /", "/Quilmar_Base.kbf"}},
      {"two of them",
       [] { WriteBytes(BaseFileName, ReadBytes(BaseFileName) + WholeRecord() + WholeRecord()); },
       {"2 целых подраздела", "solvir-kbf repair"}},
      {"a lock that cannot be taken",
       [] { fs::create_directory("Quilmar_Base.kbf.lock"); },
       {"блокировку", "Quilmar_Base.kbf.lock", "папка, а не файл"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the base and clears any lock folder the previous case made, so no case sees
    // another's damage.
    MakeBase({u"A"}, {{1, 1, u"one", u"", u""}});
    fs::remove_all("Quilmar_Base.kbf.lock");
    c.setUp();
    // Snapshot taken after setUp, so the check at the end shows that the open and the refused
    // writes changed nothing.
    const std::string before = ReadBytes(BaseFileName);
    const Attempts a = OpenAndWrite();
    EXPECT_FALSE(a.usable);
    // rfind from position 0 can only match at the start, so this checks that the notice begins
    // with the fixed read-only wording that names the base.
    EXPECT_EQ(a.notice.rfind("База Quilmar_Base.kbf открыта только для чтения: ", 0), 0u)
        << a.notice;
    for (const char* word : c.says) EXPECT_NE(a.notice.find(word), std::string::npos) << a.notice;
    for (const std::string& error : a.writeErrors) {
      EXPECT_NE(error.find("не записываются"), std::string::npos) << error;
      // Each refusal must quote the whole open notice, so the reason given at write time is the
      // one given at start-up.
      EXPECT_NE(error.find(a.notice), std::string::npos) << error;
    }
    EXPECT_EQ(ReadBytes(BaseFileName), before);
  }
}

// A fragment shorter than a record behind the counted ones is tolerated: the base stays writable
// with no notice, and the next append overwrites the fragment.
TEST_F(BaseFileOpenTest, PartOfARecordBehindTheOthersGoesWithTheNextAddition) {
  const std::string clean = ReadBytes(BaseFileName);
  // A 17-byte prefix of WholeRecord, which is less than the whole record because the name alone is
  // ten bytes after the two eight bytes of numbers.
  WriteBytes(BaseFileName, clean + WholeRecord().substr(0, 17));
  const std::string torn = ReadBytes(BaseFileName);
  BaseFile file(BaseFileName);
  BaseStore store;
  BaseText list;
  file.Open(store, list);
  EXPECT_TRUE(file.Usable());
  EXPECT_EQ(file.OpenNotice(), "");
  EXPECT_EQ(ReadBytes(BaseFileName), torn);  // opening alone changes nothing

  // Count raised by hand to mirror what a caller does before appending record 2.
  store.header.recordCount = 2;
  store.table[2] = Scrambled({1, 2, u"two", u"", u""}, store.header);
  file.Append(store, 2);
  const ParsedBase after = ParseBaseFile(BaseFileName);
  ASSERT_EQ(after.records.size(), 2u);
  EXPECT_EQ(CryptText(after.records[1].name, after.hat), "two");
  // No tail remains after the new record, so the 17-byte fragment was overwritten rather than left
  // between records.
  EXPECT_EQ(after.tail.bytes, 0);
  // From the end of the 80-byte header up to the old end, the clean file is unchanged. Only the
  // header and what lies beyond the old end may differ.
  EXPECT_EQ(ReadBytes(BaseFileName).substr(80, clean.size() - 80), clean.substr(80));
}

// Through a symlink every write lands on the target: the link survives, the target gains record 2,
// and the lock sits beside the target.
TEST_F(BaseFileOpenTest, ABaseReachedThroughALinkStaysBehindTheLink) {
  fs::create_directory("real");
  fs::rename(BaseFileName, "real/base.kbf");
  fs::create_symlink("real/base.kbf", BaseFileName);
  const Attempts a = OpenAndWrite();
  EXPECT_TRUE(a.usable);
  EXPECT_EQ(a.notice, "");
  // Three empty strings mean that the header write, the append and the rewrite all went through.
  EXPECT_EQ(a.writeErrors, std::vector<std::string>(3));
  EXPECT_TRUE(fs::is_symlink(BaseFileName));
  EXPECT_EQ(ParseBaseFile("real/base.kbf").records.size(), 2u);
  EXPECT_TRUE(fs::exists("real/base.kbf.lock"));  // one lock, wherever the base is opened from
}

// A dangling link makes Open throw an error that names the link's target, and nothing is created,
// neither at the target nor beside the link.
TEST_F(BaseFileOpenTest, ALinkThatLeadsNowhereGetsNoNewBase) {
  fs::remove(BaseFileName);
  fs::create_symlink("gone/base.kbf", BaseFileName);
  const std::string listing = DirectoryListing();
  BaseFile file(BaseFileName);
  BaseStore store;
  BaseText list;
  try {
    file.Open(store, list);
    FAIL() << "opened";
  } catch (const CatalogError& e) {
    EXPECT_NE(std::string(e.what()).find("символическая ссылка"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("gone/base.kbf"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(file.Usable());
  // Same listing as before, so no base and no lock file appeared in this folder.
  EXPECT_EQ(DirectoryListing(), listing);
  EXPECT_TRUE(fs::is_symlink(BaseFileName));
}

// Runs `body` as a user that is not root, so that permissions apply: in a
// child process that gives up root, when the tests run as root.
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
  // Only a process that is already non-root runs body in place. Otherwise body runs in a forked
  // child, and its text comes back through a pipe.
  if (::geteuid() != 0) return body();
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string text = "cannot give up root";
    // The group is dropped before the user, because once setuid gives up root the process can no
    // longer change its group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) text = body();
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads until end of file, which comes when the child exits and its write end closes.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

TEST_F(BaseFileOpenTest, WhatThisUserMayNotWriteOpensReadOnly) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    std::function<void()> setUp;
    const char* says;
  } cases[] = {
      {"a file without write permission",
       [&] {
         ::chmod(BaseFileName, 0444);
         ::chmod(".", 0755);
       },
       "в файл "},
      {"a folder without write permission",
       [&] {
         // As root, the file is first handed to the same non-root user, so only the folder's mode
         // can make the open read-only.
         if (root && ::chown(BaseFileName, 65534, 65534) != 0) return;
         ::chmod(BaseFileName, 0644);
         ::chmod(".", 0555);
       },
       "в папку "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(".", 0755);
    // Restores any permission the previous case took away, so MakeBase can overwrite the file.
    if (fs::exists(BaseFileName)) ::chmod(BaseFileName, 0644);
    MakeBase({u"A"}, {{1, 1, u"one", u"", u""}});
    c.setUp();
    const std::string before = ReadBytes(BaseFileName);
    // The child reports as text: a usability line, the notice, then one verdict per write, so the
    // parent can check everything after the child exits.
    const std::string report = AsOrdinaryUser([] {
      const Attempts a = OpenAndWrite();
      std::string text = a.usable ? "usable\n" : "read-only\n";
      text += a.notice + "\n";
      for (const std::string& error : a.writeErrors)
        text += error.find(a.notice) != std::string::npos && !a.notice.empty()
                    ? "refused with the notice\n"
                    : "not refused so: " + error + "\n";
      return text;
    });
    ::chmod(".", 0755);
    if (report == "cannot give up root") GTEST_SKIP() << "root cannot run as another user here";
    EXPECT_EQ(report.rfind("read-only\nБаза Quilmar_Base.kbf открыта только для чтения: ", 0), 0u)
        << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
    // The notice must name the folder's full path.
    EXPECT_NE(report.find(fs::current_path().string()), std::string::npos) << report;
    const std::string refused = "refused with the notice\n";
    // The last three lines must all report a refusal that carries the notice. std::min keeps
    // substr's start at zero when the report is shorter than those lines.
    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), 3 * refused.size())),
              refused + refused + refused)
        << report;
    EXPECT_EQ(ReadBytes(BaseFileName), before);
  }
}

}  // namespace
}  // namespace solvir

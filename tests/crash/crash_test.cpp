// Kills the crash driver with SIGKILL at random moments while it writes the
// base, and checks after every kill that the base is sound and holds exactly
// the content from before or from after the operation that was interrupted.
// The driver goes on from whatever the kill left, as the program would after
// a restart, so leftovers of one kill meet the operations of the next run.
//
// CRASH_KILLS and CRASH_SECONDS in the environment change the number of kills
// (100) and the time they may take (60 s).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "store/base.h"
#include "store/basefile.h"
#include "store/coding.h"
#include "tests/crash/crash_state.h"
#include "store/file_io.h"
#include "store/store_error.h"

namespace solvir::crash {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int WarmUpOperations = 150;
constexpr int FinalOperations = 30;

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts the driver in `dir`; it dies with the test, whatever happens to the test.
pid_t StartDriver(const fs::path& dir, uint64_t seed, int operations) {
  const std::string dirArg = dir.string();
  const std::string seedArg = std::to_string(seed);
  const std::string opsArg = std::to_string(operations);
  const std::string log = (dir / DriverLog).string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (operations >= 0)
      ::execl(CRASH_DRIVER_PATH, CRASH_DRIVER_PATH, dirArg.c_str(), seedArg.c_str(), opsArg.c_str(),
              static_cast<char*>(nullptr));
    else
      ::execl(CRASH_DRIVER_PATH, CRASH_DRIVER_PATH, dirArg.c_str(), seedArg.c_str(),
              static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The command-line checker must agree that the base is sound.
int RunCheck(const fs::path& base) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(SOLVIR_KBF_PATH, SOLVIR_KBF_PATH, "check", base.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int status = Wait(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What the journal of one driver run says the base may hold now.
struct Expectation {
  std::set<uint64_t> allowed;
  std::string during;  // the operation that was cut short, or "" when none was
  bool quiescent = true;
  uint64_t afterHash = 0;
  bool startedUp = false;
};

Expectation Expect(const std::vector<JournalEntry>& journal, std::optional<uint64_t> before) {
  Expectation e;
  uint64_t last = 0;
  std::optional<JournalEntry> open;
  for (const JournalEntry& entry : journal) {
    switch (entry.type) {
      case JournalEntry::Type::State:
        last = entry.hash;
        e.startedUp = true;
        break;
      case JournalEntry::Type::Begin:
        open = entry;
        break;
      case JournalEntry::Type::Done:
        if (!open || open->number != entry.number) throw std::runtime_error("journal out of order");
        last = open->hash;
        open.reset();
        break;
    }
  }
  if (!e.startedUp) {
    // Killed in the start-up, which writes nothing to an existing base.
    e.during = "start-up";
    e.quiescent = false;
    if (before) e.allowed.insert(*before);
    return e;
  }
  e.allowed.insert(last);
  if (open) {
    e.allowed.insert(open->hash);
    e.during = open->kind;
    e.quiescent = false;
    e.afterHash = open->hash;
  }
  return e;
}

std::set<std::string> TempFiles(const fs::path& dir) {
  std::set<std::string> temps;
  const std::string prefix = TempFilePrefix(BaseFileName);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6) {
      temps.insert(name);
    } else {
      EXPECT_TRUE(name == BaseFileName || name == std::string(BaseFileName) + ".lock" ||
                  name == std::string(BaseFileName) + ".backups" || name == JournalFile ||
                  name == DriverLog)
          << "unexpected file " << name;
    }
  }
  return temps;
}

class CrashRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "solvir-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (HasFailure()) {
      std::printf("kept for inspection: %s\n", dir_.c_str());
    } else {
      fs::remove_all(dir_);
    }
  }

  // The base as the readers see it now; fails the test when it is damaged.
  std::optional<uint64_t> ReadBase(const char* when) {
    const fs::path base = dir_ / BaseFileName;
    if (!fs::exists(base)) return std::nullopt;
    try {
      ParsedBase parsed = ParseBaseFile(base.string());
      if (parsed.tail.records > 0) {
        // A kill between an append's record and its header: the record is
        // whole, and the program opens the base read-only until the user
        // counts it in, as here.
        const RepairResult repaired = RepairBase(base.string());
        fs::remove(repaired.keptName);
        ++repairs_;
        parsed = ParseBaseFile(base.string());
      }
      // What an append cut short leaves (no whole record) is reported by the
      // checker and written over by the next append.
      EXPECT_EQ(RunCheck(base), parsed.tail.bytes > 0 ? 1 : 0)
          << "solvir-kbf check judges the base wrongly " << when;
      return ContentHash(parsed);
    } catch (const StoreError& e) {
      ADD_FAILURE() << "damaged base " << when << ": " << e.what();
      return std::nullopt;
    }
  }

  std::string DriverOutput() const { return ReadBytes(dir_ / DriverLog); }

  // Runs the driver for `operations` without a kill; it must finish cleanly.
  std::optional<uint64_t> RunToEnd(uint64_t seed, int operations) {
    const int status = Wait(StartDriver(dir_, seed, operations));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "driver status " << status << "\n"
                                                               << DriverOutput();
    const auto journal = ParseJournal(ReadBytes(dir_ / JournalFile));
    const Expectation e = Expect(journal, std::nullopt);
    EXPECT_TRUE(e.quiescent);
    const std::optional<uint64_t> now = ReadBase("after an uninterrupted run");
    EXPECT_TRUE(now && e.allowed.count(*now)) << "the base is not what the run ended with";
    return now;
  }

  fs::path dir_;
  int repairs_ = 0;
};

TEST_F(CrashRuns, EveryKillLeavesTheBaseBeforeOrAfterTheOperation) {
  const int kills = EnvInt("CRASH_KILLS", 100);
  const auto timeCap = std::chrono::seconds(EnvInt("CRASH_SECONDS", 60));
  std::mt19937_64 rng(20240611);

  // A base of realistic size first, so that the writes take time.
  std::optional<uint64_t> state = RunToEnd(rng(), WarmUpOperations);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(state.has_value());
  const auto size = fs::file_size(dir_ / BaseFileName);
  std::printf("warm-up: %d operations, base of %ju bytes\n", WarmUpOperations,
              static_cast<uintmax_t>(size));

  std::map<std::string, std::pair<int, int>> interrupted;  // kind -> (left before, left after)
  int survived = 0;
  int betweenOperations = 0;
  int operationsDone = 0;
  std::set<std::string> temps = TempFiles(dir_);
  const auto start = Clock::now();
  for (int kill = 1; kill <= kills && Clock::now() - start < timeCap; ++kill) {
    // No journal yet means a kill in the driver's start-up.
    fs::remove(dir_ / JournalFile);
    const pid_t pid = StartDriver(dir_, rng(), -1);
    // The start-up reads the whole base; the writes come after it.
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<int>(5000, 400000)(rng));
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the driver ended by itself (status " << status << ")\n"
        << DriverOutput();

    const std::string when = "after kill " + std::to_string(kill);
    const auto journal = ParseJournal(ReadBytes(dir_ / JournalFile));
    const Expectation e = Expect(journal, state);
    const std::optional<uint64_t> now = ReadBase(when.c_str());
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(now.has_value()) << "the base is gone " << when;
    ASSERT_TRUE(e.allowed.count(*now))
        << "the base " << when << " is neither the one before nor the one after \"" << e.during
        << "\"";
    if (e.startedUp) {
      EXPECT_EQ(journal.front().hash, *state) << "the driver started from another base";
    }
    for (const JournalEntry& entry : journal)
      operationsDone += entry.type == JournalEntry::Type::Done;

    // A kill mid-rewrite may leave its one new file beside the base, no more;
    // a kill between operations leaves none.
    const std::set<std::string> nowTemps = TempFiles(dir_);
    size_t added = 0;
    for (const std::string& t : nowTemps) added += temps.count(t) == 0;
    EXPECT_LE(added, e.quiescent ? 0u : 1u) << when << " during \"" << e.during << "\"";
    temps = nowTemps;

    if (e.quiescent) {
      ++betweenOperations;
    } else {
      auto& [before, after] = interrupted[e.during];
      (*now == e.afterHash ? after : before) += 1;
    }
    state = now;
    ++survived;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // The base the kills left must still take ordinary work.
  RunToEnd(rng(), FinalOperations);

  std::printf("kills survived: %d in %.1f s; %d operations completed between them\n", survived,
              seconds, operationsDone);
  std::printf("  killed between operations: %d\n", betweenOperations);
  for (const auto& [kind, counts] : interrupted)
    std::printf("  killed during %-18s %2d (base left before: %d, after: %d)\n", kind.c_str(),
                counts.first + counts.second, counts.first, counts.second);
  std::printf("  whole records a kill left uncounted, counted in by repair: %d\n", repairs_);
  std::printf("  stray temporary files left: %zu\n", temps.size());
  RecordProperty("kills_survived", survived);
  RecordProperty("stray_temp_files", static_cast<int>(temps.size()));
  EXPECT_GE(survived, std::min(kills, 10)) << "too few kills within the time cap";
}

// What a kill between the two writes of an append leaves: the record is in the
// file, the header does not count it. The next append must not be read as that
// lost record (it was, before LoadBase cut such bytes off).
TEST_F(CrashRuns, AnAppendCutShortIsNotReadInPlaceOfTheNextOne) {
  const std::string file = (dir_ / BaseFileName).string();
  BaseStore before;
  NewBaseHeader(before.header, 45500);
  before.header.sectionCount = 2;
  before.AllocateTable();
  SaveBase(file, "two\r\nlines\r\n", before.table, before.header, -1, -1);
  std::string lost;
  PutFixed32(&lost, 2);
  PutFixed32(&lost, 1);
  PutLengthPrefixed(&lost, "lost");
  PutLengthPrefixed(&lost, "");
  PutLengthPrefixed(&lost, "");
  std::ofstream(file, std::ios::binary | std::ios::app) << lost;

  // The start-up, then a subsection added as the window adds it.
  BaseStore store;
  ASSERT_TRUE(ReadBaseHeader(file, store.header));
  store.AllocateTable();
  BaseText listText;
  const int64_t end = LoadBase(file, listText, store.table, store.header).start;
  ++store.header.recordCount;
  store.table[1].section = 1;
  store.table[1].position = 1;
  store.table[1].name = "new";
  AppendRecord(file, store.table[1], store.header, end);

  const ParsedBase parsed = ParseBaseFile(file);
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_EQ(parsed.records[0].name, "new");
  EXPECT_EQ(parsed.records[0].section, 1);
  EXPECT_EQ(parsed.end, parsed.fileSize) << "bytes are left behind the last record";
}

}  // namespace
}  // namespace solvir::crash

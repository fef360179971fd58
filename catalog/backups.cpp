#include "catalog/backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "store/basefile.h"
#include "store/file_io.h"
#include "store/store_error.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".kbf";
constexpr size_t kStampLength = 19;  // 2026-12-12T22-41-07
// A copy cut short by a kill is removed once it is this old; a younger one
// may belong to a copy in progress.
constexpr auto kLeftoverAge = std::chrono::minutes(10);

bool IsDigits(const std::string& s, size_t from, size_t n) {
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from),
                     s.begin() + static_cast<std::ptrdiff_t>(from + n),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsStamp(const std::string& s) {
  return s.size() >= kStampLength && IsDigits(s, 0, 4) && s[4] == '-' && IsDigits(s, 5, 2) &&
         s[7] == '-' && IsDigits(s, 8, 2) && s[10] == 'T' && IsDigits(s, 11, 2) && s[13] == '-' &&
         IsDigits(s, 14, 2) && s[16] == '-' && IsDigits(s, 17, 2);
}

std::string StampOf(std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
  return text;
}

// The operation a backup's name gives, and the N of a " (N)" that made the
// name unique (1 without one).
std::pair<std::string, int> OperationOf(const std::string& name) {
  std::string op = name.substr(kStampLength + 1, name.size() - kStampLength - 1 - 4);
  const auto open = op.rfind(" (");
  if (open != std::string::npos && op.size() >= open + 4 && op.size() <= open + 9 &&
      op.back() == ')' && IsDigits(op, open + 2, op.size() - open - 3)) {
    const int number = std::stoi(op.substr(open + 2));
    op.resize(open);
    return {op, number};
  }
  return {op, 1};
}

// A name no file in the folder has yet: "(2)", "(3)" ... when two backups
// land in one second.
std::string FreeName(const std::string& folder, const std::string& stem, int attempt) {
  const std::string name =
      stem + (attempt > 1 ? " (" + std::to_string(attempt) + ")" : std::string()) + kSuffix;
  return folder + "/" + name;
}

// A backup is read again only by an undo or a restore, and the page cache
// would otherwise hold every one of them: a base's size more memory with
// each rewrite. On the test machine, once about a gigabyte of them was held
// (the ten backups the budget keeps of a 100 MB base), writing the next base
// slowed from 40 ms to half a second. The file is whole on disk by now (a
// link of a flushed base, or a flushed copy), so only clean pages go.
// Straight to the system, as the two below: a failure here changes nothing
// but speed, so there is nothing to inject.
void DropCachedPages(const std::string& name) noexcept {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Flushes the folder's entries to disk; errors are ignored: the base itself
// is already in place.
void SyncFolder(const std::string& folder) noexcept {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

bool IsCopyLeftover(const std::string& name) {
  return name.size() > 1 && name[0] == '.' && name.find(".solvir-tmp-") != std::string::npos;
}

}  // namespace

std::string BackupFolderOf(const std::string& target) {
  return target + ".backups";
}

bool IsBackupName(const std::string& name) {
  return name.size() > kStampLength + 1 + 4 && IsStamp(name) && name[kStampLength] == ' ' &&
         name.compare(name.size() - 4, 4, kSuffix) == 0 && name.find('/') == std::string::npos;
}

std::vector<Backup> ListBackups(const std::string& target) {
  std::vector<Backup> backups;
  const std::string folder = BackupFolderOf(target);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsBackupName(name)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Backup b;
    b.path = it->path().string();
    b.name = name;
    b.stamp = name.substr(0, kStampLength);
    std::tie(b.operation, b.number) = OperationOf(name);
    b.size = st.st_size;
    b.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    b.device = st.st_dev;
    b.inode = st.st_ino;
    backups.push_back(std::move(b));
  }
  // The stamp is what the user reads; a link's change time tells apart two
  // made in one second, as each link happens after the one before.
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    if (a.changedNs != b.changedNs) return a.changedNs < b.changedNs;
    if (a.number != b.number) return a.number < b.number;
    return a.name < b.name;
  });
  return backups;
}

KeptBackup KeepBackup(const std::string& target, const std::string& operation, std::time_t now) {
  const std::string folder = BackupFolderOf(target);
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    throw StoreError::Io(folder, "cannot make the backup folder", errno);
  const std::string stem = StampOf(now) + " " + operation;
  // A link first: it writes no data and takes no time. Where the file system
  // has no links (or refuses this one), a copy.
  for (int attempt = 1;; ++attempt) {
    const std::string name = FreeName(folder, stem, attempt);
    try {
      io::Link(target, name);
      DropCachedPages(name);
      return {name, true};
    } catch (const StoreError& e) {
      if (e.osError() == EEXIST && attempt < 1000) continue;
    }
    break;
  }
  for (int attempt = 1;; ++attempt) {
    const std::string name = FreeName(folder, stem, attempt);
    if (io::KindOf(name) != io::Kind::Missing && attempt < 1000) continue;
    CopyFileAs(target, name);
    DropCachedPages(name);
    return {name, false};
  }
}

int PruneBackups(const std::string& target, int64_t baseSize) noexcept {
  int removed = 0;
  try {
    std::vector<Backup> backups = ListBackups(target);
    int64_t total = 0;
    for (const Backup& b : backups) total += b.size;
    const int64_t budget = kBudgetFactor * baseSize;
    const std::string folder = BackupFolderOf(target);
    for (size_t i = 0; backups.size() - i > kKeptBackups && total > budget; ++i) {
      // The newest backups' names reach the disk before any removal does, so
      // no power cut leaves fewer than the kept ones. Only here: a rewrite
      // that removes nothing does not wait for this flush.
      if (i == 0) SyncFolder(folder);
      std::error_code ec;
      if (fs::remove(backups[i].path, ec) && !ec) ++removed;
      total -= backups[i].size;
    }
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!IsCopyLeftover(it->path().filename().string())) continue;
      std::error_code e;
      const auto written = it->last_write_time(e);
      if (!e && now - written >= kLeftoverAge && it->is_regular_file(e) && !e)
        fs::remove(it->path(), e);
    }
  } catch (...) {
  }
  return removed;
}

int RemoveLinksToBase(const std::string& target) noexcept {
  int removed = 0;
  try {
    struct stat base {};
    if (::stat(target.c_str(), &base) != 0 || base.st_nlink < 2) return 0;
    for (const Backup& b : ListBackups(target)) {
      if (b.device != base.st_dev || b.inode != base.st_ino) continue;
      std::error_code ec;
      if (fs::remove(b.path, ec) && !ec) ++removed;
    }
  } catch (...) {
  }
  return removed;
}

}  // namespace solvir

#include "catalog/backups.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "store/basefile.h"
#include "store/file_io.h"
#include "store/store_error.h"

namespace solvir {
namespace {

// Tries this many names before it gives up: a folder where that many are
// taken is not one to keep filling.
constexpr int kAttempts = 1000;

uint64_t NextSequence(const std::vector<Backup>& backups) {
  uint64_t highest = 0;
  for (const Backup& b : backups) highest = std::max(highest, b.sequence);
  return highest + 1;
}

// A backup is read again only by an undo or a restore, and the page cache
// would otherwise hold every one of them: a base's size more memory with
// each rewrite. On the test machine, once about a gigabyte of them was held
// (the ten backups the budget keeps of a 100 MB base), writing the next base
// slowed from 40 ms to half a second. The file is whole on disk by now (a
// link of a flushed base, or a flushed copy), so only clean pages go.
void LetGo(const std::string& name) noexcept {
  io::DropCachedPages(name);
}

}  // namespace

std::vector<Backup> ListBackups(const std::string& target) {
  std::vector<Backup> backups;
  for (const io::DirectoryEntry& e : io::ListDirectory(BackupFolderOf(target))) {
    std::optional<BackupName> parsed = ParseBackupName(e.name);
    if (!parsed || e.status.kind != io::Kind::Regular) continue;
    Backup b;
    b.path = e.path;
    b.name = e.name;
    b.sequence = parsed->sequence;
    b.stamp = std::move(parsed->stamp);
    b.operation = std::move(parsed->operation);
    b.number = parsed->number;
    b.size = e.status.size;
    b.changedNs = e.status.changedNs;
    b.device = e.status.device;
    b.inode = e.status.inode;
    backups.push_back(std::move(b));
  }
  // The sequence says which is newer. Backups named before there was one are
  // older than every numbered one; among themselves their stamps order them,
  // and a link's change time tells apart two made in one second.
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    if (a.changedNs != b.changedNs) return a.changedNs < b.changedNs;
    if (a.number != b.number) return a.number < b.number;
    return a.name < b.name;
  });
  return backups;
}

KeptBackup KeepBackup(const std::string& target, const std::string& operation, std::time_t now) {
  const std::string folder = BackupFolderOf(target);
  io::MakeDirectory(folder, "cannot make the backup folder");
  const uint64_t first = NextSequence(ListBackups(target));
  auto nameOf = [&](int attempt) {
    return folder + "/" + MakeBackupName(first + static_cast<uint64_t>(attempt), now, operation);
  };
  // A link first: it writes no data and takes no time. Where the file system
  // has no links (or refuses this one), a copy.
  for (int attempt = 0;; ++attempt) {
    const std::string name = nameOf(attempt);
    try {
      io::Link(target, name);
      LetGo(name);
      return {name, true};
    } catch (const StoreError& e) {
      if (e.osError() == EEXIST && attempt + 1 < kAttempts) continue;
    }
    break;
  }
  for (int attempt = 0;; ++attempt) {
    const std::string name = nameOf(attempt);
    if (io::KindOf(name) != io::Kind::Missing && attempt + 1 < kAttempts) continue;
    CopyFileAs(target, name);
    LetGo(name);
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
    static_assert(kKeptBackups >= 1, "the newest backup is never removed");
    for (size_t i = 0; backups.size() - i > kKeptBackups && total > budget; ++i) {
      // The newest backups' names reach the disk before any removal does, so
      // no power cut leaves fewer than the kept ones. Only here: a rewrite
      // that removes nothing does not wait for this flush.
      if (i == 0) io::SyncDirectory(BackupFolderOf(target));
      try {
        io::Remove(backups[i].path);
        ++removed;
      } catch (const StoreError&) {
      }
      total -= backups[i].size;
    }
    RemoveLeftoverFiles(target, kLeftoverAgeSeconds, true);
  } catch (...) {
  }
  return removed;
}

int RemoveLinksToBase(const std::string& target) noexcept {
  int removed = 0;
  try {
    const io::Status base = io::StatusOf(target);
    if (base.kind != io::Kind::Regular || base.links < 2) return 0;
    for (const Backup& b : ListBackups(target)) {
      if (b.device != base.device || b.inode != base.inode) continue;
      try {
        io::Remove(b.path);
        ++removed;
      } catch (const StoreError&) {
      }
    }
  } catch (...) {
  }
  return removed;
}

}  // namespace solvir

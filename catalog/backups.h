// The backups of a base: every full rewrite keeps the file it replaces in a
// folder beside the base, `<base>.backups/`, under a name that orders it and
// says when and by which operation, e.g.
// "000042 2026-12-12T22-41-07 удаление раздела.kbf" (file_names.h). A backup
// is a second name (hard link) of the old file, so keeping it writes nothing;
// where a link cannot be made it is a copy, written under a hidden temporary
// name and renamed, so a file with a backup's name is always whole.
//
// The folder holds at least the newest kKeptBackups backups; older ones are
// removed, oldest first, while the folder's backups take more than
// kBudgetFactor times the size of the base. Newer means a higher sequence
// number, whatever the clock said. Nothing else in the folder is ever
// touched but the hidden leftovers of copies a kill cut short.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "store/file_names.h"

namespace solvir {

inline constexpr size_t kKeptBackups = 10;
inline constexpr int64_t kBudgetFactor = 5;

struct Backup {
  std::string path;       // the file
  std::string name;       // its name in the folder
  uint64_t sequence = 0;  // what orders it; 0 for a name from before sequences
  std::string stamp;      // "2026-12-12T22-41-07", local time
  std::string operation;  // "удаление раздела"
  int64_t size = 0;
  int64_t changedNs = 0;  // orders old backups made in the same second
  int number = 1;         // the N of an old name's " (N)"
  uint64_t device = 0;
  uint64_t inode = 0;
};

// The backups of `target`, oldest first; files that are not named as backups
// are left out. A missing folder has none.
std::vector<Backup> ListBackups(const std::string& target);

struct KeptBackup {
  std::string path;
  bool linked = false;  // a second name of the file, not a copy
};

// Keeps the file `target` as it is now as a backup made by `operation` at
// `now`: a hard link, else a copy, with its pages let go from the page cache.
// Its sequence number is one above the highest in the folder. Throws
// StoreError when neither can be made.
KeptBackup KeepBackup(const std::string& target, const std::string& operation, std::time_t now);

// Applies the budget against a base of `baseSize` bytes, flushing the
// folder's entries to disk before the first removal, and removes the stale
// leftovers of copies. Returns how many backups were removed; failures to
// remove are ignored. The newest backup is never removed.
int PruneBackups(const std::string& target, int64_t baseSize) noexcept;

// Removes the backups that are second names of the live base itself: what a
// kill between a backup's link and the rename that replaces the base leaves.
// They hold nothing the base does not, and an append, which writes the base in
// place, would change them too. Returns how many were removed.
int RemoveLinksToBase(const std::string& target) noexcept;

}  // namespace solvir

// One writer per base: a lock held on a file beside the base for as long as a
// window has the base open. The lock is the kernel's (flock), so it ends with
// the process that holds it, however that process ends: a lock file left by a
// crash locks nobody out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/file_io.h"

namespace solvir {

class BaseLock {
 public:
  // Takes the lock of the base file `target` (links followed; held on
  // LockFileOf(target)). Returns null when another process holds it. Throws
  // StoreError when the lock file cannot be opened or locked at all.
  static std::unique_ptr<BaseLock> TryAcquire(const std::string& target);

 private:
  explicit BaseLock(io::File file) : file_(std::move(file)) {}
  io::File file_;
};

// What tells one version of a file from another: the file itself (device and
// inode: a full rewrite renames a new file into place), its size, and the
// times of its last modification and of its last status change.
struct FileIdentity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t statusChangedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentifyFile(const std::string& fileName);

}  // namespace solvir

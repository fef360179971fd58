#include "store/base_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/store_error.h"

namespace solvir {

std::unique_ptr<BaseLock> BaseLock::TryAcquire(const std::string& fileName) {
  const std::string lockName = fileName + ".lock";
  const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw StoreError::Io(lockName, "cannot open the lock file", errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    throw StoreError::Io(lockName, "cannot lock the base", error);
  }
  return std::unique_ptr<BaseLock>(new BaseLock(fd));
}

BaseLock::~BaseLock() {
  ::close(fd_);
}

FileIdentity IdentifyFile(const std::string& fileName) {
  struct stat st {};
  FileIdentity id;
  if (::stat(fileName.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // An edit in place can keep size and modification time (touch -r, a tool
  // that restores them); the status change time no process can set back.
  id.statusChangedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

}  // namespace solvir

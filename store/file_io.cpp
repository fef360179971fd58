/*
 * Wraps the POSIX calls the store uses on files and folders, turning each failure into a
 * StoreError, with an I/O kind carrying the errno or, for a read that runs out of file, a
 * corruption kind carrying the offset. Nearly every operation first asks the fault hook, so a set
 * hook can make it fail with a chosen error without touching the disk. File owns one descriptor
 * and is moved, never copied. ReplaceFile joins the pieces: CreateBeside makes a hidden file next
 * to the target, the caller's callback writes it, then Sync, Close, the optional beforeRename and
 * Rename run in that order, and the hidden file is removed if any step throws.
 */
#include "store/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "store/file_names.h"
#include "store/store_error.h"

namespace solvir::io {
namespace {

// Empty unless SetFaultHook gave one; a nonzero return is used as the errno of an injected
// failure.
FaultHook faultHook;

// Without a hook nothing is injected; the hook may lower `bytes` to say how much of a write gets
// through before the error.
int Injected(Op op, size_t& bytes) {
  return faultHook ? faultHook(op, bytes) : 0;
}
int Injected(Op op) {
  size_t none = 0;
  return Injected(op, none);
}

[[noreturn]] void Fail(const std::string& name, const std::string& what, int error) {
  throw StoreError::Io(name, what, error);
}

// For example, 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const timespec& t) {
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The type bits go to `kind` and `mode` keeps only the permission, setuid, setgid and sticky bits;
// a symbolic link from lstat comes out as Other.
Status StatusFrom(const struct stat& st) {
  Status s;
  s.kind = S_ISREG(st.st_mode)   ? Kind::Regular
           : S_ISDIR(st.st_mode) ? Kind::Directory
                                 : Kind::Other;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.links = st.st_nlink;
  s.size = st.st_size;
  s.modifiedNs = Nanoseconds(st.st_mtim);
  s.changedNs = Nanoseconds(st.st_ctim);
  s.mode = st.st_mode & 07777;
  return s;
}

}  // namespace

// "a/b/c" gives "a/b", "c" gives ".", "/c" gives "/".
std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// Only a name that is itself a symbolic link is resolved; a plain file or a missing name comes
// back unchanged. errno is saved before readlink can change it, and the link's text goes into the
// message of a link that leads nowhere.
std::string ResolveLink(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) {
    const int error = errno;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<size_t>(n) : 0);
    throw StoreError::Io(name, "the symbolic link leads to no file (" + target + ")", error);
  }
  std::string result(resolved);
  std::free(resolved);
  return result;
}

void SetFaultHook(FaultHook hook) {
  faultHook = std::move(hook);
}

// Follows links; a missing name, or a path through something that is not a directory, is Missing
// rather than an error.
Kind KindOf(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Kind::Missing;
    Fail(name, "cannot look up the file", errno);
  }
  if (S_ISREG(st.st_mode)) return Kind::Regular;
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  return Kind::Other;
}

// A missing name gives a default-built Status; other lookup failures throw.
Status StatusOf(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    Fail(name, "cannot look up the file", errno);
  }
  return StatusFrom(st);
}

// A folder that cannot be opened gives an empty list, not an error. Entries come in readdir's
// order, and lstat reports links as themselves.
std::vector<DirectoryEntry> ListDirectory(const std::string& directory) {
  std::vector<DirectoryEntry> entries;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry{name, directory + "/" + name, {}};
    struct stat st {};
    if (::lstat(entry.path.c_str(), &st) != 0) continue;  // gone meanwhile
    entry.status = StatusFrom(st);
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The moved-from File holds -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

File File::OpenRead(const std::string& name) {
  if (int e = Injected(Op::Open)) Fail(name, "cannot open the file for reading", e);
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail(name, "cannot open the file for reading", errno);
  // Owning the descriptor before fstat means a throw below closes it.
  File file(fd, name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(name, "cannot look up the file", errno);
  if (S_ISDIR(st.st_mode)) Fail(name, "cannot read the file", EISDIR);
  // FIFOs, devices and sockets are refused with the NotRegular reason, apart from directories,
  // which fail as EISDIR.
  if (!S_ISREG(st.st_mode))
    throw StoreError(StoreError::Kind::Io, name, "not a regular file", -1, 0,
                     StoreError::Reason::NotRegular);
  return file;
}

File File::OpenReadWrite(const std::string& name) {
  if (int e = Injected(Op::Open)) Fail(name, "cannot open the file for writing", e);
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail(name, "cannot open the file for writing", errno);
  return File(fd, name);
}

File File::CreateBeside(const std::string& name, std::string& tempName) {
  return CreateBeside(name, tempName, name);
}

File File::CreateBeside(const std::string& name, std::string& tempName,
                        const std::string& permissionsOf) {
  if (int e = Injected(Op::Open)) Fail(name, "cannot create a new file beside it", e);
  const std::string prefix = TempFilePrefix(name) + "XXXXXX";
  std::vector<char> pattern(prefix.begin(), prefix.end());
  pattern.push_back('\0');
  // mkostemp replaces the six X's and creates the file exclusively, so an existing name is never
  // reused.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) Fail(name, "cannot create a new file beside it", errno);
  tempName.assign(pattern.data());
  File file(fd, tempName);
  // The replacement keeps the permissions of the file it replaces.
  struct stat st {};
  mode_t mode;
  // stat follows a link to the file whose mode is copied; with no such file, the mode is 0666 less
  // the umask, as an ordinary create would give. Reading the umask means setting it to 0 for a
  // moment, process-wide.
  if (::stat(permissionsOf.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // mkostemp made the file 0600; on failure the new file is removed so nothing is left beside the
  // target.
  if (::fchmod(fd, mode) != 0) {
    const int e = errno;
    RemoveQuietly(tempName);
    Fail(tempName, "cannot set the permissions of the new file", e);
  }
  return file;
}

File File::CreateNew(const std::string& name, unsigned mode) {
  if (int e = Injected(Op::Open)) Fail(name, "cannot create the file", e);
  // O_EXCL fails when the name exists, even as a link.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) Fail(name, "cannot create the file", errno);
  File file(fd, name);
  // The umask must not narrow what the caller asked for.
  if (::fchmod(fd, mode) != 0) {
    const int e = errno;
    RemoveQuietly(name);
    Fail(name, "cannot set the permissions of the new file", e);
  }
  return file;
}

File File::OpenLock(const std::string& name) {
  if (int e = Injected(Op::Open)) Fail(name, "cannot open the lock file", e);
  // Created when missing and never truncated, so opening it changes no content.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) Fail(name, "cannot open the lock file", errno);
  return File(fd, name);
}

// True when the lock is taken, false when another holder has it, including an injected
// EWOULDBLOCK; any other error throws.
bool File::TryLock() {
  int error = Injected(Op::Lock);
  if (error == 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) error = errno;
  if (error == 0) return true;
  if (error == EWOULDBLOCK) return false;
  Fail(name_, "cannot lock the base", error);
}

uint64_t File::Links() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(name_, "cannot look up the file", errno);
  return st.st_nlink;
}

int64_t File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(name_, "cannot look up the file", errno);
  return st.st_size;
}

// Loops over short reads and EINTR. An end of file before n bytes is corruption, reported at the
// offset where reading stopped.
void File::ReadAt(char* dst, size_t n, int64_t offset) const {
  size_t none = n;
  if (int e = Injected(Op::Read, none)) Fail(name_, "cannot read the file", e);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, dst, n, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(name_, "cannot read the file", errno);
    }
    if (got == 0)
      throw StoreError(StoreError::Kind::Corruption, name_, "the file ended while reading", offset,
                       0);
    dst += got;
    n -= static_cast<size_t>(got);
    offset += got;
  }
}

// When the hook allows fewer bytes than asked, that prefix is written before the failure,
// imitating a write cut off part-way.
void File::WriteAt(const char* src, size_t n, int64_t offset) {
  size_t allowed = n;
  if (int e = Injected(Op::Write, allowed)) {
    // A failure part-way: the bytes the hook lets through land, then the error.
    if (allowed < n) (void)::pwrite(fd_, src, allowed, offset);
    Fail(name_, "cannot write the file", e);
  }
  while (n > 0) {
    const ssize_t put = ::pwrite(fd_, src, n, offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(name_, "cannot write the file", errno);
    }
    // A zero-byte write is reported as ENOSPC so the loop cannot spin.
    if (put == 0) Fail(name_, "cannot write the file", ENOSPC);
    src += put;
    n -= static_cast<size_t>(put);
    offset += put;
  }
}

void File::Sync() {
  if (int e = Injected(Op::Sync)) Fail(name_, "cannot flush the file to disk", e);
  if (::fsync(fd_) != 0) Fail(name_, "cannot flush the file to disk", errno);
}

void File::Truncate(int64_t size) {
  if (int e = Injected(Op::Truncate)) Fail(name_, "cannot cut the file back", e);
  if (::ftruncate(fd_, size) != 0) Fail(name_, "cannot cut the file back", errno);
}

// fd_ is cleared before closing, so the destructor never closes it again even when close fails; a
// close error is still raised.
void File::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (int e = Injected(Op::Close)) {
    ::close(fd);
    Fail(name_, "cannot close the file", e);
  }
  if (::close(fd) != 0) Fail(name_, "cannot close the file", errno);
}

void Rename(const std::string& from, const std::string& to) {
  if (int e = Injected(Op::Rename)) Fail(to, "cannot put the new file in place", e);
  if (::rename(from.c_str(), to.c_str()) != 0) Fail(to, "cannot put the new file in place", errno);
}

void Link(const std::string& from, const std::string& to) {
  if (int e = Injected(Op::Link)) Fail(to, "cannot make a second name for " + from, e);
  if (::link(from.c_str(), to.c_str()) != 0)
    Fail(to, "cannot make a second name for " + from, errno);
}

// With Op::Sync the flush goes through File::Sync and its hook check; any other op is what the
// hook is asked about. In that branch the descriptor is closed by the destructor.
void SyncFolderEntries(const std::string& dir, Op op) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(dir, "cannot open the directory to flush it", errno);
  File directory(fd, dir);
  if (op == Op::Sync) {
    directory.Sync();
    directory.Close();
    return;
  }
  if (int e = Injected(op)) Fail(dir, "cannot flush the file to disk", e);
  if (::fsync(directory.fd_) != 0) Fail(dir, "cannot flush the file to disk", errno);
}

void SyncDirectoryOf(const std::string& name) {
  SyncFolderEntries(DirectoryOf(name), Op::Sync);
}

void SyncDirectory(const std::string& dir) {
  SyncFolderEntries(dir, Op::SyncFolder);
}

void MakeDirectory(const std::string& name, const char* what) {
  if (int e = Injected(Op::MakeDirectory)) Fail(name, what, e);
  // Mode 0777 is narrowed by the umask. An existing directory counts as success; an existing
  // non-directory fails with EEXIST.
  if (::mkdir(name.c_str(), 0777) == 0) return;
  const int error = errno;
  if (error == EEXIST && KindOf(name) == Kind::Directory) return;
  Fail(name, what, error);
}

void Remove(const std::string& name) {
  if (int e = Injected(Op::Remove)) Fail(name, "cannot remove the file", e);
  if (::unlink(name.c_str()) != 0) Fail(name, "cannot remove the file", errno);
}

// Only advice to the kernel; every failure is ignored.
void DropCachedPages(const std::string& name) noexcept {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void RemoveQuietly(const std::string& name) noexcept {
  ::unlink(name.c_str());
}

// The file is flushed and closed before the rename, so the name never points at a partial file.
// beforeRename receives the hidden file's name; if it or any earlier step throws, the hidden file
// is removed and the target is untouched.
void ReplaceFile(const std::string& target, const std::function<void(File& file)>& write,
                 const ReplaceOptions& options) {
  std::string temp;
  File file = File::CreateBeside(target, temp,
                                 options.permissionsOf.empty() ? target : options.permissionsOf);
  try {
    write(file);
    file.Sync();
    file.Close();
    if (options.beforeRename) options.beforeRename(temp);
    Rename(temp, target);
  } catch (...) {
    RemoveQuietly(temp);
    throw;
  }
  // The rename has already happened, so a failed folder flush is swallowed instead of reported.
  if (!options.syncDirectory) return;
  try {
    SyncDirectoryOf(target);
  } catch (const StoreError&) {
  }
}

}  // namespace solvir::io

// The store's only contact with the operating system. Every call checks its
// result and throws StoreError with the file name and the OS reason; reads and
// writes move all their bytes or fail. Tests can make any step fail through
// SetFaultHook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace solvir::io {

enum class Op {
  Open,
  Read,
  Write,
  Sync,
  Truncate,
  Rename,
  Close,
  Link,
  MakeDirectory,
  Remove,
  Lock,
  SyncFolder,  // SyncDirectory: apart from Sync, so a base's steps count the same
};

// Called before each operation. Return 0 to let it run, or an errno value to
// make it fail with that error. For Write, lowering `bytes` makes a short write.
using FaultHook = std::function<int(Op op, size_t& bytes)>;
void SetFaultHook(FaultHook hook);

enum class Kind { Missing, Regular, Directory, Other };
Kind KindOf(const std::string& name);

// What stat(2) says of a file (lstat(2) for a directory's entries: a link is
// listed as Other, never followed). Looking up injects no fault: it changes
// nothing, and every caller has its own answer for a file that is not there.
struct Status {
  Kind kind = Kind::Missing;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  unsigned mode = 0;  // permission bits
};
// Kind::Missing when there is no such file; throws for any other failure.
Status StatusOf(const std::string& name);

struct DirectoryEntry {
  std::string name;  // bare
  std::string path;  // directory and name
  Status status;
};
// The entries of `directory` but "." and ".."; none when it does not exist or
// cannot be read (a listing is only ever used to tidy up or to show).
std::vector<DirectoryEntry> ListDirectory(const std::string& directory);

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens a regular file for reading. Anything else is refused without
  // waiting: opening a FIFO for reading would block until a writer comes.
  static File OpenRead(const std::string& name);
  // Opens an existing file for reading and writing, never creating it.
  static File OpenReadWrite(const std::string& name);
  // Creates a new, uniquely named file beside `name` with the permissions
  // that `name` has (or would get if created); its name goes to `tempName`.
  // The name is TempFilePrefix(name) and six letters or digits, so that
  // leftovers can never be mistaken for a file of the user's.
  static File CreateBeside(const std::string& name, std::string& tempName);
  // The same, with the permissions of the existing file `permissionsOf`: a
  // copy of a private file stays private.
  static File CreateBeside(const std::string& name, std::string& tempName,
                           const std::string& permissionsOf);
  // Creates `name` for writing with the given permissions; fails when anything
  // of that name exists, so that it never replaces a file.
  static File CreateNew(const std::string& name, unsigned mode);
  // Opens `name` to hold a lock on it, creating it when missing.
  static File OpenLock(const std::string& name);

  // Takes an exclusive flock without waiting; false when another open file
  // holds one. The kernel drops it when the file is closed.
  bool TryLock();

  int64_t Size() const;
  // Names the file has (hard links); more than one means other names share
  // every byte written in place.
  uint64_t Links() const;
  void ReadAt(char* dst, size_t n, int64_t offset) const;
  void WriteAt(const char* src, size_t n, int64_t offset);
  void Sync();
  void Truncate(int64_t size);
  void Close();  // reports an error of the close itself

  const std::string& name() const { return name_; }

 private:
  friend void SyncFolderEntries(const std::string& directory, Op op);
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_ = -1;
  std::string name_;
};

// The file a write of `name` has to replace: `name` itself, or, when `name` is
// a symbolic link, the file it leads to (through every link), so that the
// link stays a link. Throws StoreError when the link leads nowhere.
std::string ResolveLink(const std::string& name);

// The directory holding `name` ("." for a bare name).
std::string DirectoryOf(const std::string& name);

void Rename(const std::string& from, const std::string& to);
// A second name `to` for the file `from` (link(2)); fails when `to` exists.
void Link(const std::string& from, const std::string& to);
// Makes a rename in the directory holding `name` durable.
void SyncDirectoryOf(const std::string& name);
// Flushes the entries of the directory `directory` itself (the backups
// folder before anything in it is removed).
void SyncDirectory(const std::string& directory);
// Makes the directory `name`; one that is already there is fine. `what`
// says which folder failed, in the error.
void MakeDirectory(const std::string& name, const char* what = "cannot make the folder");
// Removes the file `name`.
void Remove(const std::string& name);
// Lets the page cache drop the clean pages of `name`; a file read again only
// rarely (a backup) need not hold memory. Changes nothing but speed, so a
// failure is ignored and nothing is injected.
void DropCachedPages(const std::string& name) noexcept;

// Writes a new version of `target` and puts it in place whole, so that the
// file of that name is at every moment the old version or the new:
// a temporary file beside `target` (TempFilePrefix) with the permissions of
// `permissionsOf` (of `target` when empty) gets its bytes from `write`, is
// flushed and closed; then `beforeRename` runs, the file is renamed over
// `target`, and with `syncDirectory` the directory is flushed. Any failure
// before the rename removes the temporary file and throws, leaving `target`
// as it was. Once the rename is done the change stands: a failed directory
// flush is not reported, or a caller would undo what the file already holds.
struct ReplaceOptions {
  std::string permissionsOf;
  // Gets the temporary file's name: it may read the new version back.
  std::function<void(const std::string& tempName)> beforeRename;
  bool syncDirectory = true;
};
void ReplaceFile(const std::string& target, const std::function<void(File& file)>& write,
                 const ReplaceOptions& options = {});
// Removes a file, ignoring errors: only used to clean up after a failure.
void RemoveQuietly(const std::string& name) noexcept;

}  // namespace solvir::io

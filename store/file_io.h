// The store's only contact with the operating system. Every call checks its
// result and throws StoreError with the file name and the OS reason; reads and
// writes move all their bytes or fail. Tests can make any step fail through
// SetFaultHook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace solvir::io {

enum class Op { Open, Read, Write, Sync, Truncate, Rename, Close, Link };

// Called before each operation. Return 0 to let it run, or an errno value to
// make it fail with that error. For Write, lowering `bytes` makes a short write.
using FaultHook = std::function<int(Op op, size_t& bytes)>;
void SetFaultHook(FaultHook hook);

enum class Kind { Missing, Regular, Directory, Other };
Kind KindOf(const std::string& name);

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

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

  int64_t Size() const;
  void ReadAt(char* dst, size_t n, int64_t offset) const;
  void WriteAt(const char* src, size_t n, int64_t offset);
  void Sync();
  void Truncate(int64_t size);
  void Close();  // reports an error of the close itself

  const std::string& name() const { return name_; }

 private:
  friend void SyncDirectoryOf(const std::string& name);
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_ = -1;
  std::string name_;
};

// The name of a file beside `name` that CreateBeside makes, without its six
// random characters: ".<file name of name>.solvir-tmp-" in the same directory.
std::string TempFilePrefix(const std::string& name);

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
// Removes a file, ignoring errors: only used to clean up after a failure.
void RemoveQuietly(const std::string& name) noexcept;

}  // namespace solvir::io

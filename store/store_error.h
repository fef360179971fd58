// Errors of the base store. Every failure carries what a person needs to act
// on it: the file, what went wrong, where (byte offset) and the OS reason.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace solvir {

class StoreError : public std::runtime_error {
 public:
  enum class Kind { Io, Corruption, Usage };

  // What the user can do something about: callers choose their words by it,
  // never by the English message.
  enum class Reason {
    Damaged,       // the file is no sound base
    TooLong,       // a text does not fit the format's 32-bit length
    Internal,      // the program asked for something impossible
    NoRoom,        // the disk or the quota is full
    Permission,    // the user may not read or write it
    ReadOnlyDisk,  // the file system is mounted read-only
    DiskFailure,   // the device failed to read or write (EIO)
    NotFound,      // no such file
    IsDirectory,   // a folder where a file was expected
    NotRegular,    // a FIFO, a device or a socket where a file was expected
    TooManyFiles,  // out of file descriptors
    NoMemory,      // the kernel is out of memory
    Changed,       // the file changed while it was being read or written
    OtherSystem,   // any other OS error: osError() says which
    Other,         // a failure the OS did not report
  };

  // `reason` is taken from the kind and the OS error unless given.
  StoreError(Kind kind, std::string file, std::string message, int64_t offset = -1,
             int osError = 0);
  StoreError(Kind kind, std::string file, std::string message, int64_t offset, int osError,
             Reason reason);

  Kind kind() const { return kind_; }
  Reason reason() const { return reason_; }
  const std::string& file() const { return file_; }
  // Byte offset in the file where the damage was found; -1 when not tied to a place.
  int64_t offset() const { return offset_; }
  // errno of the failing call, 0 when the OS reported nothing.
  int osError() const { return osError_; }

  static StoreError Io(const std::string& file, const std::string& what, int osError);
  static StoreError Corrupt(const std::string& file, const std::string& what, int64_t offset);

 private:
  Kind kind_;
  Reason reason_;
  std::string file_;
  int64_t offset_;
  int osError_;
};

}  // namespace solvir

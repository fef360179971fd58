/*
 * Builds StoreError values. The message joins the file, the text, an optional offset and the OS
 * description, and the Reason is derived from the kind and the errno unless the caller gives one.
 */
#include "store/store_error.h"

#include <cerrno>
#include <cstring>

namespace solvir {
namespace {

std::string Compose(const std::string& file, const std::string& message, int64_t offset,
                    int osError) {
  std::string text = file + ": " + message;
  // For example, "base.kbf: damaged base file: bad header (at byte offset 12)". A negative offset
  // adds nothing, and neither does an osError of 0.
  if (offset >= 0) text += " (at byte offset " + std::to_string(offset) + ")";
  if (osError != 0) text += ": " + std::string(std::strerror(osError));
  return text;
}

// Corruption and Usage are decided by the kind alone and ignore osError. Only Io looks at the
// errno, and Io with errno 0 gives Other.
StoreError::Reason ReasonOf(StoreError::Kind kind, int osError) {
  using Reason = StoreError::Reason;
  if (kind == StoreError::Kind::Corruption) return Reason::Damaged;
  if (kind == StoreError::Kind::Usage) return Reason::Internal;
  // TooLong, NotRegular and Changed never come from here; they arrive only through the constructor
  // that takes a Reason.
  switch (osError) {
    case 0:
      return Reason::Other;
    case ENOSPC:
    case EDQUOT:
      return Reason::NoRoom;
    case EACCES:
    case EPERM:
      return Reason::Permission;
    case EROFS:
      return Reason::ReadOnlyDisk;
    case EIO:
      return Reason::DiskFailure;
    case ENOENT:
      return Reason::NotFound;
    case EISDIR:
      return Reason::IsDirectory;
    case EMFILE:
    case ENFILE:
      return Reason::TooManyFiles;
    case ENOMEM:
      return Reason::NoMemory;
    default:
      return Reason::OtherSystem;
  }
}

}  // namespace

StoreError::StoreError(Kind kind, std::string file, std::string message, int64_t offset,
                       int osError)
    : StoreError(kind, std::move(file), std::move(message), offset, osError,
                 ReasonOf(kind, osError)) {}

StoreError::StoreError(Kind kind, std::string file, std::string message, int64_t offset,
                       int osError, Reason reason)
    : std::runtime_error(Compose(file, message, offset, osError)),
      kind_(kind),
      reason_(reason),
      file_(std::move(file)),
      offset_(offset),
      osError_(osError) {}

StoreError StoreError::Io(const std::string& file, const std::string& what, int osError) {
  // An I/O error carries no byte offset.
  return StoreError(Kind::Io, file, what, -1, osError);
}

StoreError StoreError::Corrupt(const std::string& file, const std::string& what, int64_t offset) {
  // A corruption has no OS error, so its reason is always Damaged.
  return StoreError(Kind::Corruption, file, "damaged base file: " + what, offset, 0);
}

}  // namespace solvir

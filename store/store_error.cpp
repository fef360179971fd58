#include "store/store_error.h"

#include <cstring>

namespace solvir {
namespace {

std::string Compose(const std::string& file, const std::string& message, int64_t offset,
                    int osError) {
  std::string text = file + ": " + message;
  if (offset >= 0) text += " (at byte offset " + std::to_string(offset) + ")";
  if (osError != 0) text += ": " + std::string(std::strerror(osError));
  return text;
}

}  // namespace

StoreError::StoreError(Kind kind, std::string file, std::string message, int64_t offset,
                       int osError)
    : std::runtime_error(Compose(file, message, offset, osError)),
      kind_(kind),
      file_(std::move(file)),
      offset_(offset),
      osError_(osError) {}

StoreError StoreError::Io(const std::string& file, const std::string& what, int osError) {
  return StoreError(Kind::Io, file, what, -1, osError);
}

StoreError StoreError::Corrupt(const std::string& file, const std::string& what, int64_t offset) {
  return StoreError(Kind::Corruption, file, "damaged base file: " + what, offset, 0);
}

}  // namespace solvir

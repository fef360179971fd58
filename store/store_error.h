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

  StoreError(Kind kind, std::string file, std::string message, int64_t offset = -1,
             int osError = 0);

  Kind kind() const { return kind_; }
  const std::string& file() const { return file_; }
  // Byte offset in the file where the damage was found; -1 when not tied to a place.
  int64_t offset() const { return offset_; }
  // errno of the failing call, 0 when the OS reported nothing.
  int osError() const { return osError_; }

  static StoreError Io(const std::string& file, const std::string& what, int osError);
  static StoreError Corrupt(const std::string& file, const std::string& what, int64_t offset);

 private:
  Kind kind_;
  std::string file_;
  int64_t offset_;
  int osError_;
};

}  // namespace solvir

// What the commands of solvir-kbf share: exit codes, one-line messages, and
// the reservation of a new file's name, which no command ever overwrites.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "store/file_io.h"
#include "store/store_error.h"

namespace solvir::kbf {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// One line, whatever the message holds: a file name may carry a line break.
inline void PrintLine(FILE* stream, std::string line) {
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  std::fprintf(stream, "solvir-kbf: %s\n", line.c_str());
}

// Holds a new file's name from its creation until the file is complete;
// removes it when anything fails on the way. `command` names who refuses an
// existing file.
class Reservation {
 public:
  explicit Reservation(std::string name, const std::string& command = "import")
      : name_(std::move(name)) {
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST)
        throw std::runtime_error(name_ + ": already exists; " + command +
                                 " never overwrites a file");
      throw solvir::StoreError::Io(name_, "cannot create the file", errno);
    }
    ::close(fd);
  }
  ~Reservation() {
    if (!kept_) solvir::io::RemoveQuietly(name_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

  void Keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

}  // namespace solvir::kbf

// The raw counterparts the benchmarks set the store's routines against: the
// whole file read in one call, and the same bytes written beside the target
// with the same flushes and rename a full rewrite makes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "file_io.h"

namespace solvir::bench {

// A new private directory under the system's temporary one, named from `prefix`.
inline std::filesystem::path MakeTempDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  return std::filesystem::absolute(pattern);
}

inline std::string ReadWholeFile(const std::string& name) {
  io::File file = io::File::OpenRead(name);
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  file.ReadAt(bytes.data(), bytes.size(), 0);
  return bytes;
}

inline void WriteRaw(const std::string& target, const std::string& bytes) {
  std::string temp;
  io::File file = io::File::CreateBeside(target, temp);
  file.WriteAt(bytes.data(), bytes.size(), 0);
  file.Sync();
  file.Close();
  io::Rename(temp, target);
  io::SyncDirectoryOf(target);
}

}  // namespace solvir::bench

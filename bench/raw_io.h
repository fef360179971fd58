// The raw counterparts the benchmarks set the store's routines against: the
// whole file read in one call, and the same bytes written beside the target
// with the same flushes and rename a full rewrite makes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/file_io.h"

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

// What a child process took: wall seconds from its start to its end, and its
// peak resident memory. The peak of a spawned child also counts what its
// parent had touched before the exec, so a caller that wants the child's own
// runs it while it is still small.
struct ChildRun {
  double seconds = 0;
  double peakBytes = 0;
};

// Runs `args` to its end with its output discarded; throws when it fails.
inline ChildRun RunChild(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed");
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return run;
}

// The raw read every reader of a whole base is held against: dd of the file
// into /dev/null in pieces of 4 MB, from the page cache once it is warm.
inline double RawReadSeconds(const std::string& file) {
  return RunChild({"dd", "if=" + file, "of=/dev/null", "bs=4M", "status=none"}).seconds;
}

}  // namespace solvir::bench

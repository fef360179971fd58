// Runs the real solvir-kbf (SOLVIR_KBF_PATH) as a separate process, as a user
// would, and collects its exit code and output.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace solvir::testing {

struct ToolResult {
  int code = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct ToolOptions {
  // Where standard output goes; empty: a file in the scratch folder, read
  // back into ToolResult::out.
  std::string stdoutFile;
  // > 0: the tool may write no file bigger than that; a write past it fails
  // with EFBIG, as on a full disk.
  rlim_t fileSizeLimit = 0;
  // > 0: the tool is killed after that many seconds (code 128 + SIGKILL), so
  // a hang fails the test instead of stopping the run.
  int secondsLimit = 0;
  // > 0: the tool's address space is limited to that many bytes, so a
  // runaway allocation fails at once instead of taking the machine's memory.
  // Not under AddressSanitizer, which reserves terabytes of address space.
  rlim_t memoryLimit = 0;
};

// The output goes through files in `scratch`, never into the working directory.
inline ToolResult RunTool(const std::vector<std::string>& args,
                          const std::filesystem::path& scratch, const ToolOptions& options = {}) {
  const std::string outFile =
      options.stdoutFile.empty() ? (scratch / ".tool-stdout").string() : options.stdoutFile;
  const std::string errFile = (scratch / ".tool-stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(SOLVIR_KBF_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child inherits the limit and the ignored signal (which would kill it
  // instead of failing the write); this process gets both back at once.
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit oldMemory{};
  ::getrlimit(RLIMIT_AS, &oldMemory);
#if !defined(__SANITIZE_ADDRESS__)
  if (options.memoryLimit > 0) {
    const rlimit memory{options.memoryLimit, oldMemory.rlim_max};
    ::setrlimit(RLIMIT_AS, &memory);
  }
#endif
  const bool limited = options.fileSizeLimit > 0;
  const sighandler_t oldHandler = limited ? ::signal(SIGXFSZ, SIG_IGN) : SIG_DFL;
  if (limited) {
    const rlimit limit{options.fileSizeLimit, oldLimit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, SOLVIR_KBF_PATH, &actions, nullptr, argv.data(), environ);
  if (limited) {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::signal(SIGXFSZ, oldHandler);
  }
  ::setrlimit(RLIMIT_AS, &oldMemory);
  posix_spawn_file_actions_destroy(&actions);
  ToolResult result;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << SOLVIR_KBF_PATH;
    return result;
  }
  int status = 0;
  if (options.secondsLimit > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.secondsLimit);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else {
    ::waitpid(pid, &status, 0);
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  if (options.stdoutFile.empty()) {
    result.out = read(outFile);
    std::filesystem::remove(outFile);
  }
  result.err = read(errFile);
  std::filesystem::remove(errFile);
  return result;
}

}  // namespace solvir::testing

// Runs the real solvir-kbf (SOLVIR_KBF_PATH) as a separate process, as a user
// would, and collects its exit code and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace solvir::testing {

struct ToolResult {
  int code = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// The output goes through files in `scratch`, never into the working directory.
inline ToolResult RunTool(const std::vector<std::string>& args,
                          const std::filesystem::path& scratch) {
  const std::string outFile = (scratch / "tool-stdout").string();
  const std::string errFile = (scratch / "tool-stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(SOLVIR_KBF_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  ToolResult result;
  const int spawned = posix_spawn(&pid, SOLVIR_KBF_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  result.out = read(outFile);
  result.err = read(errFile);
  return result;
}

}  // namespace solvir::testing

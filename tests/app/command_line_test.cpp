// The command line of `solvir`: parsed in-process, and run on the real
// program with no display at all, where help, version and a misuse must end
// before anything could want a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "store/base.h"

// The test's own environment is copied from here, less the display variables, to start the
// program.
extern char** environ;

namespace solvir::app {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

// ---------------------------------------------------------------------------
// Parsing.

TEST(ParseCommandLineTest, ChoosesWhatToDo) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string baseFile;  // for Open
    // Whether a file was given on the command line rather than taken by default.
    bool named;
  };
  // Help wins over a file name, but an unknown option or a second file makes it Misuse even beside
  // --help. An empty argument is Misuse, while "--" lets a following name start with '-'.
  const Case cases[] = {
      {{}, Action::Open, BaseFileName, false},
      {{"notes.kbf"}, Action::Open, "notes.kbf", true},
      {{"../папка/База.kbf"}, Action::Open, "../папка/База.kbf", true},
      {{"/abs/Quilmar_Base.kbf"}, Action::Open, "/abs/Quilmar_Base.kbf", true},
      // A file whose name looks like an option comes after "--".
      {{"--", "-старая.kbf"}, Action::Open, "-старая.kbf", true},
      {{"--", "--help"}, Action::Open, "--help", true},
      // A name that is not UTF-8 keeps its bytes, or it would name another file.
      {{"\xc1\xe0\xe7\xe0.kbf"}, Action::Open, "\xc1\xe0\xe7\xe0.kbf", true},
      {{"--help"}, Action::Help, "", false},
      {{"-h"}, Action::Help, "", false},
      {{"notes.kbf", "--help"}, Action::Help, "", false},
      {{"--help", "--version"}, Action::Help, "", false},
      {{"--version"}, Action::Version, "", false},
      {{"-v"}, Action::Version, "", false},
      {{"--bogus"}, Action::Misuse, "", false},
      {{"-x"}, Action::Misuse, "", false},
      {{"--help", "--bogus"}, Action::Misuse, "", false},
      {{"a.kbf", "b.kbf"}, Action::Misuse, "", false},
      {{""}, Action::Misuse, "", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    // The file and named are checked only for Open; other actions leave them unused.
    if (c.action == Action::Open) {
      EXPECT_EQ(line.baseFile, c.baseFile);
      EXPECT_EQ(line.named, c.named);
    }
    // A problem text is set exactly when the line is a misuse.
    EXPECT_EQ(line.problem.isEmpty(), c.action != Action::Misuse) << line.problem.toStdString();
  }
}

TEST(ParseCommandLineTest, MisuseNamesTheProblemThenTheUsage) {
  const struct {
    std::vector<std::string> arguments;
    const char* problemHolds;
  } cases[] = {
      {{"--bogus"}, "bogus"},
      {{"one.kbf", "two.kbf"}, "two.kbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problemHolds);
    const QString text = MisuseText(ParseCommandLine(c.arguments));
    EXPECT_TRUE(text.startsWith(QStringLiteral("solvir: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.problemHolds))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Usage: solvir [FILE]\n"))) << text.toStdString();
  }
}

// ---------------------------------------------------------------------------
// What lies where a base was named.

// Each test in a fresh folder of its own; the current folder is put back.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    // mkdtemp replaces XXXXXX in place, so it needs the writable buffer of a std::string, not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "solvir-app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The old folder is restored before the scratch folder is removed, so the tree being deleted
    // is no longer the current folder. The error_code overload keeps the removal from throwing in
    // teardown.
    fs::current_path(before_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path before_;
  fs::path dir_;
};

using InspectTest = ScratchTest;

TEST_F(InspectTest, TellsFileMissingFolderAndNoFolderApart) {
  // The file is not a real base. Inspect is expected to judge only what kind of thing lies at a
  // name.
  std::ofstream(dir_ / "base.kbf") << "kbf";
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "nowhere.kbf", dir_ / "dangling.kbf");
  fs::create_directory_symlink(dir_ / "folder", dir_ / "folder-link");
  const struct {
    fs::path path;
    NamedPlace place;
  } cases[] = {
      {dir_ / "base.kbf", NamedPlace::File},
      {dir_ / "new.kbf", NamedPlace::Missing},
      {dir_ / "folder" / "new.kbf", NamedPlace::Missing},
      {dir_ / "folder", NamedPlace::Folder},
      {dir_ / "folder-link", NamedPlace::Folder},
      {dir_ / "no-such-folder" / "new.kbf", NamedPlace::NoFolder},
      {dir_ / "base.kbf" / "new.kbf", NamedPlace::NoFolder},
      // A link to no file is not a place for a new base: the window reports it.
      {dir_ / "dangling.kbf", NamedPlace::File},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(Inspect(c.path.string()), c.place);
  }
}

TEST_F(InspectTest, ARelativeNameIsTakenFromTheCurrentFolder) {
  fs::create_directory(dir_ / "folder");
  fs::current_path(dir_);
  EXPECT_EQ(Inspect("new.kbf"), NamedPlace::Missing);
  EXPECT_EQ(Inspect("folder"), NamedPlace::Folder);
  EXPECT_EQ(Inspect("folder/new.kbf"), NamedPlace::Missing);
  EXPECT_EQ(Inspect("elsewhere/new.kbf"), NamedPlace::NoFolder);
}

// ---------------------------------------------------------------------------
// The real program, with no display: no DISPLAY, no Wayland, no Qt platform.

struct ProgramRun {
  // A SIGKILL after the deadline therefore reads as 137.
  int code = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::vector<std::string>& arguments, const fs::path& scratch) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Without these variables the program has no display to reach, so any attempt at a window
    // fails or hangs instead of showing.
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM")
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  // envp and argv point into the strings of environment and args, which stay alive until the spawn
  // is done.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{SOLVIR_PROGRAM_PATH};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string outFile = (scratch / "stdout").string();
  const std::string errFile = (scratch / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so the program can never wait on the test's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program's output lands in the scratch folder, which is why stdout and stderr are the only
  // entries the test allows there.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  // posix_spawn returns its error number rather than setting errno, hence strerror(spawned).
  const int spawned =
      posix_spawn(&pid, SOLVIR_PROGRAM_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << SOLVIR_PROGRAM_PATH << ": " << std::strerror(spawned);
    // The run keeps code -1, which no case expects, so the test fails on it as well.
    return run;
  }
  // A window would wait for a user forever; none may open here.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms for up to 60 s. On timeout the child is killed and then reaped with a
  // blocking wait, so status is always filled before it is read.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "solvir did not end by itself";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  run.out = read(outFile);
  run.err = read(errFile);
  return run;
}

using ProgramTest = ScratchTest;

TEST_F(ProgramTest, AnswersWithoutADisplay) {
  const std::string help = "Usage: solvir [FILE]\n";
  // The version line is the whole of standard output. For the other cases only a prefix is
  // compared, and misuse cases compare the empty prefix, so their standard output is not checked.
  const std::string version = "solvir " SOLVIR_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string out;  // how standard output begins; the version is all of it
  } cases[] = {
      {{"--help"}, kExitDone, help},       {{"-h"}, kExitDone, help},
      {{"--version"}, kExitDone, version}, {{"-v"}, kExitDone, version},
      {{"--bogus"}, kExitUsage, ""},       {{"a.kbf", "b.kbf"}, kExitUsage, ""},
  };
  // Anything the program might make under a relative name would land in the scratch folder and be
  // caught below.
  fs::current_path(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ProgramRun run = RunProgram(c.arguments, dir_);
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.out == version) {
      EXPECT_EQ(run.out, version);
    } else {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << run.out;
    }
    // A misuse must print the usage on standard error; help and version must print nothing there.
    if (c.code == kExitUsage) {
      EXPECT_NE(run.err.find("Usage: solvir [FILE]\n"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    // Nothing was opened, so nothing was made: no base, no lock.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "stdout" || name == "stderr") << name;
    }
  }
}

}  // namespace
}  // namespace solvir::app

// solvir-kbf merge, diff, textconv and git-setup run as separate processes:
// exit codes and what they print, that a refused merge writes nothing, and two
// clones of a real git repository that merge a base through the driver.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/merge.h"
#include "store/base_lock.h"
#include "store/basefile.h"
#include "tests/merge/merge_plain.h"
#include "tests/store/store_fixture.h"
#include "tests/tools/run_tool.h"

namespace solvir::testing {
namespace {

namespace fs = std::filesystem;

// Records name their section by its 1-based number in this list, so Ls and Cp belong to "Linux"
// and Commit belongs to "Git".
const std::vector<std::u16string> Sections{u"Linux", u"Git"};
const PlainRecord Ls{1, 1, u"ls", u"список", u"ls -l"};
const PlainRecord Cp{1, 2, u"cp", u"копия", u"cp a b"};
// Commit's description holds a CRLF line break, so the merge, diff and render paths all carry a
// multi-line text, and the expected strings below keep the \r\n as it is.
const PlainRecord Commit{2, 1, u"commit", u"фиксация\r\nизменений", u"git commit"};

// The fixture builds every base the merge cases use, and it passes scratch_ to RunTool on each
// call.
class MergeToolTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    scratch_ = dir_ / "scratch";
    fs::create_directory(scratch_);
    // Ours rewrites only the description of ls, from one line to two. Theirs rewrites only the
    // example of commit. Because the two edits touch different subsections, they merge cleanly
    // into Merged.
    MakeBase(Sections, {Ls, Cp, Commit}, "ancestor.kbf");
    MakeBase(Sections, {{1, 1, u"ls", u"список файлов\r\nкаталога", u"ls -l"}, Cp, Commit},
             "ours.kbf");
    MakeBase(Sections, {Ls, Cp, {2, 1, u"commit", u"фиксация\r\nизменений", u"git commit -a"}},
             "theirs.kbf");
    // Conflict rewrites the same ls description as ours, but to a different text, which is the
    // case that must leave a "(конфликт)" copy.
    MakeBase(Sections, {{1, 1, u"ls", u"их список", u"ls -l"}, Cp, Commit}, "conflict.kbf");
    // This base shares no section or subsection with the other bases, so a merge with it can only
    // be a union.
    MakeBase({u"Сеть"}, {{1, 1, u"ping", u"", u"ping host"}}, "other.kbf");
    // Damaged.kbf holds bytes that do not form a base, and empty.kbf holds no bytes at all; the
    // merge cases read them as bases that cannot be used.
    WriteBytes("damaged.kbf", "kbf\0 not a base at all, shorter than it says");
    WriteBytes("empty.kbf", "");
    // A record the header does not count, as a crashed append leaves it.
    BaseStore tail = MakeBase(Sections, {Ls, Cp, Commit}, "tail.kbf");
    // The header now counts 2 of the 3 records written. Merging into this base must refuse with
    // exit 2 and name the repair command.
    tail.header.recordCount = 2;
    WriteBaseHeader("tail.kbf", tail.header);
  }

  // Every run of the tool goes through RunTool, with its standard error and exit code returned in
  // a ToolResult.
  ToolResult Tool(std::vector<std::string> args) { return RunTool(args, scratch_); }

  // Reads a base back through a read-only catalog and renders it as one string that can be
  // compared: each section in brackets, with its subsections as name=description/example.
  static std::string Plain(const std::string& file) {
    Catalog catalog(file);
    catalog.OpenForReading();
    return Render(ReadPlainBase(catalog));
  }

  fs::path scratch_;
};

// This is the clean merge of ancestor, ours and theirs. Ls takes ours' two-line description,
// commit takes theirs' example "git commit -a", and cp is unchanged on both sides.
const std::string Merged =
    "Linux[cp=копия/cp a b, ls=список файлов\r\nкаталога/ls -l] "
    "Git[commit=фиксация\r\nизменений/git commit -a]";

TEST_F(MergeToolTest, MergeExitCodesAndResults) {
  struct Case {
    const char* what;
    std::string ancestor, ours, theirs;
    int code;
    std::string merged;  // empty: OURS must keep its bytes
    std::string err;     // a part of standard error
  };
  // Exit 0 means merged, 1 means merged with the other side's text kept as a "(конфликт)" copy,
  // and 2 means refused. A missing ancestor, /dev/null and an empty ancestor each give the union
  // of both sides, but a damaged ancestor is refused.
  const Case cases[] = {
      {"clean", "ancestor.kbf", "ours.kbf", "theirs.kbf", 0, Merged, ""},
      {"conflict", "ancestor.kbf", "ours.kbf", "conflict.kbf", 1,
       "Linux[cp=копия/cp a b, ls (конфликт)=их список/ls -l, ls=список файлов\r\nкаталога/ls -l] "
       "Git[commit=фиксация\r\nизменений/git commit]",
       "«Linux» › «ls»: описание изменено в обеих версиях по-разному; наша версия на месте, их "
       "сохранена как «ls (конфликт)»"},
      {"theirs changed nothing", "ancestor.kbf", "ours.kbf", "ancestor.kbf", 0, "", ""},
      {"no ancestor file: the union", "missing.kbf", "ours.kbf", "other.kbf", 0,
       "Linux[cp=копия/cp a b, ls=список файлов\r\nкаталога/ls -l] "
       "Git[commit=фиксация\r\nизменений/git commit] Сеть[ping=/ping host]",
       ""},
      {"/dev/null for the ancestor: the union", "/dev/null", "ours.kbf", "other.kbf", 0,
       "Linux[cp=копия/cp a b, ls=список файлов\r\nкаталога/ls -l] "
       "Git[commit=фиксация\r\nизменений/git commit] Сеть[ping=/ping host]",
       ""},
      {"an empty ancestor: the union", "empty.kbf", "ours.kbf", "other.kbf", 0,
       "Linux[cp=копия/cp a b, ls=список файлов\r\nкаталога/ls -l] "
       "Git[commit=фиксация\r\nизменений/git commit] Сеть[ping=/ping host]",
       ""},
      {"damaged theirs", "ancestor.kbf", "ours.kbf", "damaged.kbf", 2, "", "not merged"},
      {"damaged ancestor", "damaged.kbf", "ours.kbf", "theirs.kbf", 2, "", "not merged"},
      {"theirs is no base", "ancestor.kbf", "ours.kbf", "empty.kbf", 2, "", "not merged"},
      {"ours holds records its header does not count", "ancestor.kbf", "tail.kbf", "theirs.kbf", 2,
       "", "solvir-kbf repair"},
      {"wrong usage", "ancestor.kbf", "ours.kbf", "", 2, "", "Usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // OURS is copied fresh for each case, because merge writes its result over its second argument
    // and the last case's result must not carry over.
    fs::copy_file(c.ours, "work.kbf", fs::copy_options::overwrite_existing);
    const std::string before = ReadBytes("work.kbf");
    std::vector<std::string> args{"merge", c.ancestor, "work.kbf"};
    // The "wrong usage" case leaves theirs empty, so only two files are passed.
    if (!c.theirs.empty()) args.push_back(c.theirs);
    const ToolResult r = Tool(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // The expected error is a substring check, and an empty c.err always matches because find("")
    // returns 0. For exit 0, the next check requires standard error to be empty instead.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.err, "");
    }
    // An empty expected result means OURS must keep every byte: it must not be rewritten, not even
    // with the same content.
    if (c.merged.empty()) {
      EXPECT_EQ(ReadBytes("work.kbf"), before);
    } else {
      EXPECT_EQ(Plain("work.kbf"), c.merged);
      // Every result the tool writes must also pass the tool's own check command.
      const ToolResult check = Tool({"check", "work.kbf"});
      EXPECT_EQ(check.code, 0) << check.err;
    }
  }
}

TEST_F(MergeToolTest, MergeRefusesABaseTheProgramHasOpen) {
  const std::string before = ReadBytes("ours.kbf");
  // The lock on ours.kbf lasts until the test ends. While it is held, merge must exit 2 with the
  // "open" message and leave the file's bytes as they were.
  const std::unique_ptr<BaseLock> lock = BaseLock::TryAcquire("ours.kbf");
  ASSERT_TRUE(lock);
  const ToolResult r = Tool({"merge", "ancestor.kbf", "ours.kbf", "theirs.kbf"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("the program has this base open"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes("ours.kbf"), before);
}

// Changed.kbf renames section 1, adds the section Сеть with ping, drops ls and adds a middle line
// to commit's description. Diff lists each change and then a unified hunk of the description
// lines.
TEST_F(MergeToolTest, DiffSaysWhatChanged) {
  MakeBase({u"Команды", u"Git", u"Сеть"},
           {{1, 1, u"cp", u"копия", u"cp a b"},
            {2, 1, u"commit", u"фиксация\r\nвсех\r\nизменений", u"git commit"},
            {3, 1, u"ping", u"", u""}},
           "changed.kbf");
  struct Case {
    std::string a, b;
    int code;
    std::string out;
  };
  // Identical bases exit 0 and print nothing. A damaged or missing input exits 2 and writes
  // nothing to standard output.
  const Case cases[] = {
      {"ancestor.kbf", "ancestor.kbf", 0, ""},
      {"ancestor.kbf", "ours.kbf", 1,
       "описание изменено: «Linux» › «ls»\n"
       "--- было\n+++ стало\n@@ -1,1 +1,2 @@\n-список\n+список файлов\n+каталога\n"},
      {"ancestor.kbf", "changed.kbf", 1,
       "раздел добавлен: «Сеть»\n"
       "раздел переименован: «Linux» → «Команды»\n"
       "подраздел добавлен: «Сеть» › «ping»\n"
       "подраздел удалён: «Linux» › «ls»\n"
       "описание изменено: «Git» › «commit»\n"
       "--- было\n+++ стало\n@@ -1,2 +1,3 @@\n фиксация\n+всех\n изменений\n"},
      {"ancestor.kbf", "damaged.kbf", 2, ""},
      {"missing.kbf", "ours.kbf", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + c.b);
    const ToolResult r = Tool({"diff", c.a, c.b});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// The records are given out of order. The output keeps the stored section order (Сеть, then Git)
// and sorts subsections by name within each section, so ip comes before ping and commit before
// push. A lone \n splits a line just as \r\n does, and an empty text prints only its label.
TEST_F(MergeToolTest, TextconvIsOneStableTextInRussianOrder) {
  MakeBase({u"Сеть", u"Git"},
           {{1, 1, u"ping", u"", u"ping host"},
            {2, 1, u"push", u"отправка", u""},
            {2, 2, u"commit", u"первая\r\nвторая", u"git commit"},
            {1, 2, u"ip", u"адрес\nмаска", u""}},
           "base.kbf");
  const ToolResult r = Tool({"textconv", "base.kbf"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "# база зорсан\n"
            "\n[Сеть]\n"
            "[Сеть] ip\n  описание:\n    | адрес\n    | маска\n  пример:\n"
            "[Сеть] ping\n  описание:\n  пример:\n    | ping host\n"
            "\n[Git]\n"
            "[Git] commit\n  описание:\n    | первая\n    | вторая\n  пример:\n    | git commit\n"
            "[Git] push\n  описание:\n    | отправка\n  пример:\n");
  // Textconv on a damaged base exits 1, where merge and diff exit 2.
  EXPECT_EQ(Tool({"textconv", "damaged.kbf"}).code, 1);
}

// ---- git ----

// Runs a shell command in `dir`; its output, and its exit status in `code`.
std::string Shell(const fs::path& dir, const std::string& command, int* code = nullptr) {
  // The shell runs the command with standard error folded into the output. The directory is put
  // inside single quotes, so its path must hold none.
  const std::string line = "cd '" + dir.string() + "' && " + command + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  // The stream is released before pclose so the deleter does not close it a second time. Pclose
  // returns the wait status that the next line decodes.
  const int status = ::pclose(pipe.release());
  // A shell that did not exit normally, for example one killed by a signal, reports -1.
  const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // With no code pointer given, any nonzero exit fails the test and prints the command with its
  // output.
  if (code)
    *code = exit;
  else
    EXPECT_EQ(exit, 0) << command << "\n" << out;
  return out;
}

class GitTest : public MergeToolTest {
 protected:
  void SetUp() override {
    MergeToolTest::SetUp();
    // Nothing of the user's git settings.
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    // The bare repository on main is the shared remote that every clone pushes to and pulls from.
    Shell(dir_, "git init -q --bare -b main origin.git");
  }
  void TearDown() override {
    ::unsetenv("GIT_CONFIG_NOSYSTEM");
    MergeToolTest::TearDown();
  }

  // Each clone gets its own identity and pull.rebase false, so git pull merges and calls the merge
  // driver. Git-setup then registers the driver in that clone.
  fs::path Clone(const std::string& name) {
    Shell(dir_, "git clone -q origin.git " + name);
    const fs::path clone = dir_ / name;
    Shell(clone, "git config user.name " + name + " && git config user.email " + name +
                     "@example.org && git config pull.rebase false");
    const ToolResult setup = Tool({"git-setup", clone.string()});
    EXPECT_EQ(setup.code, 0) << setup.err;
    return clone;
  }
};

// Laptop commits ancestor and pushes, and desktop clones it, commits theirs and pushes. Laptop
// then commits ours and pulls, so git runs the driver on ancestor, ours and theirs, and the file
// must equal Merged.
TEST_F(GitTest, TwoClonesMergeTheBaseThroughTheDriver) {
  const fs::path laptop = Clone("laptop");
  fs::copy_file("ancestor.kbf", laptop / "Quilmar_Base.kbf");
  Shell(laptop, "git add -A && git commit -qm base && git push -q origin main");
  const fs::path desktop = Clone("desktop");

  fs::copy_file("theirs.kbf", desktop / "Quilmar_Base.kbf", fs::copy_options::overwrite_existing);
  Shell(desktop, "git commit -qam 'commit -a' && git push -q origin main");
  fs::copy_file("ours.kbf", laptop / "Quilmar_Base.kbf", fs::copy_options::overwrite_existing);
  Shell(laptop, "git commit -qam 'ls' && git pull -q --no-edit origin main");
  EXPECT_EQ(Plain((laptop / "Quilmar_Base.kbf").string()), Merged);
  EXPECT_EQ(Tool({"check", (laptop / "Quilmar_Base.kbf").string()}).code, 0);
  Shell(laptop, "git push -q origin main");

  // Both change one text: the pull stops at the conflict with both kept.
  Shell(desktop, "git pull -q --no-edit origin main");
  // This is the second round from the same merged ancestor: desktop writes "на столе" into ls and
  // laptop writes "в дороге". The commit example returns to "git commit" on both sides, so that
  // text is taken without a conflict.
  MakeBase(Sections, {{1, 1, u"ls", u"на столе", u"ls -l"}, Cp, Commit}, "desk.kbf");
  fs::copy_file("desk.kbf", desktop / "Quilmar_Base.kbf", fs::copy_options::overwrite_existing);
  Shell(desktop, "git commit -qam desk && git push -q origin main");
  MakeBase(Sections, {{1, 1, u"ls", u"в дороге", u"ls -l"}, Cp, Commit}, "road.kbf");
  fs::copy_file("road.kbf", laptop / "Quilmar_Base.kbf", fs::copy_options::overwrite_existing);
  Shell(laptop, "git commit -qam road");
  int code = 0;
  // The pull is expected to fail, so its exit code is collected rather than asserted. The driver's
  // conflict message appears in the pull output, and the work tree keeps laptop's text with
  // desktop's copy beside it.
  const std::string pull = Shell(laptop, "git pull --no-edit origin main", &code);
  EXPECT_NE(code, 0);
  EXPECT_NE(pull.find("ls (конфликт)"), std::string::npos) << pull;
  EXPECT_EQ(Plain((laptop / "Quilmar_Base.kbf").string()),
            "Linux[cp=копия/cp a b, ls (конфликт)=на столе/ls -l, ls=в дороге/ls -l] "
            "Git[commit=фиксация\r\nизменений/git commit]");
}

// Git diff runs textconv on both versions, so the changed description shows up as "    | " lines,
// and the hunk header must carry "[Linux] cp".
TEST_F(GitTest, GitDiffShowsTheChangedLine) {
  const fs::path clone = Clone("clone");
  fs::copy_file("ancestor.kbf", clone / "Quilmar_Base.kbf");
  Shell(clone, "git add -A && git commit -qm base");
  fs::copy_file("ours.kbf", clone / "Quilmar_Base.kbf", fs::copy_options::overwrite_existing);
  const std::string diff = Shell(clone, "git diff");
  EXPECT_NE(diff.find("\n-    | список\n+    | список файлов\n+    | каталога\n"),
            std::string::npos)
      << diff;
  EXPECT_NE(diff.find("@@ [Linux] cp"), std::string::npos) << diff;
}

// Git-setup is run from a subdirectory and must write the repository root's .gitattributes.
// Running it twice adds its line once and keeps the existing line.
TEST_F(GitTest, SetupKeepsAttributesAndAddsItsLineOnce) {
  Shell(dir_, "git init -q repo");
  const fs::path repo = dir_ / "repo";
  fs::create_directory(repo / "sub");
  // The existing content has no trailing newline, so git-setup must add one before appending its
  // own line.
  WriteBytes((repo / ".gitattributes").string(), "*.txt text");
  for (int run = 0; run < 2; ++run) {
    const ToolResult r = Tool({"git-setup", (repo / "sub").string()});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_EQ(ReadBytes((repo / ".gitattributes").string()),
            "*.txt text\nQuilmar_Base.kbf merge=solvir diff=solvir\n");
  // Git config prints the value followed by a newline, and the expected strings include it.
  const std::string driver = Shell(repo, "git config merge.solvir.driver");
  EXPECT_EQ(driver, std::string(SOLVIR_KBF_PATH) + " merge %O %A %B\n");
  EXPECT_EQ(Shell(repo, "git config diff.solvir.textconv"),
            std::string(SOLVIR_KBF_PATH) + " textconv\n");

  fs::create_directory("plain");
  // A directory that is not inside a repository makes git-setup exit 2 with a message.
  const ToolResult outside = Tool({"git-setup", (dir_ / "plain").string()});
  EXPECT_EQ(outside.code, 2);
  EXPECT_NE(outside.err.find("not in a git repository"), std::string::npos) << outside.err;
}

}  // namespace
}  // namespace solvir::testing

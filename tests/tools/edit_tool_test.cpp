// solvir-kbf add, move, rename, delete and example through the real tool: a
// change lands as the window would make it, and a refusal leaves the file
// byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "text/utf8.h"
#include "tests/store/store_fixture.h"
#include "tests/tools/run_tool.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using solvir::testing::RunTool;
using solvir::testing::StoreTest;

// Each test starts from a base with sections Git and Linux. Git holds commit and push, and Linux
// holds its own push, so a name may repeat across sections but never within one. Most refusals
// below rest on this.
class EditToolTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Fresh();
  }

  // The test's base as it was first written, and nothing else in the folder.
  void Fresh() {
    // Clearing the whole folder first drops whatever the previous case left, so every case starts
    // from the same bytes and the same files.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    // The third record's example holds two placeholders and a CR LF line break.
    // ExampleFillsItsPlaceholders relies on both.
    MakeBase({u"Git", u"Linux"},
             {{1, 1, u"commit", u"Фиксирует.", u"git commit"},
              {2, 1, u"push", u"Не git.", u"echo"},
              {1, 2, u"push", u"Отправляет.", u"git push <remote> <branch>\r\ngit push <remote>"}});
  }

  // The base as the program reads it: each section with its subsections.
  static std::string Outline() {
    Catalog c;
    c.OpenForReading();
    std::string text;
    // Sections in the catalog's order, each followed by its subsections in SlotsOfSection's order,
    // joined as "Name: a b; ". One string comparison then checks names and places together.
    for (size_t i = 0; i < c.Sections().size(); ++i) {
      text += text::ToUtf8(c.Sections()[i]) + ":";
      for (int32_t slot : c.SlotsOfSection(static_cast<int>(i)))
        text += " " + text::ToUtf8(c.Name(slot));
      text += "; ";
    }
    return text;
  }
};

// Code 0 must give the expected outline and a base the tool's own check accepts. Codes 1 and 2
// must leave the bytes untouched. Here 2 comes only from a missing base file or too few arguments.
TEST_F(EditToolTest, EditCommandsChangeTheBaseOrNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string outline;  // empty: the file unchanged
  };
  const std::string base = BaseFileName;
  const Case cases[] = {
      {{"add", base, "Git", "pull"}, 0, "Git: commit push pull; Linux: push; "},
      {{"add", base, "Docker", "run", "--example-file", "example.txt"},
       0,
       "Git: commit push; Linux: push; Docker: run; "},
      {{"add", base, "Git", "push"}, 1, ""},
      {{"add", base, "Git", "x", "--description-file", "missing.txt"}, 1, ""},
      {{"move", base, "Git", "commit", "Linux"}, 0, "Git: push; Linux: commit push; "},
      {{"move", base, "Git", "push", "Linux"}, 1, ""},
      {{"move", base, "Git", "pull", "Linux"}, 1, ""},
      {{"move", base, "Git", "commit", "Docker"}, 1, ""},
      {{"rename", base, "Git", "Гит"}, 0, "Гит: commit push; Linux: push; "},
      {{"rename", base, "Git", "Linux"}, 1, ""},
      {{"rename", base, "Git", "commit", "amend"}, 0, "Git: amend push; Linux: push; "},
      {{"rename", base, "Git", "commit", "push"}, 1, ""},
      {{"delete", base, "Linux"}, 0, "Git: commit push; "},
      {{"delete", base, "Git", "push"}, 0, "Git: commit; Linux: push; "},
      {{"delete", base, "Сеть"}, 1, ""},
      {{"delete", "nothing.kbf", "Git"}, 2, ""},
      {{"move", base, "Git"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    // Fresh also deletes example.txt, so it is written again right after for the --example-file
    // case.
    Fresh();
    WriteBytes("example.txt", "docker run --rm <image>\n");
    const std::string before = ReadBytes(BaseFileName);
    const auto result = RunTool(c.args, dir_);
    EXPECT_EQ(result.code, c.code) << result.err;
    if (c.outline.empty()) {
      EXPECT_EQ(ReadBytes(BaseFileName), before);
    } else {
      EXPECT_EQ(Outline(), c.outline);
      // A successful change must also leave a base that the tool's check command accepts.
      EXPECT_EQ(RunTool({"check", base}, dir_).code, 0);
    }
  }
}

TEST_F(EditToolTest, TextsComeFromFilesAndTheNewSubsectionKeepsThem) {
  WriteBytes("d.txt", "Строка один\nстрока два");
  WriteBytes("e.txt", "docker ps");
  ASSERT_EQ(RunTool({"add", BaseFileName, "Docker", "ps", "--description-file", "d.txt",
                     "--example-file", "e.txt"},
                    dir_)
                .code,
            0);
  Catalog c;
  c.OpenForReading();
  const int32_t slot = c.FindSubsection(c.FindSection(u"Docker"), u"ps");
  // A found subsection has a positive slot; anything else means the add did not land where
  // expected.
  ASSERT_GT(slot, 0);
  EXPECT_EQ(c.Description(slot), u"Строка один\r\nстрока два") << "stored with CR LF, as typed";
  EXPECT_EQ(c.Example(slot), u"docker ps");
}

// A Catalog opened for writing in this process stands for the running window. The tool must refuse
// with code 1, say why on stderr and leave the file as it was.
TEST_F(EditToolTest, ABaseOpenInTheProgramIsRefused) {
  Catalog window;
  window.Open();
  const std::string before = ReadBytes(BaseFileName);
  const auto result = RunTool({"add", BaseFileName, "Git", "pull"}, dir_);
  EXPECT_EQ(result.code, 1);
  EXPECT_FALSE(result.err.empty());
  EXPECT_EQ(ReadBytes(BaseFileName), before);
}

TEST_F(EditToolTest, ADamagedBaseIsLeftAlone) {
  // The s suffix keeps the NUL byte inside the string; without it the literal would end after
  // "kbf".
  const std::string damaged = "kbf\0 not a base"s;
  WriteBytes(BaseFileName, damaged);
  // The read-only example command is refused with code 2 just like the editing ones.
  const std::vector<std::string> commands[] = {{"add", BaseFileName, "Git", "pull"},
                                               {"rename", BaseFileName, "Git", "Гит"},
                                               {"delete", BaseFileName, "Git", "push"},
                                               {"example", BaseFileName, "Git", "push"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const auto result = RunTool(args, dir_);
    EXPECT_EQ(result.code, 2) << result.err;
    EXPECT_EQ(ReadBytes(BaseFileName), damaged);
  }
}

// Values are passed as name=value arguments and every line of the example is printed. Any
// placeholder left unfilled makes the code 1 and is named on stderr in order of first appearance,
// for example "<remote>, <branch>".
TEST_F(EditToolTest, ExampleFillsItsPlaceholders) {
  struct Case {
    std::vector<std::string> values;
    int code;
    std::string out;
    std::string unfilled;
  };
  const Case cases[] = {
      {{"remote=origin", "branch=main"}, 0, "git push origin main\ngit push origin\n", ""},
      {{"remote=origin"}, 1, "git push origin <branch>\ngit push origin\n", "<branch>"},
      {{}, 1, "git push <remote> <branch>\ngit push <remote>\n", "<remote>, <branch>"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"example", BaseFileName, "Git", "push"};
    args.insert(args.end(), c.values.begin(), c.values.end());
    const auto result = RunTool(args, dir_);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    if (!c.unfilled.empty()) {
      EXPECT_NE(result.err.find(c.unfilled), std::string::npos) << result.err;
    }
  }
  // A subsection that does not exist also gives code 1.
  EXPECT_EQ(RunTool({"example", BaseFileName, "Git", "pull"}, dir_).code, 1);
}

}  // namespace
}  // namespace solvir

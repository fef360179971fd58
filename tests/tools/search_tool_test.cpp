// solvir-kbf search run as a separate process on bases written with the store
// tests' fixture: the lines it prints, their order and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "tests/tools/run_tool.h"
#include "text/collation.h"
#include "tests/store/store_fixture.h"

namespace solvir::testing {
namespace {

// Each test works on base.kbf, which SetUp writes. The tool's stdout and stderr go through files
// in scratch_, which SetUp makes inside the fixture's dir_.
class SearchToolTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    scratch_ = dir_ / "scratch";
    std::filesystem::create_directory(scratch_);
    // Each record row gives section number, record number, name, description and example. Section
    // 5 has no entry in the two section names, so the "раздела" case expects "(no section)". The
    // three "общее слово" records test ordering across sections and next to ё.
    MakeBase(
        {u"Команды Linux", u"Git"},
        {
            {1, 1, u"ls — список файлов", u"Выводит содержимое каталога.", u"ls -lah /etc"},
            {1, 2, u"grep — поиск строк", u"Ищет строки по образцу.", u"grep -rn \"x\" | wc -l"},
            {2, 1, u"Коммит", u"Сохраняет изменения.", u"git commit -m \"Первый коммит\""},
            {2, 2, u"Ёлка git", u"", u""},
            {5, 1, u"Сирота", u"Запись без раздела.", u""},
            {2, 3, u"Жук", u"общее слово", u""},
            {2, 4, u"ёж", u"общее слово", u""},
            {1, 3, u"Ещё", u"общее слово", u""},
        },
        "base.kbf");
  }

  // The args are taken by value, so "search" can be put in front without changing the caller's
  // vector. Every call uses the default ToolOptions, with no time, size or memory limit.
  ToolResult Search(std::vector<std::string> args) {
    args.insert(args.begin(), "search");
    return RunTool(args, scratch_);
  }

  std::filesystem::path scratch_;
};

TEST_F(SearchToolTest, PrintsOneLinePerSubsectionInTheWindowsOrder) {
  struct Case {
    std::vector<std::string> query;
    std::string out;
    int code;
  };
  // Each expected line is "section › name", a tab, then the fields that matched; code 0 means
  // lines were printed and 1 means none. For "GIT", Ёлка git matches by name and section, so it
  // comes first, ahead of the section-only hits. A quoted phrase matches only in its order, so
  // "коммит первый" finds nothing.
  const Case cases[] = {
      {{"СПИСОК"}, "Команды Linux › ls — список файлов\tname\n", 0},
      {{"елка"}, "Git › Ёлка git\tname\n", 0},
      // Name matches first, although К sorts before Ё.
      {{"GIT"},
       "Git › Ёлка git\tname, section\nGit › ёж\tsection\nGit › Жук\tsection\n"
       "Git › Коммит\texample, section\n",
       0},
      // Cyrillic before Latin, ё beside е, letter case aside.
      {{"общее"},
       "Команды Linux › Ещё\tdescription\nGit › ёж\tdescription\nGit › Жук\tdescription\n",
       0},
      {{"grep", "-rn", "\"x\"", "|", "wc", "-l"},
       "Команды Linux › grep — поиск строк\tname, example, section\n",
       0},
      {{"\"первый коммит\""}, "Git › Коммит\texample\n", 0},
      {{"общее", "-жук", "-ещё"}, "Git › ёж\tdescription\n", 0},
      {{"--", "раздела"}, "(no section) › Сирота\tdescription\n", 0},
      {{"\"коммит первый\""}, "", 1},
      {{"нигде"}, "", 1},
  };
  // The query goes in as separate argv words, as a shell would split it. A failure shows only the
  // query's first word, and for the code check it also shows stderr.
  for (const Case& c : cases) {
    std::vector<std::string> args{"base.kbf"};
    args.insert(args.end(), c.query.begin(), c.query.end());
    const ToolResult r = Search(args);
    EXPECT_EQ(r.out, c.out) << c.query[0];
    EXPECT_EQ(r.code, c.code) << c.query[0] << ": " << r.err;
  }
}

// Names that differ only in letter case come in the window's order, the one
// text::SortRussian gives, whatever their order in the table.
TEST_F(SearchToolTest, NamesThatDifferInCaseComeInTheWindowsOrder) {
  // Five case spellings of one word in three case-spelled sections give fifteen records. Their
  // table order follows these vectors, not the sorted order.
  const std::vector<std::u16string> names{u"жук", u"ЖУК", u"Жук", u"жУк", u"ЖуК"};
  const std::vector<std::u16string> sections{u"раздел", u"РАЗДЕЛ", u"Раздел"};
  std::vector<PlainRecord> records;
  for (size_t s = 0; s < sections.size(); ++s)
    for (size_t i = 0; i < names.size(); ++i)
      records.push_back(
          {static_cast<int32_t>(s + 1), static_cast<int32_t>(i + 1), names[i], u"жук", u""});
  // Every description is "жук", so each record matches on both name and description.
  MakeBase(sections, records, "case.kbf");

  QStringList sortedSections;
  for (const std::u16string& name : sections)
    sortedSections.append(QString::fromStdU16String(name));
  // The expected order comes from text::SortRussian, not from a written list, so the test follows
  // whatever that collation gives for words that differ only in case. Sections are sorted first,
  // then names within each section.
  text::SortRussian(sortedSections);
  QStringList sortedNames;
  for (const std::u16string& name : names) sortedNames.append(QString::fromStdU16String(name));
  text::SortRussian(sortedNames);
  std::string expected;
  for (const QString& section : sortedSections)
    for (const QString& name : sortedNames)
      expected += section.toStdString() + " › " + name.toStdString() + "\tname, description\n";

  const ToolResult r = Search({"case.kbf", "жук"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST_F(SearchToolTest, ExitCodesOfFailures) {
  const std::string sound = ReadBytes("base.kbf");
  // cut.kbf loses the last five bytes and short.kbf keeps only the first forty. Both must fail
  // with code 2, like a missing file, and stderr must name the file.
  WriteBytes("cut.kbf", sound.substr(0, sound.size() - 5));
  WriteBytes("short.kbf", sound.substr(0, 40));
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;  // part of what stderr says
  };
  // Code 2 means a bad file or bad usage, and 1 means a query that can match nothing. In every
  // case stdout stays empty.
  const Case cases[] = {
      {{"cut.kbf", "git"}, 2, "cut.kbf"},
      {{"short.kbf", "git"}, 2, "short.kbf"},
      {{"missing.kbf", "git"}, 2, "missing.kbf"},
      {{"base.kbf"}, 2, "Usage: solvir-kbf search"},
      {{}, 2, "Usage: solvir-kbf search"},
      {{"base.kbf", "\"\"", "-"}, 1, "no word"},
      {{"base.kbf", "-tar"}, 1, "holds only exclusions"},
      {{"base.kbf", "-tar", "-\"git log\""}, 1, "holds only exclusions"},
      // The word is what makes it empty, not the exclusion.
      {{"base.kbf", "-tar", "日本"}, 1, "no word that a base can hold"},
  };
  for (const Case& c : cases) {
    const ToolResult r = Search(c.args);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // --help on its own succeeds: the usage goes to stdout, starting with this exact line, and the
  // code is 0.
  const ToolResult help = Search({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: solvir-kbf search FILE QUERY...", 0), 0u) << help.out;
}

}  // namespace
}  // namespace solvir::testing

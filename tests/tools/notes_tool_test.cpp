// Export to Markdown and HTML and import of a folder of notes: the file names
// and the note format on their own, then solvir-kbf run as a separate process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "text/collation.h"
#include "tests/tools/run_tool.h"
#include "notes/import.h"
#include "notes/note_format.h"
#include "notes/safe_name.h"
#include "tests/store/store_fixture.h"

namespace solvir {
namespace {

namespace fs = std::filesystem;
using notes::FolderNames;
using notes::MaxNameBytes;
using notes::SafeFileName;
using testing::PlainRecord;
using namespace Qt::Literals::StringLiterals;

// Copies the UTF-16 code units into a QString as they are, with no conversion. NUL characters and
// lone surrogates therefore reach the functions under test unchanged.
QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// ---------------------------------------------------------------------------
// File names

TEST(SafeFileNameTest, KeepsToWhatEveryFileSystemAccepts) {
  struct Case {
    QString name;
    QString safe;
  };
  // Forbidden and control characters become '_'. Leading spaces and trailing dots and spaces are
  // removed, a leading dot becomes '_', and an empty result becomes "_". A device name gets '_'
  // after its device part in any case and before any extension, while COM10 or CONSOLE stay.
  // Trimming comes first: "aux " is cut to "aux" and only then marked.
  const Case cases[] = {
      {u"Команды Linux"_s, u"Команды Linux"_s},
      {u"a/b\\c:d*e?f\"g<h>i|j"_s, u"a_b_c_d_e_f_g_h_i_j"_s},
      {u"tab\tline\nbreak\r"_s, u"tab_line_break_"_s},
      {Q(std::u16string_view(u"nul\0inside", 10)), u"nul_inside"_s},
      {u"del\x7F and c1\u0098"_s, u"del_ and c1_"_s},
      {u"  leading spaces"_s, u"leading spaces"_s},
      {u"trailing dots and spaces. . ."_s, u"trailing dots and spaces"_s},
      {u".bashrc"_s, u"_bashrc"_s},
      {u"..."_s, u"_"_s},
      {u""_s, u"_"_s},
      {u"   "_s, u"_"_s},
      {u"CON"_s, u"CON_"_s},
      {u"con"_s, u"con_"_s},
      {u"Nul.txt"_s, u"Nul_.txt"_s},
      {u"lpt9.tar.gz"_s, u"lpt9_.tar.gz"_s},
      {u"COM1"_s, u"COM1_"_s},
      {u"aux "_s, u"aux_"_s},
      {u"PRN .log"_s, u"PRN_ .log"_s},
      {u"CONOUT$"_s, u"CONOUT$_"_s},
      {u"COM10"_s, u"COM10"_s},
      {u"CONSOLE"_s, u"CONSOLE"_s},
      {u"smile 😀"_s, u"smile 😀"_s},
      {Q(u"lone \xD800 surrogate"), u"lone _ surrogate"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(SafeFileName(c.name), c.safe);
  }
}

TEST(SafeFileNameTest, LongNamesAreCutWholeAndEveryResultIsAFixedPoint) {
  const QStringList names = {
      QString(300, u'я'),
      QString(150, u'a') + QString(40, u'я') + u"😀😀😀😀😀"_s,
      QString(198, u'x') + u"😀"_s,                // the pair would cross the limit
      u"CON"_s + QString(196, u' ') + u"tail"_s,  // cut back to a device name
      QString(250, u'.'),
  };
  // Every cut result must still obey all the other rules, so cutting cannot undo the trimming or
  // the device marking.
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString safe = SafeFileName(name);
    EXPECT_LE(safe.toUtf8().size(), MaxNameBytes);
    EXPECT_FALSE(safe.isEmpty());
    // A high surrogate at the end would mean half of an emoji was kept and half cut off.
    EXPECT_FALSE(safe.back().isSurrogate() && safe.back().isHighSurrogate());
    EXPECT_FALSE(safe.endsWith(u' ') || safe.endsWith(u'.'));
    // After cutting and trimming, the fourth name would be the bare "CON" unless it is marked
    // again.
    EXPECT_NE(safe.compare(u"CON"_s, Qt::CaseInsensitive), 0);
    // Running the output through SafeFileName a second time must change nothing.
    EXPECT_EQ(SafeFileName(safe), safe);
  }
}

// Claim turns a name into a safe file name with the given extension. It appends " (n)" when that
// result, compared without regard to case, was already given. "a/b" and "a_b" both become "a_b",
// so the second gets " (2)". The case folding covers Cyrillic too, as "Ёж" and "ёж" show.
TEST(FolderNamesTest, NumbersNamesThatMeetOnACaseInsensitiveFileSystem) {
  FolderNames files(u".md"_s);
  EXPECT_EQ(files.Claim(u"a/b"_s), u"a_b.md"_s);
  EXPECT_EQ(files.Claim(u"a_b"_s), u"a_b (2).md"_s);
  EXPECT_EQ(files.Claim(u"A:B"_s), u"A_B (3).md"_s);
  EXPECT_EQ(files.Claim(u"Ёж"_s), u"Ёж.md"_s);
  EXPECT_EQ(files.Claim(u"ёж"_s), u"ёж (2).md"_s);
  EXPECT_EQ(files.Claim(u"nul"_s), u"nul_.md"_s);

  // Numbers go on from the last one given, past names taken as they are.
  FolderNames repeated(u".md"_s);
  // Trace: "a (2)" is still free and is kept. The next "a" gets 3, "A" folds to "a" and gets 4,
  // and "a (5)" is taken as given, so the last "a" gets 6.
  for (const auto& [name, file] : {std::pair{u"a"_s, u"a.md"_s},
                                   {u"a (2)"_s, u"a (2).md"_s},
                                   {u"a"_s, u"a (3).md"_s},
                                   {u"A"_s, u"A (4).md"_s},
                                   {u"a (5)"_s, u"a (5).md"_s},
                                   {u"a"_s, u"a (6).md"_s}})
    EXPECT_EQ(repeated.Claim(name), file) << name.toStdString();

  // With no extension the names are folder names. A 300-character Cyrillic name is cut to fit, and
  // the cut must leave room for " (2)" so that the number survives within MaxNameBytes.
  FolderNames folders;
  const QString longName(300, u'д');
  const QString first = folders.Claim(longName);
  const QString second = folders.Claim(longName);
  EXPECT_TRUE(second.endsWith(u" (2)"_s)) << second.toStdString();
  EXPECT_NE(first, second);
  EXPECT_LE(second.toUtf8().size(), MaxNameBytes);
}

// ---------------------------------------------------------------------------
// The note format

// Texts that have to come back exactly: the ways a text can end, blank and
// white-space-only texts, Markdown's own markers inside the texts.
TEST(NoteFormatTest, WhatIsWrittenReadsBackExactly) {
  struct Case {
    const char* what;
    QString description;
    QString example;
  };
  // A description line that opens a fence is escaped when written, and a backslash already in
  // front of a fence must survive too. The cases with "\```" and "\\````" cover both.
  const Case cases[] = {
      {"both empty", {}, {}},
      {"plain", u"Описание."_s, u"ls -la"_s},
      {"line breaks at the end", u"one\n"_s, u"two\n\n"_s},
      {"only line breaks", u"\n"_s, u"\n"_s},
      {"only white space", u" \t "_s, u"   "_s},
      {"blank lines in front", u"\n\nafter two"_s, u"\nafter one"_s},
      {"CR LF and a lone CR", u"a\r\nb\r\n"_s, u"c\r"_s},
      {"headings inside", u"# not a name\n## nor this"_s, u"# comment\n## too"_s},
      {"fences in the description",
       u"```\ncode?\n```\n  ~~~ tilde\n\\```escaped already\n\\\\````js"_s, u"x"_s},
      {"fences in the example", u"d"_s, u"```\nnested\n```\n`````"_s},
      {"an inline backtick run is no fence", u"```a`b\n"_s, u"`x`"_s},
      {"tabs and HTML", u"\t<b>&amp;</b>"_s, u"a\tb"_s},
      {"zero and control bytes", Q(std::u16string_view(u"a\0b\x01", 4)),
       Q(std::u16string_view(u"\x7F\0", 2))},
  };
  for (const Case& c : cases) {
    // Each text is written and parsed at heading level 1 and at level 2. The name holds a '#', so
    // the parser must not read it as a heading marker.
    for (int level : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      QString text;
      notes::AppendNote(text, level, u"Имя # с решёткой"_s, c.description, c.example);
      const notes::ParsedNote note = notes::ParseNote(text);
      EXPECT_TRUE(note.hasHeading);
      EXPECT_EQ(note.name, u"Имя # с решёткой"_s);
      EXPECT_EQ(note.description, c.description) << text.toStdString();
      EXPECT_EQ(note.example, c.example) << text.toStdString();
      // A written note puts nothing after its example block, so the flag must stay false.
      EXPECT_FALSE(note.textAfterBlocks);
    }
  }
}

// Every name comes back from its heading exactly; a name that needs nothing
// is written as it is.
TEST(NoteFormatTest, HeadingsHoldEveryNameExactly) {
  struct Case {
    QString name;
    QString heading;
  };
  // A heading keeps a name as typed, except what a heading line would lose or misread. Tabs, line
  // breaks, control characters, spaces at either end, and an '&' that would start a numeric
  // reference become numeric references. '#' and "&amp;" stay, because reading back decodes only
  // numeric references.
  const Case cases[] = {
      {u"Команды Linux"_s, u"Команды Linux"_s},
      {u"# решётка ## и C#"_s, u"# решётка ## и C#"_s},
      {u"a & b &amp; c"_s, u"a & b &amp; c"_s},
      {u"a&#65;b"_s, u"a&#38;#65;b"_s},
      {u"\tpadded\n"_s, u"&#9;padded&#10;"_s},
      {u"  two leading"_s, u"&#32;&#32;two leading"_s},
      {u"trailing "_s, u"trailing&#32;"_s},
      {u"\t"_s, u"&#9;"_s},
      {u" "_s, u"&#32;"_s},
      {u"two\r\nlines"_s, u"two&#13;&#10;lines"_s},
      {Q(std::u16string_view(u"nul\0inside", 10)), u"nul&#0;inside"_s},
      {u"del\x7F c1\u0098"_s, u"del&#127; c1&#152;"_s},
      {u"../../x"_s, u"../../x"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(notes::HeadingFor(c.name), c.heading);
    EXPECT_EQ(notes::NameFromHeading(c.heading), c.name);
    for (int level : {1, 2}) {
      QString text;
      notes::AppendNote(text, level, c.name, u"d"_s, u"e"_s);
      // The heading line is level '#' marks, one space, the heading, then LF.
      EXPECT_TRUE(text.startsWith(QString(level, u'#') + u' ' + c.heading + u'\n'));
      const notes::ParsedNote note = notes::ParseNote(text);
      EXPECT_EQ(note.name, c.name);
      EXPECT_EQ(note.description, u"d"_s);
    }
  }
  // Headings written by hand: white space around trimmed, numeric references
  // read, anything that only looks like one kept as typed.
  EXPECT_EQ(notes::NameFromHeading(u"  Tom &amp; Jerry &#x26; &#38;\t"_s),
            u"Tom &amp; Jerry & &"_s);
  // Malformed or out-of-range numeric references, and one without its closing ';', are left
  // exactly as typed.
  EXPECT_EQ(notes::NameFromHeading(u"&#; &#x; &#xZZ; &#12345678; &#55296; &#1114112; &#65"_s),
            u"&#; &#x; &#xZZ; &#12345678; &#55296; &#1114112; &#65"_s);
  // HeadingName flattens a name to one line. Each run of line breaks becomes one space and both
  // ends are trimmed: "  two\r\nlines\n\nhere " gives "two lines here".
  EXPECT_EQ(notes::HeadingName(u"  two\r\nlines\n\nhere "_s), u"two lines here"_s);
  // The fence is one backtick longer than the longest backtick run in the text: four here, so
  // five. A text with no run gets three.
  EXPECT_EQ(notes::FenceFor(u"a ``` b ```` c"_s), u"`````"_s);
  EXPECT_EQ(notes::FenceFor(u"none"_s), u"```"_s);
}

// Notes written by hand or by other programs.
TEST(NoteFormatTest, ReadsNotesFromElsewhere) {
  struct Case {
    const char* what;
    QString text;
    bool hasHeading;
    QString name;
    QString description;
    QString example;
    bool textAfterBlocks;
  };
  // Only a line of '#' or '##' followed by a space is a heading, and the first gives the name.
  // Other text forms the description, with a removed heading line simply dropped. The example is
  // the contents of the code blocks joined by a blank line, and trailing blank lines and a leading
  // byte order mark are not kept.
  const Case cases[] = {
      {"Windows line ends", u"# Title\r\n\r\nText\r\nmore\r\n\r\n```sh\r\nrun\r\n```\r\n"_s, true,
       u"Title"_s, u"Text\r\nmore"_s, u"run"_s, false},
      {"byte order mark, no blank lines", u"\uFEFF## Second level\nText\n```\nx\n```"_s, true,
       u"Second level"_s, u"Text"_s, u"x"_s, false},
      {"no heading", u"Just text.\n"_s, false, {}, u"Just text."_s, {}, false},
      {"a third-level heading is text",
       u"### Deep\nbody"_s,
       false,
       {},
       u"### Deep\nbody"_s,
       {},
       false},
      {"#tag is no heading", u"#tag\n# Real\nbody"_s, true, u"Real"_s, u"#tag\nbody"_s, {}, false},
      {"blocks joined by a blank line, text after them kept",
       u"# N\n\nIntro\n\n```\none\n```\n\nBetween.\n\n~~~\ntwo\n~~~\n"_s, true, u"N"_s,
       u"Intro\n\nBetween."_s, u"one\n\ntwo"_s, true},
      {"unclosed block runs to the end",
       u"# N\n```\nrest\nof file\n"_s,
       true,
       u"N"_s,
       {},
       u"rest\nof file"_s,
       false},
      {"indented fence, closer with spaces",
       u"# N\n   ```\nx\n  ```  \n"_s,
       true,
       u"N"_s,
       {},
       u"x"_s,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const notes::ParsedNote note = notes::ParseNote(c.text);
    EXPECT_EQ(note.hasHeading, c.hasHeading);
    EXPECT_EQ(note.name, c.name);
    EXPECT_EQ(note.description, c.description);
    EXPECT_EQ(note.example, c.example);
    EXPECT_EQ(note.textAfterBlocks, c.textAfterBlocks);
  }
}

// ---------------------------------------------------------------------------
// solvir-kbf export and import-notes

using Result = testing::ToolResult;

// A section as Contents reads it. Its records are sorted by name, so two bases compare equal
// whatever their slot order.
struct PlainSection {
  QString name;
  std::vector<PlainRecord> records;  // section numbers ignored
};

class NotesToolTest : public testing::StoreTest {
 protected:
  // Every file and folder under `root`, by path relative to it, with the bytes
  // of each file.
  static std::map<std::string, std::string> Tree(const fs::path& root) {
    // A folder maps to the marker "<folder>", so an empty folder still counts. Comparing two trees
    // then compares every path and every file's bytes.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string path = fs::relative(entry.path(), root).string();
      tree[path] = entry.is_directory() ? "<folder>" : ReadBytes(entry.path());
    }
    return tree;
  }

  // `fileSizeLimit` > 0: the tool may write no file bigger than that; a write
  // past it fails with EFBIG, as on a full disk.
  Result Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) {
    testing::ToolOptions options;
    options.fileSizeLimit = fileSizeLimit;
    return testing::RunTool(args, dir_, options);
  }

  // A base that tries the names and texts export has to be careful with:
  // names that are no file names, names that become the same file name,
  // device names, Markdown and HTML in the texts, tabs, CR LF, empty texts.
  void MakeAwkwardBase(const std::string& file) {
    // Section 4, "пусто", gets no records. "Ёлка" and "еда" test that ё sorts beside е, and "CON"
    // is a device name.
    const std::vector<std::u16string> sections{u"Git/GitHub", u"CON",  u"точки...",
                                               u"пусто",      u"Ёлка", u"еда"};
    // Pairs that meet as file names: "x:y" and "x?y" both give "x_y", and "Ветки" and "ветки"
    // differ only in case.
    const std::vector<PlainRecord> records{
        {1, 1, u"x:y", u"через двоеточие", u"git log --oneline"},
        {1, 2, u"x?y", u"через вопрос", u"git status"},
        {1, 3, u"Ветки", u"# не заголовок\n## и это\n", u"```\ngit branch\n```"},
        {1, 4, u"ветки", u"строчными", u""},
        {2, 1, u"NUL", u"<b>жирный</b> & \"кавычки\"", u"a\tb\tc"},
        {2, 2, u"Конец без перевода строки", u"текст", u"пример"},
        {3, 1, u".скрытый", u"\r\nс CR LF\r\n", u"\t"},
        {3, 2, u"Пробелы", u"   ", u"\n"},
        {5, 1, u"Игрушки", u"", u"````\nчетыре\n````"},
        {6, 1, u"Суп", u"```\nне пример\n```", u"~~~"},
    };
    MakeBase(sections, records, file);
  }

  // Sections and subsections of a base in the window's order, with texts.
  static std::vector<PlainSection> Contents(const std::string& file) {
    // The named file is read, not the default base. Both levels are then sorted with
    // CompareRussian, stably so that equal names keep slot order. Two bases with the same content
    // thus come out in the same order.
    Catalog catalog(file);
    catalog.OpenForReading();
    std::vector<PlainSection> contents;
    for (size_t s = 0; s < catalog.Sections().size(); ++s) {
      PlainSection& section = contents.emplace_back();
      section.name = Q(catalog.Sections()[s]);
      // Section numbers are left 0; only names and texts are compared.
      for (int32_t slot : catalog.SlotsOfSection(static_cast<int>(s)))
        section.records.push_back(
            {0, 0, catalog.Name(slot), catalog.Description(slot), catalog.Example(slot)});
      std::stable_sort(section.records.begin(), section.records.end(),
                       [](const PlainRecord& a, const PlainRecord& b) {
                         return text::CompareRussian(Q(a.name), Q(b.name)) < 0;
                       });
    }
    std::stable_sort(contents.begin(), contents.end(),
                     [](const PlainSection& a, const PlainSection& b) {
                       return text::CompareRussian(a.name, b.name) < 0;
                     });
    return contents;
  }
};

TEST_F(NotesToolTest, SplitExportImportsBackAndExportsTheSameBytes) {
  MakeAwkwardBase("base.kbf");
  // --split writes a folder per section and a file per subsection. A clean run prints nothing on
  // either stream.
  const Result first = Run({"export", "base.kbf", "--format", "md", "--split", "first"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, "");

  const std::map<std::string, std::string> tree = Tree("first");
  // "пусто" has no subsections but still gets its folder. "точки..." loses its trailing dots and
  // ".скрытый" its leading dot. The second of each meeting pair is numbered.
  for (const char* path :
       {"Git_GitHub/x_y.md", "Git_GitHub/x_y (2).md", "Git_GitHub/Ветки.md",
        "Git_GitHub/ветки (2).md", "CON_/NUL_.md", "точки/_скрытый.md", "пусто", "Ёлка/Игрушки.md"})
    EXPECT_TRUE(tree.count(path)) << path;
  // The heading keeps the name the file name could not.
  EXPECT_EQ(tree.at("Git_GitHub/x_y (2).md").substr(0, 6), "# x?y\n");
  // Markdown in the description is written as it is, and the tab-separated example is fenced.
  EXPECT_EQ(tree.at("CON_/NUL_.md"), "# NUL\n\n<b>жирный</b> & \"кавычки\"\n\n```\na\tb\tc\n```\n");
  // The description's own fence lines are escaped with a backslash. The example "~~~" is wrapped
  // in backticks, so neither reads as a block edge.
  EXPECT_EQ(tree.at("еда/Суп.md"), "# Суп\n\n\\```\nне пример\n\\```\n\n```\n~~~\n```\n");
  // So does the section's own file, where the folder's name is not the
  // section's; only there.
  EXPECT_EQ(tree.at("CON_/.section.md"), "# CON\n");
  EXPECT_EQ(tree.at("Git_GitHub/.section.md"), "# Git/GitHub\n");
  EXPECT_EQ(tree.at("точки/.section.md"), "# точки...\n");
  // "еда" is its own safe folder name, so it needs no section file.
  EXPECT_FALSE(tree.count("еда/.section.md"));

  // Importing the folder and exporting it again must give the same tree byte for byte: names,
  // numbering and texts all come back.
  const Result import = Run({"import-notes", "first", "copy.kbf"});
  ASSERT_EQ(import.code, 0) << import.err;
  EXPECT_EQ(import.err, "");
  ASSERT_EQ(Run({"export", "copy.kbf", "--format=md", "--split", "second"}).code, 0);
  EXPECT_EQ(Tree("second"), tree);

  // Names and texts come back exactly.
  const std::vector<PlainSection> original = Contents("base.kbf");
  const std::vector<PlainSection> copy = Contents("copy.kbf");
  ASSERT_EQ(copy.size(), original.size());
  for (size_t s = 0; s < copy.size(); ++s) {
    EXPECT_EQ(copy[s].name, original[s].name);
    ASSERT_EQ(copy[s].records.size(), original[s].records.size()) << s;
    for (size_t r = 0; r < copy[s].records.size(); ++r) {
      SCOPED_TRACE(Q(original[s].records[r].name).toStdString());
      EXPECT_EQ(Q(copy[s].records[r].name), Q(original[s].records[r].name));
      EXPECT_EQ(Q(copy[s].records[r].description), Q(original[s].records[r].description));
      EXPECT_EQ(Q(copy[s].records[r].example), Q(original[s].records[r].example));
    }
  }
}

// Names that no file system takes as they are, that become one file name,
// that start or end in white space or hold control characters: export and
// import-notes give each back exactly, and say nothing about it.
TEST_F(NotesToolTest, SplitExportAndImportKeepEveryName) {
  // The longest name a base allows. Its file name must be cut to fit MaxNameBytes, so the heading
  // alone carries the full name.
  const std::u16string longest(MaxNameLength, u'я');
  const std::vector<std::u16string> names{
      u"CON",       u"nul.txt",     u"../../x", u"a/b",     u"a_b",        u"A_B",
      u"  ведущие", u"хвост ",      u"\t",      u"...",     u".скрытый",   u"a&#65;b",
      u"x\x01y",    u"с\x98знаком", longest,    u"Обычный", u"Раздел (2)",
  };
  std::vector<std::u16string> sections = names;
  std::vector<PlainRecord> records;
  // Sections are numbered from 1, so the extra section that holds every name as a subsection has
  // number names.size() + 1.
  const int32_t subsections = static_cast<int32_t>(sections.size()) + 1;
  sections.push_back(u"Подразделы");
  std::vector<std::u16string> subsectionNames = names;
  // A line break may be in a subsection name but not in a section name, so this name is only added
  // here.
  subsectionNames.push_back(u"с\nпереводом строки");
  subsectionNames.push_back(longest.substr(1) + u"ж");  // the same file name as `longest`
  for (size_t i = 0; i < subsectionNames.size(); ++i)
    records.push_back(
        {subsections, static_cast<int32_t>(i + 1), subsectionNames[i], u"описание", u"пример"});
  // Each section holds one subsection of its own name.
  for (size_t i = 0; i < names.size(); ++i)
    records.push_back({static_cast<int32_t>(i + 1), 1, names[i], u"", u""});
  MakeBase(sections, records, "base.kbf");

  const Result exported = Run({"export", "base.kbf", "--format", "md", "--split", "out"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  const Result imported = Run({"import-notes", "out", "copy.kbf"});
  ASSERT_EQ(imported.code, 0) << imported.err;
  // An empty stderr means no name needed a warning: each came back exactly.
  EXPECT_EQ(imported.err, "");

  const std::vector<PlainSection> original = Contents("base.kbf");
  const std::vector<PlainSection> copy = Contents("copy.kbf");
  ASSERT_EQ(copy.size(), original.size());
  for (size_t s = 0; s < copy.size(); ++s) {
    SCOPED_TRACE(original[s].name.toStdString());
    EXPECT_EQ(copy[s].name, original[s].name);
    ASSERT_EQ(copy[s].records.size(), original[s].records.size());
    for (size_t r = 0; r < copy[s].records.size(); ++r)
      EXPECT_EQ(Q(copy[s].records[r].name), Q(original[s].records[r].name));
  }
}

// What a base cannot hold is stored another way, and each change is named
// together with what was stored.
TEST_F(NotesToolTest, ImportNotesSaysWhatItStoresForNamesABaseCannotHold) {
  // This is 100 characters past what a name may have, so the import must cut it.
  const QString tooLong(static_cast<qsizetype>(MaxNameLength) + 100, u'я');
  // The files cover: two notes with the same too-long name, an empty and a blank heading, a
  // section heading with an encoded line break, section headings that match or disagree with their
  // folders, and a section file without a heading.
  const std::map<std::string, std::string> files = {
      {"notes/Раздел/длинное 1.md", "# " + tooLong.toStdString() + "\n"},
      {"notes/Раздел/длинное 2.md", "# " + tooLong.toStdString() + "\n"},
      {"notes/Раздел/пустое.md", "# \n\nтекст\n"},
      {"notes/Раздел/пробелы.md", "##   \t \n"},
      {"notes/две_строки/.section.md", "# две&#10;строки\n"},
      {"notes/Переименованная/.section.md", "# CON\n"},
      {"notes/CON_/.section.md", "# CON\n"},
      {"notes/CON_ (2)/.section.md", "# CON\n"},
      {"notes/Без имени/.section.md", "Только текст.\n"},
  };
  for (const auto& [path, text] : files) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, text);
  }
  const Result r = Run({"import-notes", "notes", "notes.kbf"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Messages quote a long name by its first 60 characters followed by an ellipsis.
  const std::string first = tooLong.left(60).toStdString() + "…";
  for (const std::string& says : {
           "длинное 1.md: the name is " + std::to_string(tooLong.size()) +
               " characters long, more than a name may have; stored as its first " +
               std::to_string(MaxNameLength) + ": \"" + first + "\"",
           "длинное 2.md: another subsection of \"Раздел\" is named \"" + first,
           std::string("пустое.md: the name is empty; stored as \"пустое\""),
           std::string("пробелы.md: the name is empty; stored as \"пробелы\""),
           std::string("две_строки/.section.md: the name spans lines, which a section name "
                       "cannot; stored as \"две строки\""),
           std::string("Переименованная/.section.md: names the section \"CON\", but the folder "
                       "was renamed since; the folder's name is used"),
           std::string("CON_ (2): another section is named \"CON\"; this one is "
                       "stored as \"CON (2)\""),
           std::string("Без имени/.section.md: holds no name; the section is named after its "
                       "folder"),
       })
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;

  const std::vector<PlainSection> base = Contents("notes.kbf");
  QStringList sectionNames;
  for (const PlainSection& section : base) sectionNames.append(section.name);
  // Russian order puts Cyrillic before Latin. "Переименованная" keeps its folder name, "CON_" and
  // "CON_ (2)" both match the heading "CON", and the second one is numbered.
  EXPECT_EQ(sectionNames, (QStringList{u"Без имени"_s, u"две строки"_s, u"Переименованная"_s,
                                       u"Раздел"_s, u"CON"_s, u"CON (2)"_s}));
  // "Раздел" is fourth in that order.
  const std::vector<PlainRecord>& part = base[3].records;
  ASSERT_EQ(part.size(), 4u);
  EXPECT_EQ(Q(part[0].name), u"пробелы"_s);
  EXPECT_EQ(Q(part[1].name), u"пустое"_s);
  EXPECT_EQ(Q(part[1].description), u"текст"_s);
  // A space sorts before a letter: the numbered name comes first.
  EXPECT_EQ(Q(part[2].name), tooLong.left(static_cast<qsizetype>(MaxNameLength) - 4) + u" (2)"_s);
  EXPECT_EQ(Q(part[3].name), tooLong.left(static_cast<qsizetype>(MaxNameLength)));
}

TEST_F(NotesToolTest, MarkdownFileHasTheWindowsOrderAndFencesLongEnough) {
  MakeAwkwardBase("base.kbf");
  const Result r = Run({"export", "base.kbf", "--format", "md", "all.md"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QString text = QString::fromUtf8(ReadBytes("all.md"));
  // Cyrillic comes first in the Russian order; ё goes beside е.
  const QStringList order = {u"еда"_s,      u"Ёлка"_s, u"пусто"_s,
                             u"точки..."_s, u"CON"_s,  u"Git/GitHub"_s};
  // Sorting the expected list must leave it unchanged, so the order itself is checked before the
  // file is checked against it.
  QStringList sorted = order;
  text::SortRussian(sorted);
  ASSERT_EQ(sorted, order);
  qsizetype previous = -1;
  for (const QString& name : order) {
    // Each section heading must start later in the file than the one before it.
    const qsizetype at = text.indexOf(u"# "_s + name + u'\n');
    EXPECT_GT(at, previous) << name.toStdString();
    previous = at;
  }
  EXPECT_TRUE(
      text.contains(u"# CON\n\n## Конец без перевода строки\n\nтекст\n\n```\nпример\n```\n"_s));
  // The example holds a four-backtick fence, so it is wrapped in five.
  EXPECT_TRUE(text.contains(u"## Игрушки\n\n`````\n````\nчетыре\n````\n`````\n"_s));
  // The file ends with the last example's closing fence and a single LF.
  EXPECT_TRUE(text.endsWith(u"```\n"_s));
}

// Names that differ only in letter case come in text::SortRussian's order,
// sections and subsections alike, whatever their order in the table.
TEST_F(NotesToolTest, MarkdownOrdersNamesThatDifferInCaseAsTheWindow) {
  // Every section holds all four names as subsections, so SortRussian's order is checked at both
  // levels at once.
  const std::vector<std::u16string> names{u"git", u"GIT", u"Git", u"gIT"};
  std::vector<PlainRecord> records;
  for (size_t s = 0; s < names.size(); ++s)
    for (size_t i = 0; i < names.size(); ++i)
      records.push_back(
          {static_cast<int32_t>(s + 1), static_cast<int32_t>(i + 1), names[i], u"", u""});
  MakeBase(names, records, "case.kbf");
  ASSERT_EQ(Run({"export", "case.kbf", "--format", "md", "case.md"}).code, 0);

  QStringList sorted;
  for (const std::u16string& name : names) sorted.append(Q(name));
  text::SortRussian(sorted);
  QStringList headings;
  // Only heading lines are collected. All texts here are empty, so no other line starts with '#'.
  for (const QString& line : QString::fromUtf8(ReadBytes("case.md")).split(u'\n'))
    if (line.startsWith(u'#')) headings.append(line);
  QStringList expected;
  for (const QString& section : sorted) {
    expected.append(u"# "_s + section);
    for (const QString& name : sorted) expected.append(u"## "_s + name);
  }
  EXPECT_EQ(headings, expected);
}

TEST_F(NotesToolTest, HtmlPageIsEscapedSelfContainedAndLinked) {
  MakeAwkwardBase("base.kbf");
  const Result r = Run({"export", "base.kbf", "--format", "html", "page.html"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QString page = QString::fromUtf8(ReadBytes("page.html"));

  // Markup in the texts is escaped, so "<b>" never appears as a tag.
  EXPECT_TRUE(page.contains(u"&lt;b&gt;жирный&lt;/b&gt; &amp; &quot;кавычки&quot;"_s));
  EXPECT_FALSE(page.contains(u"<b>"_s));
  // Examples go into pre blocks with their tabs kept.
  EXPECT_TRUE(page.contains(u"<pre>\na\tb\tc</pre>"_s));
  EXPECT_TRUE(page.contains(u"<h3>x?y</h3>"_s));
  EXPECT_TRUE(page.contains(u"name=\"viewport\""_s));
  EXPECT_TRUE(page.contains(u"@media print"_s));
  EXPECT_TRUE(page.contains(u"@media (max-width"_s));
  // The page must stand alone: no linked style sheets, scripts, embedded sources or links to
  // remote pages.
  for (const char* external : {"<link", "<script", "src=", "url(", "href=\"http"})
    EXPECT_FALSE(page.contains(QLatin1String(external))) << external;

  // Every id once, every link to one of them, one entry per subsection.
  const QRegularExpression idPattern(u"id=\"([^\"]*)\""_s);
  QSet<QString> ids;
  for (const auto& m : idPattern.globalMatch(page)) {
    EXPECT_FALSE(ids.contains(m.captured(1))) << m.captured(1).toStdString();
    EXPECT_TRUE(QRegularExpression(u"^[a-z0-9-]+$"_s).match(m.captured(1)).hasMatch());
    ids.insert(m.captured(1));
  }
  int links = 0;
  for (const auto& m : QRegularExpression(u"href=\"#([^\"]*)\""_s).globalMatch(page)) {
    EXPECT_TRUE(ids.contains(m.captured(1))) << m.captured(1).toStdString();
    ++links;
  }
  // The awkward base has ten subsections, one article each.
  EXPECT_EQ(page.count(u"<article "_s), 10);
  // That is at least one link for each of the six sections and each of the ten subsections.
  EXPECT_GE(links, 6 + 10);
}

TEST_F(NotesToolTest, ExportNeverOverwritesAndRefusesBadUsage) {
  MakeAwkwardBase("base.kbf");
  WriteBytes("taken.md", "precious");
  fs::create_directory("full");
  WriteBytes("full/keep.txt", "precious");
  fs::create_directory("empty");

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Code 1 when the output is in the way or the base cannot be read. Code 2 for wrong usage: a
  // missing or unknown --format, --split with HTML, an unknown option, or no output operand.
  const Case cases[] = {
      {{"export", "base.kbf", "--format", "md", "taken.md"}, 1, "already exists"},
      {{"export", "base.kbf", "--format", "html", "taken.md"}, 1, "already exists"},
      {{"export", "base.kbf", "--format", "md", "--split", "full"}, 1, "not empty"},
      {{"export", "base.kbf", "--format", "md", "--split", "taken.md"}, 1, "not a folder"},
      {{"export", "missing.kbf", "--format", "md", "new.md"}, 1, "missing.kbf"},
      {{"export", "base.kbf", "new.md"}, 2, "--format"},
      {{"export", "base.kbf", "--format", "pdf", "new.md"}, 2, "pdf"},
      {{"export", "base.kbf", "--format", "html", "--split", "new"}, 2, "--split"},
      {{"export", "base.kbf", "--format", "md", "--bogus", "new.md"}, 2, "--bogus"},
      {{"export", "base.kbf", "--format", "md"}, 2, "Usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // None of the refused runs wrote anything, not even partly.
  EXPECT_EQ(ReadBytes("taken.md"), "precious");
  EXPECT_EQ(Tree("full").size(), 1u);
  EXPECT_FALSE(fs::exists("new.md"));
  EXPECT_FALSE(fs::exists("new"));

  // An existing but empty folder is accepted as a split target.
  const Result into = Run({"export", "base.kbf", "--format", "md", "--split", "empty"});
  EXPECT_EQ(into.code, 0) << into.err;
  EXPECT_TRUE(fs::exists("empty/CON_/NUL_.md"));
}

// A write that fails part-way (here: past the file size allowed, as on a full
// disk) leaves nothing behind, neither the output nor a temporary file.
TEST_F(NotesToolTest, AFailedExportLeavesNothing) {
  // Each text takes 4000 bytes in UTF-8, well past the 1024-byte limit below. The short first
  // subsection fits, so each write fails part-way through.
  const std::u16string longText(2000, u'ж');
  MakeBase({u"Раздел", u"Другой"},
           {{1, 1, u"первый", u"коротко", u"x"}, {2, 1, u"длинный", longText, longText}},
           "base.kbf");
  fs::create_directory("empty");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "base.kbf", "--format", "md", "out.md"},
        {"export", "base.kbf", "--format", "html", "out.html"},
        {"export", "base.kbf", "--format", "md", "--split", "out"},
        {"export", "base.kbf", "--format", "md", "--split", "empty"}}) {
    SCOPED_TRACE(args.back());
    const Result r = Run(args, 1024);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string()[0] != '.') left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  // Only the base and the still-empty folder remain: no output file and no split folder.
  EXPECT_EQ(left, (std::vector<std::string>{"base.kbf", "empty"}));
  EXPECT_TRUE(fs::is_empty("empty"));
}

// A folder as people keep notes: headings or not, names given twice,
// characters code page 1251 lacks, files and folders that are no notes.
TEST_F(NotesToolTest, ImportNotesWarnsOfEverythingItChanges) {
  fs::create_directories("Заметки/Раздел/вложенная");
  fs::create_directories("Заметки/Второй");
  // A hidden folder is passed over without any warning.
  fs::create_directories("Заметки/.скрытая");
  // Both names are "Итог ?" in code page 1251, the only form a base has.
  fs::create_directories("Заметки/Итог ✓");
  fs::create_directories("Заметки/Итог ✗");
  // A note at the top level becomes a subsection of a section named after the imported folder
  // itself.
  WriteBytes("Заметки/прочти.md", "Без заголовка.\n");
  // Files other than .md or .txt are skipped with a warning.
  WriteBytes("Заметки/картинка.png", "png");
  WriteBytes("Заметки/Раздел/a.md", "# Дубль\n\nпервый\n");
  // Both notes are named "Дубль". The .txt one, with CR LF lines, comes second and is numbered.
  WriteBytes("Заметки/Раздел/b.txt", "# Дубль\r\n\r\nвторой\r\n");
  // ".MD" in capitals still counts as a note.
  WriteBytes("Заметки/Раздел/c.MD", "## Знаки ✓ и 😀\n\n```\nok ✓\n```\n");
  // "✗" and "❤" also become '?', so this name meets c.MD's "Знаки ? и ?" and is numbered.
  WriteBytes("Заметки/Раздел/d.md", "# Знаки ✗ и ❤\n");
  // Only one level of folders is read: a nested folder is skipped and its notes are never read.
  WriteBytes("Заметки/Раздел/вложенная/d.md", "not read");
  // An empty note takes its name from the file name, and the line break in it becomes a space.
  WriteBytes("Заметки/Второй/две\nстроки.md", "");
  WriteBytes("Заметки/Второй/плохой.md", "# Плохой\n\n\xFF\xFE\n");
  WriteBytes("Заметки/.скрытая/e.md", "hidden");

  const Result r = Run({"import-notes", "Заметки", "notes.kbf"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Counts in the messages are of different lost characters: "2 character(s)" for ✓ and 😀 in
  // c.MD's name.
  for (const char* says :
       {"картинка.png: skipped", "вложенная: skipped", "b.txt: another subsection",
        "stored as \"Дубль (2)\"", "c.MD: name: 2 character(s)", "✓ (U+2713), 😀 (U+1F600)",
        "c.MD: example: 1 character(s)", "строки.md: the name spans lines",
        "плохой.md: not valid UTF-8", "another section is named \"Итог ?\""})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
  EXPECT_EQ(r.err.find("скрытая"), std::string::npos) << r.err;

  const std::vector<PlainSection> base = Contents("notes.kbf");
  ASSERT_EQ(base.size(), 5u);
  EXPECT_EQ(base[0].name, u"Второй"_s);
  EXPECT_EQ(base[1].name, u"Заметки"_s);  // the files at the top
  EXPECT_EQ(base[2].name, u"Итог ?"_s);
  EXPECT_EQ(base[3].name, u"Итог ? (2)"_s);
  EXPECT_EQ(base[4].name, u"Раздел"_s);
  ASSERT_EQ(base[0].records.size(), 2u);
  EXPECT_EQ(Q(base[0].records[0].name), u"две строки"_s);
  EXPECT_EQ(Q(base[0].records[1].description), u"??"_s);
  ASSERT_EQ(base[1].records.size(), 1u);
  EXPECT_EQ(Q(base[1].records[0].name), u"прочти"_s);
  EXPECT_EQ(Q(base[1].records[0].description), u"Без заголовка."_s);
  EXPECT_TRUE(base[2].records.empty());
  const std::vector<PlainRecord>& part = base[4].records;
  ASSERT_EQ(part.size(), 4u);
  EXPECT_EQ(Q(part[0].name), u"Дубль"_s);
  EXPECT_EQ(Q(part[0].description), u"первый"_s);
  EXPECT_EQ(Q(part[1].name), u"Дубль (2)"_s);
  EXPECT_EQ(Q(part[1].description), u"второй"_s);
  EXPECT_EQ(Q(part[2].name), u"Знаки ? и ?"_s);
  EXPECT_EQ(Q(part[2].example), u"ok ?"_s);
  EXPECT_EQ(Q(part[3].name), u"Знаки ? и ? (2)"_s);

  // The base the import made must pass the tool's own check.
  const Result check = Run({"check", "notes.kbf"});
  EXPECT_EQ(check.code, 0) << check.err;
}

// Links and special files in a folder of notes: only regular files and
// folders inside the imported folder are read; everything else is named and
// passed over, never opened, and never waited for.
TEST_F(NotesToolTest, ImportNotesReadsOnlyFilesAndFoldersInsideTheFolder) {
  fs::create_directories("notes/Раздел");
  fs::create_directories("outside");
  WriteBytes("notes/Раздел/своя.md", "# Своя\n\nтекст\n");
  WriteBytes("outside/чужая.md", "# Чужая\n");
  // Opening a FIFO for reading waits for a writer, so the import has to tell it apart before
  // opening it.
  ASSERT_EQ(::mkfifo("notes/Раздел/канал.md", 0600), 0);
  ASSERT_EQ(::mkfifo("outside/канал.md", 0600), 0);
  // Bigger than any note; sparse, so it costs no disk.
  {
    const int fd = ::open("notes/Раздел/огромная.md", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte past MaxNoteBytes, so it is skipped for its size alone.
    ASSERT_EQ(::ftruncate(fd, notes::MaxNoteBytes + 1), 0);
    ::close(fd);
  }
  struct Link {
    const char* at;
    fs::path to;
    const char* says;  // empty: read as a note or a section
  };
  // A link inside the imported folder is read like its target. A link out of the folder, or to a
  // system file, is skipped. A dangling or looping link is reported as leading nowhere.
  const Link links[] = {
      {"notes/Раздел/к каналу.md", "канал.md", "neither a regular file nor a folder"},
      {"notes/Раздел/к чужому каналу.md", fs::absolute("outside/канал.md"),
       "leads out of the imported folder"},
      {"notes/Раздел/нули.md", "/dev/zero", "leads out of the imported folder"},
      {"notes/Раздел/passwd.md", "/etc/passwd", "leads out of the imported folder"},
      {"notes/Раздел/чужая.md", "../../outside/чужая.md", "leads out of the imported folder"},
      {"notes/root", "/root", "leads out of the imported folder"},
      {"notes/наверх", "..", "leads out of the imported folder"},
      {"notes/сама", ".", "leads out of the imported folder"},
      {"notes/Раздел/никуда.md", "нет такой.md", "leads nowhere"},
      {"notes/Раздел/петля.md", "петля.md", "leads nowhere"},
      {"notes/Раздел/копия.md", "своя.md", ""},
      {"notes/Ссылка", "Раздел", ""},
  };
  for (const Link& link : links) fs::create_symlink(link.to, link.at);

  testing::ToolOptions options;
  options.secondsLimit = 30;
  // rlim_t{2} << 30 is 2 GiB. With the time limit, a run that waited on a FIFO or kept reading
  // /dev/zero would fail instead of hanging.
  options.memoryLimit = rlim_t{2} << 30;
  const Result r = testing::RunTool({"import-notes", "notes", "notes.kbf"}, dir_, options);
  ASSERT_EQ(r.code, 0) << r.err;
  // The line that names the link.
  auto lineOf = [&](const std::string& path) {
    // An empty string when the path has no warning line, so the expectations below fail on it and
    // print stderr.
    const size_t at = r.err.find("warning: " + path + ": ");
    return at == std::string::npos ? std::string() : r.err.substr(at, r.err.find('\n', at) - at);
  };
  for (const Link& link : links) {
    SCOPED_TRACE(link.at);
    // Links that lead inside are read, so any warning they get must not be a skip.
    if (*link.says == '\0') {
      EXPECT_EQ(lineOf(link.at).find("skipped"), std::string::npos) << r.err;
      continue;
    }
    const std::string line = lineOf(link.at);
    EXPECT_NE(line.find(": skipped: "), std::string::npos) << r.err;
    EXPECT_NE(line.find(link.says), std::string::npos) << r.err;
  }
  EXPECT_NE(r.err.find("notes/Раздел/канал.md: skipped: neither a regular file nor a folder"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("notes/Раздел/огромная.md: skipped: larger than 16 MB"), std::string::npos)
      << r.err;

  // The folder and the file linked from inside are read like any other.
  const std::vector<PlainSection> base = Contents("notes.kbf");
  // "Раздел" and the linked "Ссылка" both become sections with the same two notes. своя.md and its
  // link копия.md share one heading, so the second is numbered.
  ASSERT_EQ(base.size(), 2u);
  for (const PlainSection& section : base) {
    SCOPED_TRACE(section.name.toStdString());
    ASSERT_EQ(section.records.size(), 2u);
    EXPECT_EQ(Q(section.records[0].name), u"Своя"_s);
    EXPECT_EQ(Q(section.records[1].name), u"Своя (2)"_s);
    EXPECT_EQ(Q(section.records[1].description), u"текст"_s);
  }
}

// Each character the code page lacks is named once, however often it comes;
// a '?' typed in the text is no lost character.
TEST_F(NotesToolTest, ImportNotesNamesEachLostCharacterOnce) {
  struct Case {
    const char* file;
    const char* text;
    const char* says;
  };
  // Each lost character is named once with its code point and a typed '?' is never counted. After
  // ten, the rest are only counted, as "and 2 more".
  const Case cases[] = {
      {"repeated.md", "# r\n\n✓✓✓ и ✓?",
       "repeated.md: description: 1 character(s) cannot be "
       "held in code page 1251 and were stored as '?': ✓ (U+2713)\n"},
      {"question.md", "# q\n\nЧто? Где? 😀",
       "question.md: description: 1 character(s) cannot "
       "be held in code page 1251 and were stored as '?': "
       "😀 (U+1F600)\n"},
      {"many.md", "# m\n\n①②③④⑤⑥⑦⑧⑨⑩⑪⑫",
       "many.md: description: 12 character(s) cannot be held "
       "in code page 1251 and were stored as '?': ① (U+2460), "
       "② (U+2461), ③ (U+2462), ④ (U+2463), ⑤ (U+2464), "
       "⑥ (U+2465), ⑦ (U+2466), ⑧ (U+2467), ⑨ (U+2468), "
       "⑩ (U+2469) and 2 more\n"},
  };
  fs::create_directory("notes");
  for (const Case& c : cases) WriteBytes(std::string("notes/") + c.file, c.text);
  const Result r = Run({"import-notes", "notes", "notes.kbf"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const Case& c : cases) EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

TEST_F(NotesToolTest, ImportNotesRefusesAndLeavesNoFile) {
  fs::create_directory("nothing");
  fs::create_directory("notes");
  WriteBytes("notes/one.md", "# One\n");
  WriteBytes("taken.kbf", "precious");

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // A folder with no .md or .txt file is refused rather than turned into an empty base. A missing
  // output operand is a usage error, code 2.
  const Case cases[] = {
      {{"import-notes", "notes", "taken.kbf"}, 1, "already exists"},
      {{"import-notes", "missing", "new.kbf"}, 1, "no such folder"},
      {{"import-notes", "taken.kbf", "new.kbf"}, 1, "not a folder"},
      {{"import-notes", "nothing", "new.kbf"}, 1, "no .md or .txt"},
      {{"import-notes", "notes"}, 2, "Usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadBytes("taken.kbf"), "precious");
  EXPECT_FALSE(fs::exists("new.kbf"));
}

}  // namespace
}  // namespace solvir

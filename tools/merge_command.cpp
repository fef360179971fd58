/*
 * Four command-line tools over base files: a git merge driver that merges three versions of a base
 * into ours; a diff listing added, removed and renamed sections and subsections, with unified
 * diffs of changed texts; a text conversion that prints a base as sorted plain text for git's
 * diffs; and a setup that registers these with a repository. Each command reads bases through
 * Load, which for a merge refuses a file with whole records past the header's count. Write sends
 * output to standard output and throws when it cannot; merge and diff catch each std::exception,
 * print it on standard error and return ExitTrouble.
 */
#include "tools/merge_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/merge.h"
#include "store/base_lock.h"
#include "store/basefile.h"
#include "store/file_io.h"
#include "store/store_error.h"
#include "text/collation.h"
#include "tools/tool_support.h"

namespace solvir::kbf {
namespace {

// The same three exit codes diff uses: 0 for equal bases, 1 for a difference, 2 when the
// comparison could not be made.
constexpr int ExitSame = 0;
constexpr int ExitDifferent = 1;
constexpr int ExitTrouble = 2;

void Write(const std::string& text) {
  // Flushing after every write lets a failure show up here, with errno, and not later.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw std::runtime_error(std::string("cannot write to standard output: ") +
                             std::strerror(errno));
}

// A whole base read for a merge or a comparison. Whole records behind the
// ones the header counts would be dropped by a merge: those are refused. A
// merge keeps descriptions and examples scrambled: it only compares them.
PlainBase Load(const std::string& file, bool forMerge) {
  // The tail of whole records is checked before the catalog is opened, so a merge never starts on
  // such a file.
  if (forMerge) {
    const BaseLayout layout = ScanBaseFile(file, {}, false);
    if (layout.tail.records > 0)
      throw MergeError(file + ": " + std::to_string(layout.tail.records) +
                       " whole record(s) follow the records the header counts; run "
                       "'solvir-kbf repair " +
                       file + "' first");
  }
  Catalog catalog(file);
  catalog.OpenForReading();
  return forMerge ? ReadStoredBase(catalog) : ReadPlainBase(catalog);
}

// One line of a report, whatever a name holds.
std::string OneLine(std::string text) {
  // Each byte below 0x20 becomes '?', so tabs and line breaks cannot split a report line; UTF-8
  // bytes of non-ASCII characters are all 0x80 or above and stay.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return text;
}

std::string Quoted(std::string_view base) {
  return "«" + OneLine(Utf8Of(base)) + "»";
}

}  // namespace

int MergeCommand(const std::vector<std::string>& operands) {
  // Read without a size check: the caller must pass ancestor, ours and theirs, in the order
  // git-setup registers as %O %A %B.
  const std::string& ancestorFile = operands[0];
  const std::string& oursFile = operands[1];
  const std::string& theirsFile = operands[2];
  try {
    // git hands an empty file for a base that both sides added; a person
    // with two bases of no common history names /dev/null.
    std::optional<PlainBase> ancestor;
    struct stat st {};
    // A missing ancestor, /dev/null as a character device, or an empty regular file means no
    // ancestor; any other stat error stops the merge. A non-regular file other than /dev/null is
    // loaded whatever its size.
    if (::stat(ancestorFile.c_str(), &st) != 0) {
      if (errno != ENOENT)
        throw StoreError::Io(ancestorFile, "cannot read the common ancestor", errno);
    } else if (S_ISCHR(st.st_mode) && ancestorFile == "/dev/null") {
      // no ancestor
    } else if (!S_ISREG(st.st_mode) || st.st_size > 0) {
      ancestor = Load(ancestorFile, true);
    }
    // The link is resolved, so the lock and the save reach the real file. Its identity is taken
    // before ours is read, so a change made during the merge is caught before saving.
    const std::string target = io::ResolveLink(oursFile);
    const FileIdentity seen = IdentifyFile(target);
    const PlainBase ours = Load(oursFile, true);
    const PlainBase theirs = Load(theirsFile, true);

    // The program keeps a lock file beside a base it opened: while it holds
    // the lock it would go on from the base it read. No lock file is made
    // where there is none (git's temporary files).
    std::unique_ptr<BaseLock> lock;
    // The lock is taken only where a lock file already exists, and failing to get it stops the
    // merge.
    if (io::KindOf(target + ".lock") != io::Kind::Missing) {
      lock = BaseLock::TryAcquire(target);
      if (!lock)
        throw std::runtime_error(oursFile +
                                 ": the program has this base open; close it and merge again");
    }

    const MergeResult result = MergeBases(ancestor ? &*ancestor : nullptr, ours, theirs);
    for (const MergeEvent& event : result.events) PrintLine(stderr, DescribeEvent(event));
    // Nothing is written when the merge leaves ours' content as it was, so the file stays
    // untouched.
    if (!result.base.SameContent(ours)) {
      if (!(IdentifyFile(target) == seen))
        throw std::runtime_error(oursFile + ": changed while it was merged; nothing written");
      SaveMergedBase(target, result.base);
    }
    if (!result.events.empty())
      PrintLine(stderr, oursFile + ": merged with " + std::to_string(result.events.size()) +
                            " conflict(s); every version is kept");
    // Conflicts give ExitFailed even though the merged base has been written.
    return result.events.empty() ? ExitOk : ExitFailed;
  } catch (const std::exception& e) {
    // Any exception ends here, including a held lock or a file changed during the merge.
    PrintLine(stderr, e.what());
    PrintLine(stderr, oursFile + ": not merged, left as it was");
    return ExitTrouble;
  }
}

// ---- diff ----

namespace {

// Splits on \n, \r and \r\n, each counted as one break. A last line without a break is kept, but a
// trailing break adds no empty line: "a\r\nb\n" gives a and b, and "a\n\nb" gives a, "" and b.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The lines of `a` and `b` as one edit script: ' ' kept, '-' removed, '+'
// added. Common ends are taken first; the middle by longest common
// subsequence, or, when it is too big to compare line by line, as replaced.
struct Edit {
  char op;
  std::string_view line;
};

std::vector<Edit> EditScript(const std::vector<std::string_view>& a,
                             const std::vector<std::string_view>& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  // tail is bounded by the sizes less head, so the two ends never overlap: for a = x y x and b = x
  // x, head and tail are both 1, leaving y against nothing.
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  std::vector<Edit> edits;
  for (size_t i = 0; i < head; ++i) edits.push_back({' ', a[i]});
  // 4,194,304 cells of four bytes: a 2000 by 2000 middle needs 4,004,001 cells and is compared
  // line by line, while 2048 by 2048 needs 4,198,401 and is shown as replaced.
  constexpr size_t MaxCells = size_t{1} << 22;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= MaxCells) {
    // lcs[i][j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
    // Filled backwards from the ends, so each cell uses only cells already computed; the last row
    // and column stay 0.
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
    size_t i = 0;
    size_t j = 0;
    // Equal lines are kept; otherwise a removal is taken when it keeps the longest subsequence no
    // shorter, so on ties removals come before additions.
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        edits.push_back({' ', a[head + i]});
        ++i;
        ++j;
      } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
        edits.push_back({'-', a[head + i++]});
      } else {
        edits.push_back({'+', b[head + j++]});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) edits.push_back({'-', a[head + i]});
    for (size_t j = 0; j < m; ++j) edits.push_back({'+', b[head + j]});
  }
  for (size_t i = a.size() - tail; i < a.size(); ++i) edits.push_back({' ', a[i]});
  return edits;
}

// diff -u's hunks, with three lines of context.
std::string UnifiedDiff(std::string_view before, std::string_view after) {
  const std::string a8 = Utf8Of(before);
  const std::string b8 = Utf8Of(after);
  // Both texts are converted to UTF-8 first, so lines are compared and printed in UTF-8.
  const std::vector<Edit> edits = EditScript(Lines(a8), Lines(b8));
  constexpr size_t Context = 3;
  std::string out = "--- было\n+++ стало\n";
  size_t k = 0;
  while (k < edits.size()) {
    while (k < edits.size() && edits[k].op == ' ') ++k;
    if (k == edits.size()) break;
    // A change at edit 10 starts its hunk at 7, three context lines earlier.
    size_t start = k >= Context ? k - Context : 0;
    // The hunk ends where more than twice the context of kept lines follows.
    size_t end = k;
    size_t kept = 0;
    // Kept lines reset to zero at each change, so a hunk ends only after seven kept lines in a
    // row; end is the last change plus one, and then gets three lines of context.
    for (size_t i = k; i < edits.size(); ++i) {
      if (edits[i].op != ' ') {
        kept = 0;
        end = i + 1;
      } else if (++kept > 2 * Context) {
        break;
      }
    }
    end = std::min(edits.size(), end + Context);
    size_t oldLine = 1;
    size_t newLine = 1;
    // Line numbers come from the edits before the hunk: an addition does not advance the old side
    // and a removal does not advance the new side.
    for (size_t i = 0; i < start; ++i) {
      oldLine += edits[i].op != '+';
      newLine += edits[i].op != '-';
    }
    size_t oldCount = 0;
    size_t newCount = 0;
    std::string body;
    for (size_t i = start; i < end; ++i) {
      oldCount += edits[i].op != '+';
      newCount += edits[i].op != '-';
      body += edits[i].op;
      body += edits[i].line;
      body += '\n';
    }
    // A side with no lines is reported one line back, so adding one line to an empty text gives
    // "@@ -0,0 +1,1 @@".
    out += "@@ -" + std::to_string(oldCount ? oldLine : oldLine - 1) + "," +
           std::to_string(oldCount) + " +" + std::to_string(newCount ? newLine : newLine - 1) +
           "," + std::to_string(newCount) + " @@\n" + body;
    // The next change is at least eight edits past the last one, so its hunk starts after this
    // hunk's end and at least one kept line lies between them.
    k = end;
  }
  return out;
}

}  // namespace

int DiffCommand(const std::vector<std::string>& operands) {
  try {
    const PlainBase a = Load(operands[0], false);
    const PlainBase b = Load(operands[1], false);
    // The report lists sections, then subsections, then changed texts, and is built whole before
    // one Write; CompareBases finding nothing gives ExitSame.
    const BaseChanges c = CompareBases(a, b);
    std::string out;
    for (const auto& s : c.sectionsAdded) out += "раздел добавлен: " + Quoted(s.name) + "\n";
    for (const auto& s : c.sectionsRemoved) out += "раздел удалён: " + Quoted(s.name) + "\n";
    for (const auto& s : c.sectionsRenamed)
      out += "раздел переименован: " + Quoted(s.name) + " → " + Quoted(s.newName) + "\n";
    auto where = [](std::string_view section, std::string_view name) {
      return Quoted(section) + " › " + Quoted(name);
    };
    for (const auto& s : c.added) out += "подраздел добавлен: " + where(s.section, s.name) + "\n";
    for (const auto& s : c.removed) out += "подраздел удалён: " + where(s.section, s.name) + "\n";
    for (const auto& s : c.renamed)
      out += "подраздел переименован: " + where(s.section, s.name) + " → " +
             where(s.newSection, s.newName) + "\n";
    for (const auto& t : c.texts) {
      out += std::string(t.example ? "пример изменён: " : "описание изменено: ") +
             where(t.section, t.name) + "\n" + UnifiedDiff(t.before, t.after);
    }
    Write(out);
    return c.Empty() ? ExitSame : ExitDifferent;
  } catch (const std::exception& e) {
    PrintLine(stderr, e.what());
    return ExitTrouble;
  }
}

// ---- textconv ----

int TextconvCommand(const std::vector<std::string>& operands) {
  // Exceptions are not caught here. Sections, and subsections within each, are sorted by
  // RussianSortKey with ties broken by the stored names, so the output does not follow the file's
  // order.
  const PlainBase base = Load(operands[0], false);
  auto key = [](std::string_view name) {
    return text::RussianSortKey(QString::fromStdString(Utf8Of(name)));
  };
  auto sorted = [](std::vector<size_t>& order, const std::vector<QCollatorSortKey>& keys,
                   auto name) {
    // stable_sort keeps the file order of entries whose keys and names are both equal.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      const int c = keys[x].compare(keys[y]);
      return c != 0 ? c < 0 : name(x) < name(y);
    });
  };
  std::vector<QCollatorSortKey> sectionKeys;
  for (const std::string_view s : base.sections) sectionKeys.push_back(key(s));
  std::vector<size_t> sections(base.sections.size());
  std::iota(sections.begin(), sections.end(), size_t{0});
  sorted(sections, sectionKeys, [&](size_t i) { return base.sections[i]; });

  std::vector<std::vector<size_t>> members(base.sections.size());
  std::vector<QCollatorSortKey> nameKeys;
  nameKeys.reserve(base.subsections.size());
  for (size_t i = 0; i < base.subsections.size(); ++i) {
    // Subsections are grouped by their section value in file order, and each group is sorted when
    // its section is printed.
    members[static_cast<size_t>(base.subsections[i].section)].push_back(i);
    nameKeys.push_back(key(base.subsections[i].name));
  }

  std::string out = "# " + OneLine(Utf8Of(BaseTitleOf(base.header))) + "\n";
  // Each line of a text is printed under its label with a "    | " prefix; an empty text prints
  // the label alone.
  auto text = [&](const char* label, std::string_view stored) {
    out += label;
    const std::string utf8 = Utf8Of(stored);
    for (const std::string_view line : Lines(utf8)) {
      out += "    | ";
      out += line;
      out += '\n';
    }
  };
  for (const size_t s : sections) {
    // Every subsection line starts with the bracketed section, which the "^\[.*$" pattern that
    // git-setup registers matches, so a git hunk header names the section and the subsection.
    const std::string section = "[" + OneLine(Utf8Of(base.sections[s])) + "]";
    out += "\n" + section + "\n";
    std::vector<size_t>& subs = members[s];
    sorted(subs, nameKeys, [&](size_t i) { return base.subsections[i].name; });
    for (const size_t i : subs) {
      const PlainSubsection& x = base.subsections[i];
      out += section + " " + OneLine(Utf8Of(x.name)) + "\n";
      text("  описание:\n", x.description);
      text("  пример:\n", x.example);
    }
    // Output goes out in pieces once it passes a megabyte, always after a whole section.
    if (out.size() > (size_t{1} << 20)) {
      Write(out);
      out.clear();
    }
  }
  Write(out);
  return ExitOk;
}

// ---- git-setup ----

namespace {

inline constexpr const char* AttributesLine = "Quilmar_Base.kbf merge=solvir diff=solvir";

// code stays -1 when git did not start or did not exit normally.
struct GitRun {
  bool started = false;
  int code = -1;
  std::string out;
  std::string err;
};

// -C runs git in dir. Standard input is closed, so git cannot wait on it, and the wait has no
// timeout.
GitRun Git(const std::string& dir, const QStringList& args) {
  QProcess git;
  git.start("git", QStringList{"-C", QString::fromStdString(dir)} + args);
  GitRun run;
  run.started = git.waitForStarted(-1);
  if (!run.started) return run;
  git.closeWriteChannel();
  git.waitForFinished(-1);
  run.code = git.exitStatus() == QProcess::NormalExit ? git.exitCode() : -1;
  run.out = git.readAllStandardOutput().trimmed().toStdString();
  run.err = git.readAllStandardError().trimmed().toStdString();
  return run;
}

// This tool, as the shell that git runs a driver with reads it.
std::string SelfForShell() {
  // A path made only of the listed characters is used bare. Otherwise it goes in single quotes,
  // each ' written as '\'', so /opt/my tool becomes '/opt/my tool'.
  std::string path = io::ResolveLink("/proc/self/exe");
  if (path.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
      std::string::npos)
    return path;
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Say(const std::string& line) {
  Write(line + "\n");
}

}  // namespace

int GitSetupCommand(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  // Every "--" is dropped; at most one directory remains, "." by default.
  for (const std::string& arg : args)
    if (arg != "--") operands.push_back(arg);
  if (operands.size() > 1) {
    std::fputs(GitSetupUsage, stderr);
    return ExitUsage;
  }
  const std::string dir = operands.empty() ? "." : operands[0];
  const GitRun top = Git(dir, {"rev-parse", "--show-toplevel"});
  if (!top.started) {
    PrintLine(stderr, "cannot run git: is it installed?");
    return ExitUsage;
  }
  // Outside a repository git exits non-zero; its own message is added when it gave one.
  if (top.code != 0 || top.out.empty()) {
    PrintLine(stderr, dir + ": not in a git repository" + (top.err.empty() ? "" : ": " + top.err));
    return ExitUsage;
  }
  const std::string root = top.out;

  // .gitattributes: the line once, and everything the file held before it.
  const QString attributes = QDir(QString::fromStdString(root)).filePath(".gitattributes");
  QByteArray held;
  {
    QFile in(attributes);
    if (in.exists()) {
      if (!in.open(QIODevice::ReadOnly)) {
        PrintLine(stderr,
                  attributes.toStdString() + ": cannot read: " + in.errorString().toStdString());
        return ExitFailed;
      }
      held = in.readAll();
    }
  }
  bool present = false;
  // Lines are compared after simplified(), so extra white space, a trailing \r included, still
  // matches.
  for (const QByteArray& line : held.split('\n'))
    present = present || line.simplified() == AttributesLine;
  if (present) {
    Say(attributes.toStdString() + ": already has '" + AttributesLine + "'");
  } else {
    // QSaveFile writes a temporary file and replaces .gitattributes only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile out(attributes);
    QByteArray bytes = held;
    // A last line without a break gets one first, so the added line stands on its own line.
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += '\n';
    bytes += AttributesLine;
    bytes += '\n';
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      PrintLine(stderr,
                attributes.toStdString() + ": cannot write: " + out.errorString().toStdString());
      return ExitFailed;
    }
    Say(attributes.toStdString() + ": added '" + AttributesLine + "'");
  }

  const std::string self = SelfForShell();
  // git fills %O, %A and %B with the ancestor, ours and theirs, the order MergeCommand reads them
  // in.
  const std::pair<const char*, std::string> settings[] = {
      {"merge.solvir.name", "Сольвир: слияние баз Quilmar_Base.kbf"},
      {"merge.solvir.driver", self + " merge %O %A %B"},
      {"diff.solvir.textconv", self + " textconv"},
      {"diff.solvir.xfuncname", "^\\[.*$"},
  };
  // Each key is set in the repository's own config; the first failure stops the command, and the
  // keys already set stay set.
  for (const auto& [key, value] : settings) {
    const GitRun set = Git(root, {"config", key, QString::fromStdString(value)});
    if (set.code != 0) {
      PrintLine(stderr, std::string("git config ") + key + " failed: " + set.err);
      return ExitFailed;
    }
    Say(root + ": git config " + key + " '" + value + "'");
  }
  Say("Commit .gitattributes; on every other clone run 'solvir-kbf git-setup' too: git keeps "
      "its config in each clone.");
  return ExitOk;
}

}  // namespace solvir::kbf

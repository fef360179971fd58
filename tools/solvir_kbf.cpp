// solvir-kbf: the base file from the command line, on the same store, catalog,
// search and export code as the program: check and repair, dump to JSON and
// import from it, search, export to Markdown and HTML and import a folder of
// notes, list the backups and restore one, merge bases three ways and show
// them to git.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/base.h"
#include "tools/backup_command.h"
#include "tools/edit_command.h"
#include "store/base_lock.h"
#include "store/basefile.h"
#include "store/file_io.h"
#include "tools/kbf_json.h"
#include "tools/merge_command.h"
#include "tools/notes_command.h"
#include "tools/search_command.h"
#include "store/section_list.h"
#include "store/store_error.h"
#include "tools/tool_support.h"

namespace {

using solvir::kbf::ExitFailed;
using solvir::kbf::ExitOk;
using solvir::kbf::ExitUsage;
using solvir::kbf::PrintLine;
using solvir::kbf::Reservation;

// Printed to standard output (with ExitOk) when the first argument is --help or -h. Printed to
// standard error when there are no arguments or the command is unknown.
constexpr const char* MainUsage =
    "Usage: solvir-kbf COMMAND ARGUMENTS\n"
    "\n"
    "Checks, dumps and rebuilds base files (Quilmar_Base.kbf).\n"
    "\n"
    "Commands:\n"
    "  check FILE        exit 0 when FILE is a sound base; otherwise name the\n"
    "                    damage and its byte offset and exit 1\n"
    "  dump FILE         write the whole base to standard output as UTF-8 JSON\n"
    "  import JSON FILE  build the new base FILE from such JSON; an existing\n"
    "                    FILE is never overwritten\n"
    "  repair FILE       count the whole records that follow the last counted one,\n"
    "                    cut off bytes behind them that are no record; the file as\n"
    "                    it was is kept as FILE.before-repair\n"
    "  export FILE --format md|html [--split] OUT\n"
    "                    write the base as Markdown (with --split a folder of\n"
    "                    files) or as one HTML page; OUT is never overwritten\n"
    "  import-notes FOLDER FILE\n"
    "                    build the new base FILE from a folder of .md and .txt\n"
    "                    notes, such as export --split writes\n"
    "  search FILE QUERY...\n"
    "                    list the subsections that hold the words of QUERY; exit\n"
    "                    1 when there are none, 2 when FILE cannot be read\n"
    "  backups FILE      list the backups the program keeps of FILE\n"
    "  restore BACKUP FILE\n"
    "                    put a backup in the place of FILE, keeping FILE as a\n"
    "                    backup first\n"
    "  add FILE SECTION SUBSECTION [--description-file F] [--example-file F]\n"
    "  move FILE SECTION SUBSECTION TO-SECTION\n"
    "  rename FILE SECTION [SUBSECTION] NEW-NAME\n"
    "  delete FILE SECTION [SUBSECTION]\n"
    "                    change the base as the program would, with its backups\n"
    "  example FILE SECTION SUBSECTION [NAME=VALUE ...]\n"
    "                    print an example with its <placeholders> filled in\n"
    "  merge ANCESTOR OURS THEIRS\n"
    "                    merge the changes from ANCESTOR to THEIRS into OURS\n"
    "                    (git's merge driver); conflicts keep both versions\n"
    "  diff A B          say what turned the base A into the base B\n"
    "  textconv FILE     the whole base as stable UTF-8 text, for git diff\n"
    "  git-setup [DIR]   make the git repository of DIR merge and show bases\n"
    "                    with this tool\n"
    "\n"
    "'solvir-kbf COMMAND --help' describes one command.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// Declared ahead so that the Commands table can name them before they are defined.
int Check(const std::vector<std::string>& operands);
int Dump(const std::vector<std::string>& operands);
int Import(const std::vector<std::string>& operands);
int Repair(const std::vector<std::string>& operands);

// One entry per command. `operands` is the exact count Run checks, but only when ownOptions is
// false. `usage` is the text for --help and for usage errors.
struct Command {
  const char* name;
  size_t operands;
  int (*run)(const std::vector<std::string>& operands);
  const char* usage;
  // Parses its own options; gets every argument after its name.
  bool ownOptions = false;
};

// Run scans this table from the start and takes the first entry whose name matches. Commands
// marked true receive every argument unfiltered and uncounted, which is why git-setup can list 0
// operands and still take DIR.
constexpr Command Commands[] = {
    {"check", 1, Check,
     "Usage: solvir-kbf check FILE\n"
     "\n"
     "Reads the whole base FILE and validates it. Prints 'FILE: ok, N sections,\n"
     "M records' and exits 0 when it is sound. Otherwise exits 1: a damaged file\n"
     "gets one line naming the damage and its byte offset; a readable one a line\n"
     "for each fault found: bytes after the last record the header counts (and\n"
     "whether they read as whole records, which 'solvir-kbf repair' counts in),\n"
     "two sections of the same name, a record whose section is not in the list.\n"},
    {"dump", 1, Dump,
     "Usage: solvir-kbf dump FILE\n"
     "\n"
     "Writes the whole base FILE to standard output as UTF-8 JSON: the header\n"
     "values as the file holds them, the section names in the order they were\n"
     "added, and every record in table order with its texts unscrambled.\n"
     "'solvir-kbf import' builds the same base from it again.\n"},
    {"import", 2, Import,
     "Usage: solvir-kbf import JSON FILE\n"
     "\n"
     "Builds the new base FILE from JSON written by 'solvir-kbf dump'. FILE must\n"
     "not exist: import never overwrites a file. Texts are stored in code page\n"
     "1251; a character it cannot hold becomes '?', which is reported as a\n"
     "warning. Refused: two sections whose names are the same in code page 1251,\n"
     "and a record whose section is not a place in the section list.\n"},
    {"repair", 1, Repair,
     "Usage: solvir-kbf repair FILE\n"
     "\n"
     "Makes the header of the base FILE count the whole records that follow the\n"
     "last record it counts (what an append cut short by a crash can leave), and\n"
     "cuts off the bytes behind them that are no record. The file as it was is\n"
     "first copied to FILE.before-repair, which must not exist yet; the repaired\n"
     "base is written beside FILE and renamed into place. When FILE is a symbolic\n"
     "link, the file it leads to is repaired and the link stays. Refused while\n"
     "the program has the base open. A base with nothing behind its records is\n"
     "left as it is.\n"},
    {"export", 2, solvir::kbf::ExportCommand, solvir::kbf::ExportUsage, true},
    {"import-notes", 2, solvir::kbf::ImportNotesCommand, solvir::kbf::ImportNotesUsage},
    {"search", 2, solvir::kbf::SearchCommand, solvir::kbf::SearchUsage, true},
    {"backups", 1, solvir::kbf::BackupsCommand, solvir::kbf::BackupsUsage},
    {"restore", 2, solvir::kbf::RestoreCommand, solvir::kbf::RestoreUsage},
    {"add", 3, solvir::kbf::AddCommand, solvir::kbf::AddUsage, true},
    {"move", 4, solvir::kbf::MoveCommand, solvir::kbf::MoveUsage, true},
    {"rename", 3, solvir::kbf::RenameCommand, solvir::kbf::RenameUsage, true},
    {"delete", 2, solvir::kbf::DeleteCommand, solvir::kbf::DeleteUsage, true},
    {"example", 3, solvir::kbf::ExampleCommand, solvir::kbf::ExampleUsage, true},
    {"merge", 3, solvir::kbf::MergeCommand, solvir::kbf::MergeUsage},
    {"diff", 2, solvir::kbf::DiffCommand, solvir::kbf::DiffUsage},
    {"textconv", 1, solvir::kbf::TextconvCommand, solvir::kbf::TextconvUsage},
    {"git-setup", 0, solvir::kbf::GitSetupCommand, solvir::kbf::GitSetupUsage, true},
};

// A dump cut short by a full disk must not pass for a backup.
void WriteOut(const char* data, size_t size) {
  // Both a short fwrite and a failed fflush throw, and main turns that into a failed exit.
  if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0)
    throw std::runtime_error(std::string("cannot write to standard output: ") +
                             std::strerror(errno));
}

// Plural(1, "byte follows", "bytes follow") gives "1 byte follows"; 0 and every other count take
// the plural word.
std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What follows the records the header counts, in words, and what to do.
std::string TailFault(const std::string& file, const solvir::BaseLayout& base) {
  // Chooses one of three cases: no whole records, only whole records, or whole records followed by
  // stray bytes. For example, with bytes 100, recordBytes 80 and records 2, the message reads
  // "...; the first 80 read as 2 whole records, the other 20 are none; ...".
  const solvir::BaseTail& tail = base.tail;
  std::string line = Plural(tail.bytes, "byte follows", "bytes follow") + " the last of the " +
                     std::to_string(base.hat.recordCount) + " records the header counts";
  const std::string repair = "'solvir-kbf repair " + file + "'";
  if (tail.records == 0)
    return line +
           " and are no whole record (what an append cut short leaves); the program's next "
           "added subsection writes over them, " +
           repair + " cuts them off now";
  if (tail.recordBytes == tail.bytes)
    return line + " and read as " + Plural(tail.records, "whole record", "whole records") +
           " the header does not count; " + repair + " counts them in";
  return line + "; the first " + std::to_string(tail.recordBytes) + " read as " +
         Plural(tail.records, "whole record", "whole records") + ", the other " +
         std::to_string(tail.bytes - tail.recordBytes) + " are none; " + repair +
         " counts the records in and cuts the rest off";
}

// Scans the base once, collecting the records whose section is outside the list while the scan
// runs. It then reports up to MaxShown faults on standard error, in this order: the tail, repeated
// section names, then outside records. The "ok" line is printed only when no fault was found at
// all.
int Check(const std::vector<std::string>& operands) {
  const std::string& file = operands[0];
  // A FILE that is neither a regular file nor missing ends the command here with ExitUsage.
  if (!solvir::kbf::IsRegularOrMissing(file)) return solvir::kbf::ExitUsage;
  // The walk reads no text: only the lengths, and each record's section.
  // Records outside the list are told after the other faults, as many as
  // are shown.
  constexpr size_t MaxShown = 20;
  // Holds at most MaxShown pairs; outsideCount counts all of them, the ones not kept included.
  std::vector<std::pair<int32_t, int32_t>> outside;  // record, section
  size_t outsideCount = 0;
  size_t listed = 0;
  bool counted = false;
  const solvir::BaseLayout base = solvir::ScanBaseFile(
      file,
      [&](const solvir::BaseLayout& head, int32_t index, const solvir::SubsectionRecord& record) {
        // The section list is read on the first record only, from the layout the scan passes in. A
        // base with no records never reads it here.
        if (!counted) {
          listed = solvir::ReadSectionListText(head.listText, head.hat).size();
          counted = true;
        }
        // Sections are numbered from 1. With 5 listed sections, sections 1 to 5 pass, while 0, 6
        // or any negative number counts as outside.
        if (record.section >= 1 && static_cast<size_t>(record.section) <= listed) return;
        ++outsideCount;
        if (outside.size() < MaxShown) outside.emplace_back(index, record.section);
      },
      false);
  const std::vector<std::u16string> names = solvir::ReadSectionListText(base.listText, base.hat);

  // A base that reads well can still hold what the program cannot show.
  size_t faults = 0;
  // Every fault is counted, but only the first MaxShown are printed.
  auto report = [&](const std::string& what) {
    if (++faults <= MaxShown) PrintLine(stderr, file + ": " + what);
  };
  if (base.tail.bytes > 0) report(TailFault(file, base));
  // Pairs are section numbers counted from 1, which is why the name is taken from later - 1.
  for (const auto& [first, later] : solvir::RepeatedNames(names))
    report("section " + std::to_string(later) + " \"" +
           QString::fromStdU16String(names[later - 1]).toStdString() +
           "\" has the same name as section " + std::to_string(first));
  for (const auto& [index, section] : outside)
    report("record " + std::to_string(index) + ": section " + std::to_string(section) +
           (names.empty()
                ? std::string(" is not in the section list, which is empty")
                : " is not in the section list (1 to " + std::to_string(names.size()) + ")"));
  // Adds the outside records that were never stored. For example, a tail fault plus 25 outside
  // records reports 21 and prints 20, then the 5 unstored ones bring the total to 26, so the line
  // below says "6 more faults".
  faults += outsideCount - outside.size();
  if (faults > MaxShown)
    PrintLine(stderr, file + ": " + std::to_string(faults - MaxShown) + " more faults");
  if (faults > 0) return ExitFailed;

  const std::string line = file + ": ok, " + std::to_string(names.size()) + " sections, " +
                           std::to_string(base.hat.recordCount) + " records\n";
  // Goes through WriteOut, so a failed write of the ok line turns into a failure too.
  WriteOut(line.data(), line.size());
  return ExitOk;
}

// Repairs the file a link leads to, keeping the link itself. The order is: lock the base, remove
// leftover files, repair, then report.
int Repair(const std::vector<std::string>& operands) {
  const std::string& file = operands[0];
  const std::string target = solvir::io::ResolveLink(file);
  // Nothing, not even a lock file, is made beside a base that is not there.
  if (solvir::io::KindOf(target) != solvir::io::Kind::Regular) (void)solvir::ParseBaseFile(target);
  // The lock is held until Repair returns, past RemoveLeftoverFiles and RepairBase.
  const std::unique_ptr<solvir::BaseLock> lock =
      solvir::kbf::LockForCommand(file, target, "repair");
  solvir::RemoveLeftoverFiles(target);
  const solvir::RepairResult result = solvir::RepairBase(target);
  const solvir::BaseTail& tail = result.tail;
  std::string line;
  // An empty keptName means RepairBase changed nothing.
  if (result.keptName.empty()) {
    line = file + ": nothing to repair\n";
  } else {
    line = file + ": ";
    // For example, records 2, recordBytes 80 and bytes 100 give "counted in 2 records (80 bytes),
    // cut off 20 bytes that were no record; ...".
    if (tail.records > 0)
      line += "counted in " + Plural(tail.records, "record", "records") + " (" +
              std::to_string(tail.recordBytes) + " bytes)";
    if (tail.bytes > tail.recordBytes)
      line += std::string(tail.records > 0 ? ", " : "") + "cut off " +
              Plural(tail.bytes - tail.recordBytes, "byte", "bytes") + " that were no record";
    line += "; the file as it was is kept as " + result.keptName + "\n";
  }
  WriteOut(line.data(), line.size());
  return ExitOk;
}

// Streams each piece of JSON to standard output as WriteDump produces it; a piece that cannot be
// written throws and stops the dump.
int Dump(const std::vector<std::string>& operands) {
  solvir::kbf::WriteDump(operands[0],
                         [](std::string_view piece) { WriteOut(piece.data(), piece.size()); });
  return ExitOk;
}

// Reads the JSON, builds the base image from it, releases the JSON, and only then writes the new
// base under a Reservation. The header is written twice: once by SaveBase, then again with the
// dump's own values.
int Import(const std::vector<std::string>& operands) {
  const std::string& jsonFile = operands[0];
  const std::string& file = operands[1];
  // Mapped, not read: the document is walked in place and never copied.
  QFile in(QFile::decodeName(jsonFile.c_str()));
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error(jsonFile + ": cannot read: " + in.errorString().toStdString());
  const qint64 size = in.size();
  // An empty file is never mapped, so it falls through to readAll and yields an empty document.
  uchar* mapped = size > 0 ? in.map(0, size) : nullptr;
  QByteArray read;  // where the file cannot be mapped (a pipe, say)
  if (mapped == nullptr) {
    read = in.readAll();
    if (in.error() != QFileDevice::NoError)
      throw std::runtime_error(jsonFile + ": cannot read: " + in.errorString().toStdString());
  }
  const std::string_view json =
      mapped ? std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size))
             : std::string_view(read.constData(), static_cast<size_t>(read.size()));
  solvir::kbf::BaseImage image;
  try {
    // The parser's error is thrown again with the JSON file's name in front.
    image = solvir::kbf::ImageFromJson(json);
  } catch (const solvir::kbf::DumpError& e) {
    throw std::runtime_error(jsonFile + ": " + e.what());
  }
  // The mapping and the read buffer are released before the base is written, since the image is
  // already built.
  if (mapped) in.unmap(mapped);
  read.clear();

  Reservation reserved(file);
  solvir::BaseStore store;
  store.header = image.hat;
  store.table = std::move(image.table);
  solvir::SaveBase(file, image.listText, store.table, store.header, -1, -1);
  // SaveBase stamps today's date and learns the list length it wrote; the
  // header has to hold the dump's values, so put them back and rewrite it.
  store.header.savedDate = image.hat.savedDate;
  store.header.listLength = image.hat.listLength;
  solvir::WriteBaseHeader(file, store.header);
  // Reached only after both the save and the header rewrite have returned.
  reserved.Keep();

  // Warned only after the base has been written and kept.
  if (image.lostCharacters > 0)
    PrintLine(stderr, "warning: " + std::to_string(image.lostCharacters) +
                          " character(s) cannot be held in code page 1251 and were stored as '?'");
  return ExitOk;
}

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// Prints the whole text to standard error and returns ExitUsage.
int Usage(const char* text) {
  std::fputs(text, stderr);
  return ExitUsage;
}

// Dispatches on the first argument. Help as the first argument prints MainUsage and exits ExitOk.
// An unknown command prints its name and MainUsage on standard error.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage(MainUsage);
  if (IsHelp(args[0])) {
    WriteOut(MainUsage, std::strlen(MainUsage));
    return ExitOk;
  }
  for (const Command& command : Commands) {
    if (args[0] != command.name) continue;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // Checked before everything else, so "search f.kbf -h" prints the usage rather than
      // searching. Commands with their own options never set optionsEnd, so for them a help word
      // anywhere prints the usage.
      if (!optionsEnd && IsHelp(arg)) {
        WriteOut(command.usage, std::strlen(command.usage));
        return ExitOk;
      }
      if (command.ownOptions) {
        operands.push_back(arg);
      } else if (!optionsEnd && arg == "--") {
        optionsEnd = true;
      } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
        PrintLine(stderr, "unknown option " + arg);
        return Usage(command.usage);
      } else {
        operands.push_back(arg);
      }
    }
    // Commands with their own options get their arguments uncounted and check them themselves.
    if (!command.ownOptions && operands.size() != command.operands) return Usage(command.usage);
    return command.run(operands);
  }
  PrintLine(stderr, "unknown command " + args[0]);
  return Usage(MainUsage);
}

}  // namespace

// Turns any exception that escapes a command into one line on standard error and ExitFailed;
// search catches its own and so returns its own codes.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    PrintLine(stderr, "out of memory");
  } catch (const std::exception& e) {
    PrintLine(stderr, e.what());
  } catch (...) {
    PrintLine(stderr, "unexpected failure");
  }
  return ExitFailed;
}

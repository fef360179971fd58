/*
 * Runs the export and import-notes commands on top of the notes library. ExportCommand parses its
 * own options, checks that they fit together, opens the base read-only through Catalog, and writes
 * either a folder of Markdown or one file guarded by a Reservation. ImportNotesCommand reads a
 * folder into a notes image, saves it as a new base under a Reservation, and only then prints the
 * image's warnings. Nothing here catches exceptions, so whatever the catalog or the notes calls
 * throw reaches the caller.
 */
#include "tools/notes_command.h"

#include <QFile>
#include <QString>

#include <cstdio>

#include "store/base.h"
#include "catalog/catalog.h"
#include "notes/export.h"
#include "notes/import.h"
#include "tools/tool_support.h"

namespace solvir::kbf {

namespace {

// Export's own usage error: prints the reason on one line if there is one, then the whole
// ExportUsage text, and returns ExitUsage.
int Usage(const std::string& why) {
  if (!why.empty()) PrintLine(stderr, why);
  std::fputs(ExportUsage, stderr);
  return ExitUsage;
}

// Converts an argument from the local 8-bit file-name encoding with QFile::decodeName, so that a
// path with non-ASCII characters reaches Qt as it was typed.
QString LocalName(const std::string& name) {
  return QFile::decodeName(name.c_str());
}

}  // namespace

int ExportCommand(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  std::string format;
  bool split = false;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-", any argument not starting with '-', and every argument after "--" count as
    // operands. For example "export a.kbf --format md -" takes "-" as OUT.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--split") {
      split = true;
    } else if (arg == "--format") {
      // "--format" given as the last argument has no value to take.
      if (i + 1 == args.size()) return Usage("--format needs md or html");
      format = args[++i];
    } else if (arg.rfind("--format=", 0) == 0) {
      format = arg.substr(9);
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // Exactly FILE and OUT are required; Usage({}) prints the text with no reason line.
  if (operands.size() != 2) return Usage({});
  if (format.empty()) return Usage("--format md or --format html is needed");
  if (format != "md" && format != "html") return Usage("unknown format " + format);
  if (split && format != "md") return Usage("--split writes Markdown only");
  const std::string& file = operands[0];
  const std::string& out = operands[1];

  Catalog catalog(file);
  catalog.OpenForReading();
  if (split) {
    // The split path makes no Reservation here; the rules for an existing or empty OUT folder are
    // left to ExportMarkdownFolder.
    notes::ExportMarkdownFolder(catalog, LocalName(out));
  } else {
    Reservation reserved(out, "export");
    notes::ExportFile(catalog, format == "md" ? notes::Format::Markdown : notes::Format::Html,
                      LocalName(out));
    // Reached only after ExportFile has returned, so if ExportFile throws, Keep is skipped.
    reserved.Keep();
  }
  return ExitOk;
}

// The dispatcher has already checked that there are exactly two operands, so both indexes exist.
int ImportNotesCommand(const std::vector<std::string>& operands) {
  const std::string& folder = operands[0];
  const std::string& file = operands[1];
  notes::NotesImage image = notes::ReadNotesFolder(LocalName(folder), Today());
  Reservation reserved(file, "import-notes");
  notes::SaveNotesBase(image, file);
  reserved.Keep();
  // Warnings are printed only after the base has been saved and kept, so a failed save prints none
  // of them.
  for (const std::string& warning : image.warnings) PrintLine(stderr, "warning: " + warning);
  return ExitOk;
}

}  // namespace solvir::kbf

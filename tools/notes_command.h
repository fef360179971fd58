// solvir-kbf export and import-notes: a base as Markdown or HTML, and a new
// base from a folder of notes, on the notes library.
#pragma once

#include <string>
#include <vector>

namespace solvir::kbf {

// Printed by the dispatcher for --help, and by ExportCommand's Usage after its reason line. Export
// is registered as parsing its own options, so the checks this text describes are all made in
// ExportCommand: exactly two operands, a --format of md or html, and --split only with md.
inline constexpr const char* ExportUsage =
    "Usage: solvir-kbf export FILE --format md|html [--split] OUT\n"
    "\n"
    "Writes the whole base FILE for reading elsewhere: sections and subsections\n"
    "in the program's Russian order, texts exactly as stored.\n"
    "  --format md    one Markdown file: '# section', '## subsection', the\n"
    "                 description, then the example in a code block\n"
    "  --format html  one page with a table of contents; it needs no other file\n"
    "                 and reads on a phone and on paper\n"
    "  --split        with md: OUT is a folder, holding a folder per section and\n"
    "                 a file per subsection; 'solvir-kbf import-notes' reads it\n"
    "                 back with every name as it was (a name no file system\n"
    "                 takes is kept in the file's heading, and for a section in\n"
    "                 the folder's .section.md)\n"
    "OUT must not exist (with --split it may be an empty folder): export never\n"
    "overwrites anything.\n";

// Import-notes is registered without options of its own and with two operands. The dispatcher
// therefore refuses any word starting with '-' before '--', and requires exactly FOLDER and FILE
// before ImportNotesCommand runs. The warnings listed here are the ones ImportNotesCommand prints
// to standard error after the new base is saved.
inline constexpr const char* ImportNotesUsage =
    "Usage: solvir-kbf import-notes FOLDER FILE\n"
    "\n"
    "Builds the new base FILE from a folder of notes. Every folder in FOLDER\n"
    "becomes a section and every .md or .txt file in it a subsection; files\n"
    "right in FOLDER go to a section named after FOLDER. A subsection is named\n"
    "after the file's first '#' or '##' heading (where '&#9;' and the like stand\n"
    "for their characters), or else after the file; the text before the first\n"
    "code block (```) is its description, the code blocks are its example. What\n"
    "'solvir-kbf export --split' writes comes back as it was, names included.\n"
    "Symbolic links are followed only to files and folders inside FOLDER, and\n"
    "only regular files of at most 16 MB are read. FILE must not exist:\n"
    "import-notes never overwrites a file. Warnings report names given twice\n"
    "(the later ones numbered, 'Name (2)'), section and file names on several\n"
    "lines (joined into one), empty names and names too long for a base (each with\n"
    "what was stored instead), characters code page 1251 cannot hold (stored as\n"
    "'?') and every file or folder not read.\n";

// Takes its own options (--format, --split): `args` are all the arguments
// after the command's name.
int ExportCommand(const std::vector<std::string>& args);

// FOLDER FILE.
int ImportNotesCommand(const std::vector<std::string>& operands);

}  // namespace solvir::kbf

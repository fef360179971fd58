// solvir-kbf merge, diff, textconv and git-setup: one base kept on several
// computers. merge is git's merge driver (and works by hand after a sync
// conflict), diff tells two bases apart, textconv shows a base as text for
// `git diff`, git-setup tells a repository to use all three.
#pragma once

#include <string>
#include <vector>

namespace solvir::kbf {

// Printed by the dispatcher in solvir_kbf.cpp: to standard output for --help or -h, and to
// standard error when merge does not get exactly three operands. Merge takes no options of its
// own, so any word starting with '-' before '--' is refused with this text.
inline constexpr const char* MergeUsage =
    "Usage: solvir-kbf merge ANCESTOR OURS THEIRS\n"
    "\n"
    "Merges the changes that turned the base ANCESTOR into THEIRS into the base\n"
    "OURS, the way git calls a merge driver (%O %A %B). A subsection is known by\n"
    "its section's name and its own name; one removed and added again with the\n"
    "same texts was renamed or moved, and a section whose unchanged subsections\n"
    "are under a new name was renamed. A text changed on one side takes that\n"
    "change. Nothing either side wrote is lost: when both changed a text\n"
    "differently, ours stays and theirs is kept beside it as '<name> (конфликт)';\n"
    "a subsection deleted on one side and changed on the other stays as changed.\n"
    "An empty or missing ANCESTOR means the bases share no history: the result\n"
    "holds every subsection of both. The result replaces OURS the safe way\n"
    "(written beside it, then renamed); a result equal to OURS leaves it as it is.\n"
    "Exit status: 0 merged cleanly, 1 merged with conflicts (listed on standard\n"
    "error, every version kept), 2 could not merge (a side is damaged or cannot\n"
    "be read, or the program has OURS open); nothing is written then.\n";

// Registered with exactly two operands and no options of its own. The dispatcher prints this text
// and stops before DiffCommand runs when A or B is missing or an extra operand is given.
inline constexpr const char* DiffUsage =
    "Usage: solvir-kbf diff A B\n"
    "\n"
    "Says what turned the base A into the base B: sections and subsections\n"
    "added, removed and renamed (or moved), and each changed description or\n"
    "example as a unified diff of its lines. Exit status: 0 when they hold the\n"
    "same, 1 when they differ, 2 when either cannot be read.\n";

// Registered with exactly one operand. Git calls a textconv program with the file's path as that
// operand, which is the form git-setup configures.
inline constexpr const char* TextconvUsage =
    "Usage: solvir-kbf textconv FILE\n"
    "\n"
    "Writes the whole base FILE as UTF-8 text, one line per name or line of a\n"
    "text, sections and subsections in Russian alphabetical order, so that the\n"
    "same base always gives the same text: what 'git diff' and 'git log -p'\n"
    "show for a base (see git-setup).\n";

// Registered with an operand count of 0 and with options of its own. The dispatcher therefore
// counts nothing and passes every argument on, so the optional DIR and any option checks are left
// to GitSetupCommand.
inline constexpr const char* GitSetupUsage =
    "Usage: solvir-kbf git-setup [DIR]\n"
    "\n"
    "Sets up the git repository holding DIR (the current directory by default)\n"
    "for bases: adds 'Quilmar_Base.kbf merge=solvir diff=solvir' to its\n"
    ".gitattributes (keeping what the file holds), and sets in the repository's\n"
    "config merge.solvir.driver to this tool's 'merge %O %A %B', and\n"
    "diff.solvir.textconv and diff.solvir.xfuncname so that 'git diff' shows a\n"
    "base as text. Says what it did. Exit status: 0 done, 1 failed, 2 when DIR\n"
    "is in no git repository.\n";

// Receives ANCESTOR, OURS and THEIRS in that order, already counted to three by the dispatcher,
// with any '--' removed.
int MergeCommand(const std::vector<std::string>& operands);
// Receives A and B, already counted to two by the dispatcher.
int DiffCommand(const std::vector<std::string>& operands);
// Receives the single FILE operand that git passes to a textconv program.
int TextconvCommand(const std::vector<std::string>& operands);
// [DIR]: every argument after the command's name.
int GitSetupCommand(const std::vector<std::string>& args);

}  // namespace solvir::kbf

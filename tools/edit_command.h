// solvir-kbf add, move, rename, delete and example: a base changed from the
// shell (or a script) through the same catalog, lock, checks, crash-safe
// writes and backups as the window.
#pragma once

#include <string>
#include <vector>

namespace solvir::kbf {

// Each usage text is printed whole to standard error by Usage in edit_command.cpp when the options
// or the operand count are wrong.
inline constexpr const char* AddUsage =
    "Usage: solvir-kbf add FILE SECTION SUBSECTION [--description-file F] [--example-file F]\n"
    "\n"
    "Adds the subsection SUBSECTION to the section SECTION of the base FILE,\n"
    "creating the section when the base has none of that name. Its description\n"
    "and example are read from the files given (UTF-8; '-' reads standard\n"
    "input), else left empty.\n"
    "Exit status: 0 done; 1 refused (the name is taken, the base is open in the\n"
    "program or cannot be written), the file unchanged; 2 a damaged or unreadable\n"
    "base, or wrong usage.\n";
// The move command takes exactly four operands and accepts no options.
inline constexpr const char* MoveUsage =
    "Usage: solvir-kbf move FILE SECTION SUBSECTION TO-SECTION\n"
    "\n"
    "Moves the subsection SUBSECTION of SECTION into the section TO-SECTION of\n"
    "the base FILE, with its texts. Refused when TO-SECTION has a subsection of\n"
    "that name. Exit status as for 'add'.\n";
// The optional SUBSECTION is told apart by count alone: three operands rename a section, four a
// subsection.
inline constexpr const char* RenameUsage =
    "Usage: solvir-kbf rename FILE SECTION [SUBSECTION] NEW-NAME\n"
    "\n"
    "Renames the section SECTION, or its subsection SUBSECTION, of the base FILE\n"
    "to NEW-NAME. Exit status as for 'add'.\n";
// Two operands delete a section, three a subsection.
inline constexpr const char* DeleteUsage =
    "Usage: solvir-kbf delete FILE SECTION [SUBSECTION]\n"
    "\n"
    "Deletes the section SECTION with all its subsections, or only its\n"
    "subsection SUBSECTION, from the base FILE; the base before is kept in the\n"
    "backups. Exit status as for 'add'.\n";
// Any number of NAME=VALUE pairs may follow; each is split at its first '='.
inline constexpr const char* ExampleUsage =
    "Usage: solvir-kbf example FILE SECTION SUBSECTION [NAME=VALUE ...]\n"
    "\n"
    "Prints the example of the subsection SUBSECTION of SECTION, with line\n"
    "breaks as LF. A placeholder <NAME> in it (1 to 40 letters, digits, '_' or\n"
    "'-') is replaced by the VALUE given for NAME.\n"
    "Exit status: 0 printed with every placeholder filled; 1 printed with\n"
    "placeholders left unfilled (named on standard error), or no such\n"
    "subsection; 2 a damaged or unreadable base, or wrong usage.\n";

// Each gets every argument after its command's name.
int AddCommand(const std::vector<std::string>& args);
// Returns ExitFailed when the subsection or the target section is missing or the catalog refuses
// the move.
int MoveCommand(const std::vector<std::string>& args);
// Only the last argument is the new name; it is trimmed, while the others are matched as typed.
int RenameCommand(const std::vector<std::string>& args);
int DeleteCommand(const std::vector<std::string>& args);
// Reads the base without WithBase and prints the filled example even when placeholders are left
// unfilled.
int ExampleCommand(const std::vector<std::string>& args);

}  // namespace solvir::kbf

// solvir-kbf search: the subsections of a base that hold the words of a query,
// on the search library the window uses.
#pragma once

#include <string>
#include <vector>

namespace solvir::kbf {

inline constexpr const char* SearchUsage =
    "Usage: solvir-kbf search FILE QUERY...\n"
    "\n"
    "Prints one line for each subsection of the base FILE that holds every word\n"
    "of QUERY: 'section › subsection', a tab, and where the words occur (name,\n"
    "description, example, section). Name matches come first, then the Russian\n"
    "order of sections and subsections. Letter case does not count, and ё is\n"
    "read as е. The arguments after FILE make one query:\n"
    "  word        must occur somewhere in the subsection or its section's name\n"
    "  \"a phrase\"  must occur as written (quote the quotes for the shell:\n"
    "              '\"a phrase\"')\n"
    "  -word       hides the subsections that hold the word, unless they hold\n"
    "              '-word' itself, as a pasted command line does; a query of\n"
    "              exclusions alone finds nothing, and says so\n"
    "Nothing else is special, and no match spans a line break.\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 when FILE\n"
    "cannot be read or is damaged, or on wrong usage.\n";

// FILE QUERY...: every argument after the command's name, options included,
// since a query word may start with '-'.
int SearchCommand(const std::vector<std::string>& args);

}  // namespace solvir::kbf

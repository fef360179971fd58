// What `solvir` makes of its command line, and what it settles before a window
// opens: help and version are printed without any display, and a base the
// user named is looked at first, so that a folder or a mistyped name never
// turns into an empty base behind the user's back.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace solvir::app {

// Exit codes, as the help text gives them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommandLine {
  enum class Action { Open, Help, Version, Misuse };
  Action action = Action::Open;
  // Open: the base file with the bytes it was given in (file names need not
  // be UTF-8), or BaseFileName, the base of the current folder.
  std::string baseFile;
  // The user named the base; otherwise the program starts as it always did.
  bool named = false;
  // Misuse: what is wrong, one line.
  QString problem;
};

// Parses the arguments that follow the program's name. Needs no application
// object, so it runs before anything could need a display.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

QString HelpText();
QString VersionText();
// The problem and the usage line, as a misuse prints them.
QString MisuseText(const CommandLine& line);

// Help, version and misuse end the process here: prints the text (a misuse on
// standard error) and returns the exit code. For Open it prints nothing and
// returns nothing: the window is to open the base.
std::optional<int> AnswerWithoutWindow(const CommandLine& line);

// What lies where the user named a base.
enum class NamedPlace {
  File,      // something by that name: the window opens it and says what is wrong with it
  Missing,   // nothing, in a folder that exists: a new base may be made there
  Folder,    // a folder (or a link to one)
  NoFolder,  // nothing, and its folder is missing or no folder
};
NamedPlace Inspect(const std::string& path);

// Before the window opens a base the user named: a missing file becomes a new
// base only when the user answers Yes; a folder, or a name in a folder that is
// not there, is an error. Boxes go through `dialogs`, titled as the window's.
// Returns the exit code when no window is to open, nothing when the window is
// to open `line.baseFile`. A base not named by the user is never questioned.
std::optional<int> ConfirmNamedBase(const CommandLine& line, ui::Dialogs& dialogs);

}  // namespace solvir::app

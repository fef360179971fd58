/*
 * Turns the program's argument bytes into a CommandLine and settles everything that must happen
 * before a window opens. ParseCommandLine decodes each argument with Qt's file-name decoding and
 * lets QCommandLineParser separate the options from at most one FILE. It then maps the decoded
 * FILE back to its original bytes. AnswerWithoutWindow prints help, version or misuse and ends the
 * run. ConfirmNamedBase, which needs an application for its boxes, runs afterwards: it uses
 * Inspect and FullPath to ask or report about a named base, and TitledAsWindow changes the
 * application title only while those boxes are up.
 */
#include "app/command_line.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "store/base.h"
#include "ui/main_window.h"

namespace solvir::app {
namespace {

namespace fs = std::filesystem;

// Shared by the help text and the misuse text, so both print the same usage line.
const QString kUsageLine = QStringLiteral("Usage: solvir [FILE]\n");

// The same decoding QFile uses for names, so ParseCommandLine and ArgumentBytes compare like with
// like.
QString Decoded(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The argument `file` was decoded from, byte for byte: a name that is not
// UTF-8 does not survive the trip through QString, and it must still open.
std::string ArgumentBytes(const std::vector<std::string>& arguments, const QString& file) {
  // Searches from the back, so if two arguments decode to the same text, the later one's bytes are
  // taken.
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
    if (Decoded(*it) == file) return *it;
  // Reached only when no argument decodes to `file`; the name is then encoded back the usual way.
  return QFile::encodeName(file).toStdString();
}

// Where a named base is, as a box says it: the full path, so the user sees
// which folder a new base would go to.
fs::path FullPath(const std::string& path) {
  // The error_code overload keeps a failing absolute() from throwing; the path as given is used
  // instead.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // Normalising resolves "." and ".." textually: "./a/../b.kbf" run from /home/u shows as
  // /home/u/b.kbf.
  return (ec ? fs::path(path) : absolute).lexically_normal();
}

// Decodes the native narrow path the way Decoded does, so a box shows the name as the parser saw
// it.
QString Shown(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The boxes asked before the window exists look like the window's own; the
// title a failed start shows stays what it was.
class TitledAsWindow {
 public:
  // The old title is saved before the program name is set, and the destructor puts it back on
  // every return path; copying is deleted so the restore happens once.
  TitledAsWindow() : before_(ui::ApplicationTitle()) { ui::SetApplicationTitle(ui::kProgramName); }
  ~TitledAsWindow() { ui::SetApplicationTitle(before_); }
  TitledAsWindow(const TitledAsWindow&) = delete;
  TitledAsWindow& operator=(const TitledAsWindow&) = delete;

 private:
  QString before_;
};

// Always UTF-8, whatever the locale, and flushed at once so the text is out before the process
// goes on.
void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
  std::fflush(stream);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // QCommandLineParser treats the first element as the program name; `arguments` lacks it, so a
  // fixed one is put first.
  QStringList args{QStringLiteral("solvir")};
  for (const std::string& argument : arguments) args.append(Decoded(argument));

  QCommandLineParser parser;
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("print this help and exit"));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("print the version and exit"));
  parser.addOption(help);
  parser.addOption(version);
  // The parser accepts any number of positional arguments; the count is checked after parsing.
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the base to open"));

  CommandLine line;
  // Every error path sets the action and the one-line problem, then returns a copy of `line`.
  const auto misuse = [&line](const QString& problem) {
    line.action = CommandLine::Action::Misuse;
    line.problem = problem;
    return line;
  };
  // parse() rather than process(), so the parser neither prints nor exits; an unknown option such
  // as --x arrives here as errorText.
  if (!parser.parse(args)) return misuse(parser.errorText());
  // Help wins over version and over a wrong FILE count: "-h -v a b" prints help.
  if (parser.isSet(help)) {
    line.action = CommandLine::Action::Help;
    return line;
  }
  if (parser.isSet(version)) {
    line.action = CommandLine::Action::Version;
    return line;
  }
  const QStringList files = parser.positionalArguments();
  // For "solvir a b" the problem reads "one FILE at most, not 2: a, b".
  if (files.size() > 1)
    return misuse(QStringLiteral("one FILE at most, not %1: %2")
                      .arg(files.size())
                      .arg(files.join(QStringLiteral(", "))));
  // `named` stays false, so ConfirmNamedBase never questions the default base.
  if (files.isEmpty()) {
    line.baseFile = BaseFileName;
    return line;
  }
  // An argument given as "" would otherwise become an empty path.
  if (files.front().isEmpty()) return misuse(QStringLiteral("FILE is an empty name"));
  line.named = true;
  line.baseFile = ArgumentBytes(arguments, files.front());
  return line;
}

QString HelpText() {
  return kUsageLine + QStringLiteral(
                          "\n"
                          "Opens a reference base of sections and subsections in the window of\n"
                          "Сольвир (База Сольвир).\n"
                          "\n"
                          "Without FILE it opens Quilmar_Base.kbf in the current folder and\n"
                          "creates it there when it is missing. FILE may have any name and lie\n"
                          "in any folder; a relative name is taken from the current folder. When\n"
                          "FILE does not exist, the program asks before it creates a new base\n"
                          "there.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     print this help and exit\n"
                          "  -v, --version  print the version and exit\n"
                          "\n"
                          "Exit status: 0 done, 1 FILE cannot be a base (a folder, or its\n"
                          "folder is missing), 2 wrong usage.\n");
}

// SOLVIR_VERSION must expand to a string literal, since it is joined to the others at compile
// time.
QString VersionText() {
  return QStringLiteral("solvir " SOLVIR_VERSION "\n");
}

QString MisuseText(const CommandLine& line) {
  return QStringLiteral("solvir: ") + line.problem + u'\n' + kUsageLine +
         QStringLiteral("Try 'solvir --help' for more.\n");
}

std::optional<int> AnswerWithoutWindow(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::Open:
      return std::nullopt;
    case CommandLine::Action::Help:
      Print(stdout, HelpText());
      return kExitDone;
    case CommandLine::Action::Version:
      Print(stdout, VersionText());
      return kExitDone;
    case CommandLine::Action::Misuse:
      Print(stderr, MisuseText(line));
      return kExitUsage;
  }
  // Reached only by a value outside the four enumerators.
  return kExitUsage;
}

NamedPlace Inspect(const std::string& path) {
  std::error_code ec;
  // The name itself, not where a link leads: a link to no file is the
  // window's to report, never a place for a new base.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found)
    return fs::is_directory(FullPath(path).parent_path(), ec) ? NamedPlace::Missing
                                                              : NamedPlace::NoFolder;
  // is_directory follows links, so a link to a folder is Folder. A dangling link, or a name whose
  // status cannot be read, falls to File for the window to report.
  if (fs::is_directory(path, ec)) return NamedPlace::Folder;
  return NamedPlace::File;
}

std::optional<int> ConfirmNamedBase(const CommandLine& line, ui::Dialogs& dialogs) {
  if (!line.named) return std::nullopt;
  const NamedPlace place = Inspect(line.baseFile);
  // Returns before the title is touched, so no box appears for an existing file.
  if (place == NamedPlace::File) return std::nullopt;
  // Lives until the function returns, so the title is restored after the box closes.
  const TitledAsWindow title;
  const fs::path full = FullPath(line.baseFile);
  switch (place) {
    // Already handled above; listed so the switch names every place.
    case NamedPlace::File:
      break;
    case NamedPlace::Missing:
      // Only Yes lets the window create the base; any other answer ends the run with the done
      // code, since declining is not a failure.
      if (dialogs.MessageDlg(
              QStringLiteral("Файла %1 нет.\nСоздать в этом файле новую базу?").arg(Shown(full)),
              ui::MsgDlgType::Confirmation) == ui::mrYes)
        return std::nullopt;
      return kExitDone;
    case NamedPlace::Folder:
      dialogs.ShowError(QStringLiteral("%1 — папка, а не файл базы.\n"
                                       "Укажите файл базы, например %2.")
                            .arg(Shown(full), Shown(full / BaseFileName)));
      return kExitFailed;
    case NamedPlace::NoFolder:
      dialogs.ShowError(QStringLiteral("Базу %1 создать негде: папки %2 нет.")
                            .arg(Shown(full), Shown(full.parent_path())));
      return kExitFailed;
  }
  return std::nullopt;
}

}  // namespace solvir::app

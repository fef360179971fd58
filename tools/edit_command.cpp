/*
 * Command-line entry points that edit a base through Catalog, plus one that prints an example with
 * its placeholders filled. Each command checks its argument count first. The editing commands then
 * go through WithBase, which refuses a path that is not a regular file, opens the catalog, stops
 * if it is not writable, and only then runs the command's action. Catalog outcomes come back as a
 * Refusal that Done turns into a message and an exit status. Names from the command line are
 * decoded from UTF-8 into the base's UTF-16 text.
 */
#include "tools/edit_command.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

#include "catalog/catalog.h"
#include "store/file_io.h"
#include "text/line_breaks.h"
#include "text/placeholders.h"
#include "text/qt_text.h"
#include "text/utf8.h"
#include "tools/tool_support.h"

namespace solvir::kbf {
namespace {

// Matches the usage texts' status 2 for a damaged or unreadable base.
constexpr int ExitDamaged = 2;

PlainText FromArgument(const std::string& argument) {
  return QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()))
      .toStdU16String();
}

int Usage(const char* usage) {
  std::fputs(usage, stderr);
  return ExitUsage;
}

// Refused: what was asked cannot be done, and the base is as it was.
int Refused(const std::string& why) {
  PrintLine(stderr, why);
  return ExitFailed;
}

// Opens FILE for writing as the window does and runs `act` on it. A base that
// is not there is not made here: a mistyped name must not become a new base.
int WithBase(const std::string& file, const std::function<int(Catalog&)>& act) {
  // Checked before Catalog is built, so a missing path, a folder or a FIFO is reported without
  // touching or creating anything.
  if (io::KindOf(file) != io::Kind::Regular) {
    PrintLine(stderr, file + ": no such base file");
    return ExitDamaged;
  }
  Catalog catalog(file);
  try {
    catalog.Open();
  } catch (const std::exception& e) {
    PrintLine(stderr, e.what());
    // An open that fails because the base is held elsewhere is a refusal (ExitFailed); any other
    // failure counts as damage.
    return catalog.File().HeldElsewhere() ? ExitFailed : ExitDamaged;
  }
  // Open, and still read-only: held by the program, or not this user's to
  // write; the notice says which.
  if (!catalog.File().Usable()) return Refused(catalog.File().OpenNotice());
  // What `act` returns is the command's exit status.
  return act(catalog);
}

int SectionOf(const Catalog& catalog, const std::string& name) {
  return catalog.FindSection(FromArgument(name));
}

std::string Why(Refusal refusal, const std::string& name) {
  switch (refusal) {
    case Refusal::NameTaken:
      return "the name \"" + name + "\" is taken";
    case Refusal::LineBreak:
      return "a section name cannot hold a line break";
    case Refusal::NameTooLong:
      return "the name is longer than " + std::to_string(MaxNameLength) + " characters";
    case Refusal::TableFull:
      return "the base takes no more subsections in this run";
    case Refusal::NoSection:
      return "no such section";
    case Refusal::NoSubsection:
      return "no such subsection";
    case Refusal::None:
      break;
  }
  return {};
}

int Done(Refusal refusal, const std::string& name) {
  return refusal == Refusal::None ? ExitOk : Refused(Why(refusal, name));
}

// Finds SECTION and its SUBSECTION; says which is missing.
bool Find(const Catalog& catalog, const std::string& section, const std::string& subsection,
          int& index, int32_t& slot) {
  index = SectionOf(catalog, section);
  if (index < 0) {
    PrintLine(stderr, "no section \"" + section + "\"");
    return false;
  }
  slot = catalog.FindSubsection(index, FromArgument(subsection));
  // A slot of zero means the section has no subsection of that name; found ones are positive,
  // which AddCommand's check also relies on.
  if (slot == 0) {
    PrintLine(stderr, "section \"" + section + "\" has no subsection \"" + subsection + "\"");
    return false;
  }
  return true;
}

// '-' reads standard input. The bytes are decoded as UTF-8 and kept with their line breaks as they
// are.
PlainText ReadText(const std::string& name) {
  QFile file;
  const bool opened = name == "-" ? file.open(stdin, QIODevice::ReadOnly)
                                  : (file.setFileName(QString::fromStdString(name)),
                                     file.open(QIODevice::ReadOnly));
  // Thrown rather than returned: AddCommand reads both files before WithBase, so the exception
  // leaves before the base is opened.
  if (!opened)
    throw std::runtime_error(name + ": cannot read: " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  return QString::fromUtf8(bytes).toStdU16String();
}

}  // namespace

int AddCommand(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  std::string descriptionFile, exampleFile;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option takes the next argument as its file and skips it; given last with nothing after
    // it, it falls to the branch below and is reported as unknown.
    if ((args[i] == "--description-file" || args[i] == "--example-file") && i + 1 < args.size()) {
      (args[i] == "--description-file" ? descriptionFile : exampleFile) = args[i + 1];
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
      PrintLine(stderr, "unknown option " + args[i]);
      return Usage(AddUsage);
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != 3) return Usage(AddUsage);
  // The texts first: a file that cannot be read changes nothing.
  const PlainText description = descriptionFile.empty() ? PlainText() : ReadText(descriptionFile);
  const PlainText example = exampleFile.empty() ? PlainText() : ReadText(exampleFile);
  return WithBase(operands[0], [&](Catalog& catalog) {
    // Both names are trimmed before lookup and storage, while refusals quote the arguments as
    // typed.
    const PlainText sectionName = Catalog::TrimName(FromArgument(operands[1]));
    const PlainText name = Catalog::TrimName(FromArgument(operands[2]));
    int index = catalog.FindSection(sectionName);
    // A name taken in the section is refused before a new section is made.
    if (index >= 0 && catalog.FindSubsection(index, name) > 0)
      return Done(Refusal::NameTaken, operands[2]);
    if (index < 0) {
      const Outcome section = catalog.AddSection(sectionName);
      if (section.refusal != Refusal::None) return Done(section.refusal, operands[1]);
      // The new section's id is then used as its index for AddSubsection.
      index = section.id;
    }
    return Done(catalog.AddSubsection(index, name, description, example).refusal, operands[2]);
  });
}

int MoveCommand(const std::vector<std::string>& args) {
  if (args.size() != 4) return Usage(MoveUsage);
  return WithBase(args[0], [&](Catalog& catalog) {
    int index = -1;
    int32_t slot = 0;
    if (!Find(catalog, args[1], args[2], index, slot)) return ExitFailed;
    // Looked up as given, without the trimming AddCommand applies.
    const int target = SectionOf(catalog, args[3]);
    if (target < 0) return Refused("no section \"" + args[3] + "\"");
    return Done(catalog.MoveSubsection(slot, target), args[2]);
  });
}

int RenameCommand(const std::vector<std::string>& args) {
  // Three arguments rename a section, four a subsection; either way the new name is the last.
  if (args.size() != 3 && args.size() != 4) return Usage(RenameUsage);
  return WithBase(args[0], [&](Catalog& catalog) {
    const std::string& newName = args.back();
    const PlainText name = Catalog::TrimName(FromArgument(newName));
    if (args.size() == 3) {
      const int index = SectionOf(catalog, args[1]);
      if (index < 0) return Refused("no section \"" + args[1] + "\"");
      return Done(catalog.RenameSection(index, name), newName);
    }
    int index = -1;
    int32_t slot = 0;
    if (!Find(catalog, args[1], args[2], index, slot)) return ExitFailed;
    return Done(catalog.RenameSubsection(slot, name), newName);
  });
}

int DeleteCommand(const std::vector<std::string>& args) {
  // Two arguments delete a whole section, three only one of its subsections.
  if (args.size() != 2 && args.size() != 3) return Usage(DeleteUsage);
  return WithBase(args[0], [&](Catalog& catalog) {
    if (args.size() == 2) {
      const int index = SectionOf(catalog, args[1]);
      if (index < 0) return Refused("no section \"" + args[1] + "\"");
      return Done(catalog.DeleteSection(index), args[1]);
    }
    int index = -1;
    int32_t slot = 0;
    if (!Find(catalog, args[1], args[2], index, slot)) return ExitFailed;
    return Done(catalog.DeleteSubsection(slot), args[2]);
  });
}

int ExampleCommand(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage(ExampleUsage);
  std::map<std::u16string, std::u16string> values;
  for (size_t i = 3; i < args.size(); ++i) {
    const size_t equals = args[i].find('=');
    if (equals == std::string::npos || equals == 0) return Usage(ExampleUsage);
    // Split at the first '=', so "url=a=b" sets url to "a=b"; an empty name is wrong usage, and a
    // repeated NAME keeps its last value.
    values[FromArgument(args[i].substr(0, equals))] = FromArgument(args[i].substr(equals + 1));
  }
  if (io::KindOf(args[0]) != io::Kind::Regular) {
    PrintLine(stderr, args[0] + ": no such base file");
    return ExitDamaged;
  }
  Catalog catalog(args[0]);
  try {
    // Opened with OpenForReading instead of WithBase, so there is no writability check, and every
    // open failure is status 2.
    catalog.OpenForReading();
  } catch (const std::exception& e) {
    PrintLine(stderr, e.what());
    return ExitDamaged;
  }
  int index = -1;
  int32_t slot = 0;
  if (!Find(catalog, args[1], args[2], index, slot)) return ExitFailed;
  // The base keeps CR LF breaks; a shell wants LF.
  const text::Filled filled =
      text::FillPlaceholders(text::WithLineFeeds(catalog.Example(slot)), values);
  const std::string out = text::ToUtf8(filled.text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A final LF is added only when missing; an empty example prints nothing at all.
  if (!out.empty() && out.back() != '\n') std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write to standard output");
  // The text is printed even with placeholders unfilled; the missing names then go to standard
  // error and the command ends with ExitFailed.
  if (filled.missing.empty()) return ExitOk;
  std::string names;
  for (const std::u16string& name : filled.missing)
    names += (names.empty() ? "<" : ", <") + text::ToUtf8(name) + ">";
  PrintLine(stderr, "left unfilled: " + names);
  return ExitFailed;
}

}  // namespace solvir::kbf

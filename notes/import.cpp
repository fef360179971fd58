#include "notes/import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "catalog/catalog.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "text/collation.h"
#include "notes/export.h"
#include "notes/note_format.h"
#include "notes/safe_name.h"
#include "text/qt_text.h"
#include "store/section_list.h"

namespace solvir::notes {
namespace {

std::string Utf8(const QString& text) {
  return text.toStdString();
}

bool IsNoteFile(const QFileInfo& entry) {
  const QString suffix = entry.suffix();
  return suffix.compare(QLatin1String("md"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

// A folder that becomes a section: its name as found and its note files.
struct SourceSection {
  QString name;
  QString path;
  QStringList files;               // file names, in the window's order
  QHash<QString, QString> openAs;  // by file name: the path to open
  QString trueName;                // the name the section's own file holds, if any
};

// Hidden entries are passed over without a word, as a file manager hides
// them; special files and links are listed, so that each skip is reported.
constexpr QDir::Filters kEntries = QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot;

void Skip(std::vector<std::string>& warnings, const QFileInfo& entry, const char* why) {
  warnings.push_back(Utf8(entry.filePath()) + ": skipped: " + why);
}

// What a folder entry is once its links are followed. A link is followed only
// to a file or folder inside the imported folder: a link out of it could pull
// in any file of the system, and one to a FIFO or a device would hang the
// import or feed it without end.
struct Entry {
  enum Kind { File, Folder, Skipped } kind = Skipped;
  QString path;  // where to open it: for a link, the file it leads to
};

// `shown` is the entry as the user knows it: a file of a section reached
// through a link is listed where the link leads.
Entry Classify(const QFileInfo& entry, const QFileInfo& shown, const QString& root,
               std::vector<std::string>& warnings) {
  QString path = entry.filePath();
  if (entry.isSymLink()) {
    // realpath, not QFileInfo: a loop of links must read as leading nowhere.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (resolved == nullptr) {
      Skip(warnings, shown, "a symbolic link that leads nowhere");
      return {};
    }
    const QString target = QFile::decodeName(resolved);
    std::free(resolved);
    if (!target.startsWith(root + u'/')) {
      Skip(warnings, shown, "a symbolic link that leads out of the imported folder");
      return {};
    }
    path = target;
  }
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
    warnings.push_back(Utf8(shown.filePath()) + ": skipped: " + std::strerror(errno));
    return {};
  }
  if (S_ISDIR(st.st_mode)) return {Entry::Folder, path};
  if (S_ISREG(st.st_mode)) return {Entry::File, path};
  Skip(warnings, shown, "neither a regular file nor a folder");
  return {};
}

// The bytes of a note file, or nothing (with a warning) when it is too big to
// be a note or is no longer a regular file. Opened without waiting and
// checked again once open, so that a file swapped for a FIFO or a device
// between the listing and the read is never read.
std::optional<QByteArray> ReadNoteBytes(const QString& shown, const QString& path,
                                        std::vector<std::string>& warnings) {
  auto cannotRead = [&](int error) {
    return NotesError(Utf8(shown) + ": cannot read: " + std::strerror(error));
  };
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      warnings.push_back(Utf8(shown) + ": skipped: neither a regular file nor a folder");
      return std::nullopt;
    }
    throw cannotRead(errno);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw cannotRead(errno);
  if (!S_ISREG(st.st_mode)) {
    warnings.push_back(Utf8(shown) + ": skipped: neither a regular file nor a folder");
    return std::nullopt;
  }
  const std::string tooBig = Utf8(shown) + ": skipped: larger than " +
                             std::to_string(MaxNoteBytes >> 20) + " MB, which is no note";
  if (st.st_size > MaxNoteBytes) {
    warnings.push_back(tooBig);
    return std::nullopt;
  }
  // One byte more than the limit is asked for: a file that grew past it
  // since the check is caught too.
  QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
  qsizetype have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have > MaxNoteBytes) {
        warnings.push_back(tooBig);
        return std::nullopt;
      }
      bytes.resize(std::min<qsizetype>(2 * have, MaxNoteBytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw cannotRead(errno);
    if (n == 0) break;
    have += n;
  }
  bytes.truncate(have);
  return bytes;
}

// Whether `folder` is still the name the export gave a section of that name:
// SafeFileName's, perhaps cut short and numbered (" (2)"). A folder renamed
// since is named by its new name.
bool ExportedFolderOf(const QString& folder, const QString& name) {
  const QString safe = SafeFileName(name);
  if (folder == safe) return true;
  static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d+)\\)$"));
  const QRegularExpressionMatch match = numbered.match(folder);
  return match.hasMatch() && !match.capturedView(1).isEmpty() &&
         safe.startsWith(match.capturedView(1));
}

// The section's true name from its own file (SectionFileName), which the
// export writes when the folder could not carry the name.
void ReadSectionName(SourceSection& section, const QString& openPath,
                     std::vector<std::string>& warnings) {
  const QString path = QDir(openPath).filePath(SectionFileName);
  const QString shown = QDir(section.path).filePath(SectionFileName);
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    Skip(warnings, QFileInfo(shown), "not a regular file; the section is named after its folder");
    return;
  }
  const std::optional<QByteArray> bytes = ReadNoteBytes(shown, path, warnings);
  if (!bytes) return;
  const ParsedNote note = ParseNote(QString::fromUtf8(*bytes));
  if (!note.hasHeading || note.name.isEmpty()) {
    warnings.push_back(Utf8(shown) + ": holds no name; the section is named after its folder");
    return;
  }
  if (!ExportedFolderOf(section.name, note.name)) {
    warnings.push_back(Utf8(shown) + ": names the section \"" + Utf8(note.name) +
                       "\", but the folder was renamed since; the folder's name is used");
    return;
  }
  section.trueName = note.name;
}

SourceSection ReadSectionFolder(const QFileInfo& folder, const QString& openPath,
                                const QString& root, std::vector<std::string>& warnings) {
  SourceSection section{folder.fileName(), folder.filePath(), {}, {}, {}};
  for (const QFileInfo& entry : QDir(openPath).entryInfoList(kEntries, QDir::Name)) {
    // Shown under the name it was found by, opened where it leads.
    const QFileInfo shown(QDir(folder.filePath()).filePath(entry.fileName()));
    const Entry found = Classify(entry, shown, root, warnings);
    if (found.kind == Entry::Folder) {
      Skip(warnings, shown, "a section holds files only; folders in it are not read");
    } else if (found.kind == Entry::File) {
      if (IsNoteFile(entry)) {
        section.files.append(entry.fileName());
        section.openAs.insert(entry.fileName(), found.path);
      } else {
        Skip(warnings, shown, "only .md and .txt files are read");
      }
    }
  }
  text::SortRussian(section.files);
  ReadSectionName(section, openPath, warnings);
  return section;
}

// Gives each name once, as the window tells names apart (exactly); a name
// given before gets the first " (2)", " (3)", ... that is no other name.
// Each name remembers the next number to try, so a name given n times costs
// n tries in all, not n squared.
class UniqueNames {
 public:
  explicit UniqueNames(const QStringList& all) : all_(all.begin(), all.end()) {}

  QString Claim(const QString& name) {
    QString given = name;
    if (given_.contains(given)) {
      int& next = next_[name];
      do {
        const QString suffix = QStringLiteral(" (%1)").arg(std::max(next, 2));
        next = std::max(next, 2) + 1;
        // A numbered name stays within the length a name may have.
        const qsizetype room = static_cast<qsizetype>(MaxNameLength) - suffix.size();
        given = name.left(std::max<qsizetype>(room, 0)) + suffix;
      } while (given_.contains(given) || all_.contains(given));
    }
    given_.insert(given);
    return given;
  }

 private:
  QSet<QString> all_;
  QSet<QString> given_;
  QHash<QString, int> next_;  // by name: the number its next copy tries first
};

// Encodes and scrambles a text, reporting every character code page 1251
// cannot hold.
class Encoder {
 public:
  Encoder(const BaseHeader& hat, std::vector<std::string>& warnings)
      : hat_(hat), warnings_(warnings) {}

  BaseText Plain(const QString& text, const std::string& where, const char* what) {
    const std::u16string_view wide = text::ToU16View(text);
    const std::u32string unheld = UnheldCharacters(wide);
    if (!unheld.empty())
      warnings_.push_back(where + ": " + what + ": " + std::to_string(unheld.size()) +
                          " character(s) cannot be held in code page 1251 and were stored as "
                          "'?': " +
                          Listed(unheld));
    return ToBaseText(wide);
  }

  BaseText Scrambled(const QString& text, const std::string& where, const char* what) {
    return CryptText(Plain(text, where, what), hat_);
  }

 private:
  // The first few characters, with their code points.
  static std::string Listed(const std::u32string& unheld) {
    static constexpr size_t kShown = 10;
    QStringList shown;
    for (size_t i = 0; i < std::min(unheld.size(), kShown); ++i) {
      const char32_t c = unheld[i];
      const QString code =
          QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
      shown.append(QStringLiteral("%1 (U+%2)").arg(QString::fromUcs4(&c, 1), code));
    }
    std::string list = Utf8(shown.join(QStringLiteral(", ")));
    if (unheld.size() > kShown) list += " and " + std::to_string(unheld.size() - kShown) + " more";
    return list;
  }

  const BaseHeader& hat_;
  std::vector<std::string>& warnings_;
};

// A name given as a file or folder name: on one line, trimmed as the window
// trims.
QString NameOfFile(const QString& raw, const std::string& where,
                   std::vector<std::string>& warnings) {
  const QString name = HeadingName(raw);
  if (raw.contains(u'\n') || raw.contains(u'\r'))
    warnings.push_back(where + ": the name spans lines, which a name cannot; stored as \"" +
                       Utf8(name) + "\"");
  return name;
}

// At most this much of a long name is repeated in a warning.
constexpr qsizetype kShownName = 60;

QString Shown(const QString& name) {
  return name.size() <= kShownName ? name : name.left(kShownName) + u'…';
}

// A name as the base will hold it, in code page 1251. A heading's name is
// kept exactly, white space and all, but for what a base cannot store: a line
// break in a section name (the section list is stored as lines), an empty
// name, or one longer than MaxNameLength. Each of those is warned of with
// what was stored instead; `fallback` stands in for an empty name. Names that
// differ only in characters the code page lacks are one name in a base, so
// names are told apart in this form.
QString StorableName(QString name, bool section, const QString& fallback, const std::string& where,
                     const char* what, Encoder& encoder, std::vector<std::string>& warnings) {
  if (section && (name.contains(u'\n') || name.contains(u'\r'))) {
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    name.replace(breaks, QStringLiteral(" "));
    warnings.push_back(where + ": the name spans lines, which a section name cannot; stored as \"" +
                       Utf8(Shown(name)) + "\"");
  }
  if (name.isEmpty()) {
    name = fallback.isEmpty() ? QStringLiteral("Без названия") : fallback;
    warnings.push_back(where + ": the name is empty; stored as \"" + Utf8(Shown(name)) + "\"");
  }
  QString stored = text::ToQString(FromBaseText(encoder.Plain(name, where, what)));
  if (static_cast<size_t>(stored.size()) > MaxNameLength) {
    const qsizetype length = stored.size();
    stored.truncate(static_cast<qsizetype>(MaxNameLength));
    warnings.push_back(where + ": the name is " + std::to_string(length) +
                       " characters long, more than a name may have; stored as its first " +
                       std::to_string(MaxNameLength) + ": \"" + Utf8(Shown(stored)) + "\"");
  }
  return stored;
}

struct Note {
  QString path;
  ParsedNote text;
};

std::optional<Note> ReadNote(const QString& shown, const QString& path,
                             std::vector<std::string>& warnings) {
  const std::optional<QByteArray> bytes = ReadNoteBytes(shown, path, warnings);
  if (!bytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(*bytes);
  if (decoder.hasError())
    warnings.push_back(Utf8(shown) +
                       ": not valid UTF-8; the bytes that are not were read as U+FFFD");
  Note note{shown, ParseNote(text)};
  if (!note.text.hasHeading)
    note.text.name = NameOfFile(QFileInfo(shown).completeBaseName(), Utf8(shown), warnings);
  if (note.text.textAfterBlocks)
    warnings.push_back(Utf8(shown) +
                       ": text after the first code block was added to the "
                       "description");
  return note;
}

}  // namespace

NotesImage ReadNotesFolder(const QString& folder, double today) {
  const QFileInfo info(folder);
  if (!info.exists()) throw NotesError(Utf8(folder) + ": no such folder");
  if (!info.isDir()) throw NotesError(Utf8(folder) + ": not a folder");

  NotesImage image;
  std::vector<std::string>& warnings = image.warnings;
  std::vector<SourceSection> sources;
  // Links are judged against the folder as the system finds it.
  const QString root = info.canonicalFilePath();
  SourceSection top{
      QFileInfo(QDir::cleanPath(info.absoluteFilePath())).fileName(), folder, {}, {}, {}};
  for (const QFileInfo& entry : QDir(folder).entryInfoList(kEntries, QDir::Name)) {
    const Entry found = Classify(entry, entry, root, warnings);
    if (found.kind == Entry::Folder) {
      sources.push_back(ReadSectionFolder(entry, found.path, root, warnings));
    } else if (found.kind == Entry::File) {
      if (IsNoteFile(entry)) {
        top.files.append(entry.fileName());
        top.openAs.insert(entry.fileName(), found.path);
      } else {
        Skip(warnings, entry, "only .md and .txt files are read");
      }
    }
  }
  if (!top.files.isEmpty()) {
    text::SortRussian(top.files);
    sources.push_back(std::move(top));
  }
  if (sources.empty())
    throw NotesError(Utf8(folder) + ": holds no .md or .txt files and no folders");
  {
    // In the window's order of the names they will have.
    QStringList names;
    for (const SourceSection& source : sources)
      names.append(source.trueName.isEmpty() ? source.name : source.trueName);
    std::vector<SourceSection> sorted;
    sorted.reserve(sources.size());
    for (const qsizetype i : text::RussianOrder(names))
      sorted.push_back(std::move(sources[static_cast<size_t>(i)]));
    sources = std::move(sorted);
  }

  NewBaseHeader(image.hat, today);
  Encoder encoder(image.hat, warnings);
  QStringList sectionNames;
  for (const SourceSection& source : sources) {
    if (!source.trueName.isEmpty()) {
      const std::string where = Utf8(QDir(source.path).filePath(SectionFileName));
      sectionNames.append(StorableName(source.trueName, true, HeadingName(source.name), where,
                                       "section name", encoder, warnings));
    } else {
      const std::string where = Utf8(source.path);
      const QString name = NameOfFile(source.name, where, warnings);
      sectionNames.append(StorableName(name, true, name, where, "section name", encoder, warnings));
    }
  }
  UniqueNames uniqueSections(sectionNames);
  std::vector<std::u16string> list;
  for (size_t s = 0; s < sources.size(); ++s) {
    const SourceSection& source = sources[s];
    const std::string where = Utf8(source.path);
    const QString& found = sectionNames[static_cast<qsizetype>(s)];
    const QString name = uniqueSections.Claim(found);
    if (name != found)
      warnings.push_back(where + ": another section is named \"" + Utf8(Shown(found)) +
                         "\"; this one is stored as \"" + Utf8(Shown(name)) + "\"");
    list.emplace_back(text::ToU16View(name));

    std::vector<Note> notes;
    QStringList names;
    const QDir dir(source.path);
    for (const QString& file : source.files) {
      std::optional<Note> read = ReadNote(dir.filePath(file), source.openAs.value(file), warnings);
      if (!read) continue;
      Note& note = notes.emplace_back(std::move(*read));
      const QString fileName = HeadingName(QFileInfo(note.path).completeBaseName());
      note.text.name =
          StorableName(note.text.name, false, fileName, Utf8(note.path), "name", encoder, warnings);
      names.append(note.text.name);
    }
    UniqueNames uniqueNotes(names);
    int32_t position = 0;
    for (const Note& note : notes) {
      const std::string noteWhere = Utf8(note.path);
      const QString noteName = uniqueNotes.Claim(note.text.name);
      if (noteName != note.text.name)
        warnings.push_back(noteWhere + ": another subsection of \"" + Utf8(Shown(name)) +
                           "\" is named \"" + Utf8(Shown(note.text.name)) +
                           "\"; this one is stored as \"" + Utf8(Shown(noteName)) + "\"");
      SubsectionRecord& record = image.records.emplace_back();
      record.section = static_cast<int32_t>(s + 1);
      record.position = ++position;
      record.name = encoder.Scrambled(noteName, noteWhere, "name");
      record.description = encoder.Scrambled(note.text.description, noteWhere, "description");
      record.example = encoder.Scrambled(note.text.example, noteWhere, "example");
    }
  }
  // The program sizes its table as the record count plus SpareSlots.
  if (image.records.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - SpareSlots))
    throw NotesError(Utf8(folder) + ": more notes than a base can hold");
  image.hat.sectionCount = static_cast<int32_t>(list.size());
  image.hat.recordCount = static_cast<int32_t>(image.records.size());
  image.listText = MakeSectionListText(list, image.hat);
  return image;
}

void SaveNotesBase(NotesImage& image, const std::string& file) {
  BaseStore store;
  store.header = image.hat;
  store.AllocateTable();
  for (size_t i = 0; i < image.records.size(); ++i)
    store.table[i + 1] = std::move(image.records[i]);
  image.records.clear();
  SaveBase(file, image.listText, store.table, store.header, -1, -1);
  // SaveBase leaves bytes 76..79 at the list length held before it; the
  // header written again carries the length it wrote.
  WriteBaseHeader(file, store.header);
}

}  // namespace solvir::notes

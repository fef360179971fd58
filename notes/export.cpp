#include "notes/export.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/codepage.h"
#include "text/collation.h"
#include "notes/note_format.h"
#include "text/qt_text.h"
#include "notes/safe_name.h"

namespace solvir::notes {
namespace {

using namespace Qt::Literals::StringLiterals;

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Why a write to `device` failed. QFile takes a short write (a full disk, a
// file size limit) without an error of its own; the reason is then in errno,
// which callers clear before the write.
std::string WriteFailure(const QString& name, const QIODevice& device) {
  const std::string why = errno != 0 ? std::strerror(errno) : Utf8(device.errorString());
  return Utf8(name) + ": cannot write: " + why;
}

QStringView View(const PlainText& text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

// UTF-8 gathered into pieces of about a megabyte before each reaches the
// device: few system calls, and never more than one record's text held on top.
class Utf8Sink {
 public:
  Utf8Sink(QIODevice& device, const QString& name) : device_(device), name_(name) {}

  void Put(QStringView text) {
    const qsizetype old = buffer_.size();
    buffer_.resize(old + encoder_.requiredSpace(text.size()));
    char* end = encoder_.appendToBuffer(buffer_.data() + old, text);
    buffer_.truncate(end - buffer_.constData());
    FlushWhenFull();
  }

  // Text that is UTF-8 already.
  void PutUtf8(std::string_view text) {
    buffer_.append(text.data(), static_cast<qsizetype>(text.size()));
    FlushWhenFull();
  }

  // A base text (code page 1251) through `table`, with no UTF-16 between.
  void PutBaseText(const Utf8Table& table, std::string_view text) {
    const qsizetype old = buffer_.size();
    buffer_.resize(old + static_cast<qsizetype>(Utf8Table::Room * text.size()));
    const char* end = table.Write(text, buffer_.data() + old);
    buffer_.truncate(end - buffer_.constData());
    FlushWhenFull();
  }

  void PutNumber(size_t number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    buffer_.append(digits, result.ptr - digits);
  }

  void Flush() {
    if (buffer_.isEmpty()) return;
    errno = 0;
    if (device_.write(buffer_) != buffer_.size()) throw NotesError(WriteFailure(name_, device_));
    buffer_.truncate(0);
  }

 private:
  static constexpr qsizetype kPiece = qsizetype{1} << 20;

  void FlushWhenFull() {
    if (buffer_.size() >= kPiece) Flush();
  }

  QIODevice& device_;
  QString name_;
  QByteArray buffer_;
  QStringEncoder encoder_{QStringEncoder::Utf8};
};

// A section with its subsections, both in the window's order.
struct OutlineSection {
  QString name;
  std::vector<int32_t> records;
  QStringList names;  // of the records, decoded
};

// Sorts the records by name with the window's collation. Equal names keep their
// table order, so the output never depends on anything but the base.
void SortByName(const Catalog& catalog, OutlineSection& section) {
  QStringList names;
  names.reserve(static_cast<qsizetype>(section.records.size()));
  for (int32_t slot : section.records) names.append(text::ToQString(catalog.Name(slot)));
  QHash<QString, std::vector<int32_t>> slotsOf;
  for (size_t i = 0; i < section.records.size(); ++i)
    slotsOf[names[static_cast<qsizetype>(i)]].push_back(section.records[i]);
  text::SortRussian(names);
  QHash<QString, size_t> taken;
  for (size_t i = 0; i < section.records.size(); ++i) {
    const QString& name = names[static_cast<qsizetype>(i)];
    section.records[i] = slotsOf[name][taken[name]++];
  }
  section.names = std::move(names);
}

// Records whose section is not in the list are left out, as the window
// leaves them out.
std::vector<OutlineSection> MakeOutline(const Catalog& catalog) {
  const std::vector<PlainText>& sections = catalog.Sections();
  std::vector<OutlineSection> outline(sections.size());
  for (size_t i = 0; i < sections.size(); ++i) outline[i].name = text::ToQString(sections[i]);
  for (int32_t slot = 1; slot <= catalog.RecordCount(); ++slot) {
    const int32_t section = catalog.Record(slot).section;
    if (section >= 1 && static_cast<size_t>(section) <= sections.size())
      outline[static_cast<size_t>(section - 1)].records.push_back(slot);
  }
  for (OutlineSection& section : outline) SortByName(catalog, section);
  QStringList names;
  names.reserve(static_cast<qsizetype>(outline.size()));
  for (const OutlineSection& section : outline) names.append(section.name);
  std::vector<OutlineSection> sorted;
  sorted.reserve(outline.size());
  for (const qsizetype i : text::RussianOrder(names))
    sorted.push_back(std::move(outline[static_cast<size_t>(i)]));
  return sorted;
}

// HTML text: escaped, and control characters (which a browser drops or shows
// as nothing) as their visible Unicode pictures. Tabs and line breaks stay.
QString HtmlText(QString text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
      c = QChar(0x2400 + u);
    else if (u == 0x7F)
      c = QChar(0x2421);
  }
  return text.toHtmlEscaped();
}

// The same for each character of a base text, as a table: HtmlText's
// spelling of every character, so the two never differ.
std::string HtmlSpelling(char16_t c) {
  return HtmlText(QString(QChar(c))).toStdString();
}

const Utf8Table& HtmlTable() {
  static const Utf8Table table(HtmlSpelling);
  return table;
}

// Everything the page needs is in it: it reads the same from a USB stick, a
// phone or paper.
constexpr std::string_view kHtmlHead =
    R"(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>База Сольвир</title>
<style>
:root { color-scheme: light dark; }
body { font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; line-height: 1.45;
       max-width: 50rem; margin: 0 auto; padding: 1rem; overflow-wrap: break-word; }
h1 { font-size: 1.6rem; margin: 0.5rem 0; }
h2 { font-size: 1.35rem; margin: 2.2rem 0 0.6rem; padding-bottom: 0.2rem;
     border-bottom: 1px solid rgba(128, 128, 128, 0.4); }
h3 { font-size: 1.1rem; margin: 1.4rem 0 0.4rem; }
nav ol { padding-left: 1.4rem; margin: 0.2rem 0; }
nav li { margin: 0.15rem 0; }
a { color: inherit; }
.count { opacity: 0.7; }
.description { white-space: pre-wrap; tab-size: 4; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; tab-size: 4; margin: 0.5rem 0;
      padding: 0.6rem 0.8rem; border: 1px solid rgba(128, 128, 128, 0.4); border-radius: 4px;
      background: rgba(128, 128, 128, 0.08); font-family: ui-monospace, "DejaVu Sans Mono",
      Consolas, monospace; font-size: 0.9rem; }
.up { font-size: 0.85rem; }
@media (max-width: 600px) {
  body { padding: 0.6rem; }
  nav ol { padding-left: 1rem; }
  pre { font-size: 0.85rem; padding: 0.5rem; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 11pt; }
  a { text-decoration: none; }
  .up { display: none; }
  nav { break-after: page; }
  h2, h3 { break-after: avoid; }
  pre { break-inside: avoid; background: none; }
}
</style>
</head>
<body>
<h1>База Сольвир</h1>
)";

}  // namespace

void WriteMarkdown(const Catalog& catalog, QIODevice& out, const QString& name) {
  Utf8Sink sink(out, name);
  QString piece;
  bool first = true;
  auto separate = [&] {
    if (!first) piece += u'\n';
    first = false;
  };
  for (const OutlineSection& section : MakeOutline(catalog)) {
    piece.clear();
    separate();
    piece += u"# ";
    piece += HeadingFor(section.name);
    piece += u'\n';
    sink.Put(piece);
    for (size_t i = 0; i < section.records.size(); ++i) {
      const int32_t slot = section.records[i];
      piece.clear();
      separate();
      AppendNote(piece, 2, section.names[static_cast<qsizetype>(i)],
                 View(catalog.Description(slot)), View(catalog.Example(slot)));
      sink.Put(piece);
    }
  }
  sink.Flush();
}

// Written in UTF-8 throughout: the texts go from the base's bytes to the page
// through HtmlTable, with no QString on the way.
void WriteHtml(const Catalog& catalog, QIODevice& out, const QString& name) {
  const std::vector<OutlineSection> outline = MakeOutline(catalog);
  size_t subsections = 0;
  for (const OutlineSection& section : outline) subsections += section.records.size();
  const Utf8Table& html = HtmlTable();
  auto putName = [&](Utf8Sink& sink, int32_t slot) {
    sink.PutBaseText(html, catalog.Unscramble(catalog.Record(slot).name));
  };

  Utf8Sink sink(out, name);
  sink.PutUtf8(kHtmlHead);
  sink.PutUtf8("<p class=\"count\">Разделов: ");
  sink.PutNumber(outline.size());
  sink.PutUtf8(". Подразделов: ");
  sink.PutNumber(subsections);
  sink.PutUtf8(".</p>\n");
  // Ids are numbers of places in the order shown: unique, and safe in any
  // URL whatever the names hold.
  sink.PutUtf8("<nav id=\"contents\">\n<h2>Содержание</h2>\n<ol>\n");
  for (size_t s = 0; s < outline.size(); ++s) {
    const OutlineSection& section = outline[s];
    sink.PutUtf8("<li><a href=\"#s");
    sink.PutNumber(s + 1);
    sink.PutUtf8("\">");
    sink.Put(HtmlText(section.name));
    sink.PutUtf8("</a>");
    if (!section.records.empty()) {
      sink.PutUtf8("\n<ol>\n");
      for (size_t i = 0; i < section.records.size(); ++i) {
        sink.PutUtf8("<li><a href=\"#s");
        sink.PutNumber(s + 1);
        sink.PutUtf8("-");
        sink.PutNumber(i + 1);
        sink.PutUtf8("\">");
        putName(sink, section.records[i]);
        sink.PutUtf8("</a></li>\n");
      }
      sink.PutUtf8("</ol>\n");
    }
    sink.PutUtf8("</li>\n");
  }
  sink.PutUtf8("</ol>\n</nav>\n<main>\n");

  for (size_t s = 0; s < outline.size(); ++s) {
    const OutlineSection& section = outline[s];
    sink.PutUtf8("<section id=\"s");
    sink.PutNumber(s + 1);
    sink.PutUtf8("\">\n<h2>");
    sink.Put(HtmlText(section.name));
    sink.PutUtf8("</h2>\n");
    for (size_t i = 0; i < section.records.size(); ++i) {
      const int32_t slot = section.records[i];
      const SubsectionRecord& record = catalog.Record(slot);
      sink.PutUtf8("<article id=\"s");
      sink.PutNumber(s + 1);
      sink.PutUtf8("-");
      sink.PutNumber(i + 1);
      sink.PutUtf8("\">\n<h3>");
      putName(sink, slot);
      sink.PutUtf8("</h3>\n");
      if (!record.description.empty()) {
        sink.PutUtf8("<div class=\"description\">");
        sink.PutBaseText(html, catalog.Unscramble(record.description));
        sink.PutUtf8("</div>\n");
      }
      if (!record.example.empty()) {
        // The parser drops one line break right after <pre>: this one, so that
        // an example that starts with an empty line keeps it.
        sink.PutUtf8("<pre>\n");
        sink.PutBaseText(html, catalog.Unscramble(record.example));
        sink.PutUtf8("</pre>\n");
      }
      sink.PutUtf8("</article>\n");
    }
    sink.PutUtf8("<p class=\"up\"><a href=\"#contents\">↑ Содержание</a></p>\n</section>\n");
  }
  sink.PutUtf8("</main>\n</body>\n</html>\n");
  sink.Flush();
}

void ExportFile(const Catalog& catalog, Format format, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw NotesError(Utf8(path) + ": cannot write: " + Utf8(file.errorString()));
  if (format == Format::Markdown)
    WriteMarkdown(catalog, file, path);
  else
    WriteHtml(catalog, file, path);
  errno = 0;
  if (!file.flush() || !file.commit()) throw NotesError(WriteFailure(path, file));
}

void ExportMarkdownFolder(const Catalog& catalog, const QString& folder) {
  const QFileInfo info(folder);
  const bool created = !info.exists() && !info.isSymLink();
  if (!created) {
    if (!info.isDir())
      throw NotesError(Utf8(folder) +
                       ": exists and is not a folder; export never overwrites a file");
    if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                              QDir::System))
      throw NotesError(Utf8(folder) +
                       ": the folder is not empty; export writes only into a new "
                       "or empty folder");
  } else if (!QDir().mkdir(folder)) {
    throw NotesError(Utf8(folder) + ": cannot create the folder");
  }

  QStringList made;  // section folders, removed again on a failure
  try {
    const QDir root(folder);
    FolderNames folderNames;
    for (const OutlineSection& section : MakeOutline(catalog)) {
      const QString folderName = folderNames.Claim(section.name);
      const QString sectionPath = root.filePath(folderName);
      if (!root.mkdir(folderName))
        throw NotesError(Utf8(sectionPath) + ": cannot create the folder");
      made.append(sectionPath);
      const QDir sectionDir(sectionPath);
      if (folderName != section.name) {
        // The folder's name is not the section's: the section's own file
        // keeps the name for the import.
        const QString path = sectionDir.filePath(SectionFileName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
          throw NotesError(Utf8(path) + ": cannot create: " + Utf8(file.errorString()));
        Utf8Sink sink(file, path);
        sink.Put(u"# "_s + HeadingFor(section.name) + u'\n');
        sink.Flush();
        errno = 0;
        if (!file.flush()) throw NotesError(WriteFailure(path, file));
        file.close();
      }
      FolderNames fileNames(QStringLiteral(".md"));
      QString piece;
      for (size_t i = 0; i < section.records.size(); ++i) {
        const int32_t slot = section.records[i];
        const QString& name = section.names[static_cast<qsizetype>(i)];
        const QString path = sectionDir.filePath(fileNames.Claim(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
          throw NotesError(Utf8(path) + ": cannot create: " + Utf8(file.errorString()));
        piece.clear();
        AppendNote(piece, 1, name, View(catalog.Description(slot)), View(catalog.Example(slot)));
        Utf8Sink sink(file, path);
        sink.Put(piece);
        sink.Flush();
        errno = 0;
        if (!file.flush()) throw NotesError(WriteFailure(path, file));
        file.close();
      }
    }
  } catch (...) {
    if (created)
      QDir(folder).removeRecursively();
    else
      for (const QString& path : made) QDir(path).removeRecursively();
    throw;
  }
}

}  // namespace solvir::notes

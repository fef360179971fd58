// A base written out for reading elsewhere: one Markdown file, a folder of
// Markdown files (one per subsection, which ImportNotesFolder reads back), or
// one self-contained HTML page. Sections and subsections come in the window's
// Russian order, texts exactly as stored. The output is written one record at
// a time, so it never has to fit in memory.
#pragma once

#include <QIODevice>
#include <QLatin1StringView>
#include <QString>

#include <stdexcept>

#include "catalog/catalog.h"

namespace solvir::notes {

// A failure to read or write a file; the message (UTF-8) names the file.
class NotesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { Markdown, Html };

// Writes the whole catalog to `path` as one file. The file is written beside
// and renamed into place once complete (QSaveFile): an existing file is
// replaced, never left half written. A caller that must not replace one
// reserves the name first.
void ExportFile(const Catalog& catalog, Format format, const QString& path);

// The file in a section's folder that holds the section's name, as a
// heading, when the folder's name could not be the same (a name no file
// system takes, or one given twice). Hidden: it is no subsection, and no
// subsection's file can have its name, since those never start with a dot.
inline constexpr QLatin1StringView SectionFileName(".section.md");

// One folder per section and one Markdown file per subsection, in `folder`,
// which is created when missing and must be empty when it exists. When
// anything fails, what was written is removed again.
void ExportMarkdownFolder(const Catalog& catalog, const QString& folder);

// The same as ExportFile to any device open for writing; `name` is for messages.
void WriteMarkdown(const Catalog& catalog, QIODevice& out, const QString& name);
void WriteHtml(const Catalog& catalog, QIODevice& out, const QString& name);

}  // namespace solvir::notes

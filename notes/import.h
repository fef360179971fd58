// A new base from a folder of notes: every sub-folder a section, every .md or
// .txt file in it a subsection (files right in the folder go to a section
// named after the folder), read as note_format.h describes. Sections and files
// are taken in the window's Russian order, so the same folder always gives the
// same base.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "store/base.h"

namespace solvir::notes {

// A base ready for SaveNotesBase: texts in code page 1251, scrambled under
// the header's key.
struct NotesImage {
  BaseHeader hat{};
  BaseText listText;
  std::vector<SubsectionRecord> records;  // in table order
  // What was changed or left out on the way, one line each (UTF-8): names
  // numbered or flattened, characters code page 1251 cannot hold, files and
  // folders not read.
  std::vector<std::string> warnings;
};

// The most read of one note file: anything bigger is no note (a log, a disk
// image, a mistake) and is skipped with a warning rather than held in memory.
inline constexpr qsizetype MaxNoteBytes = qsizetype{16} << 20;

// Reads `folder`; throws NotesError when it is no folder, holds no notes and
// no sub-folders, or a file cannot be read. The header is a new base's, dated
// `today`.
NotesImage ReadNotesFolder(const QString& folder, double today);

// Writes the image as the base `file` with the store's routines (replacing a
// file of that name: the caller reserves the name first).
void SaveNotesBase(NotesImage& image, const std::string& file);

}  // namespace solvir::notes

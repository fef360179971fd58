// One subsection as Markdown, written so that reading it back gives the very
// same name and texts: a heading with the name, a blank line, the description,
// a blank line, the example in a fenced code block.
//
//   # Name
//
//   Description, exactly as stored.
//
//   ```
//   Example, exactly as stored.
//   ```
//
// The reader also takes notes written by hand or by other programs: CR LF
// files, no heading, several code blocks, text after them.
#pragma once

#include <QString>
#include <QStringView>

namespace solvir::notes {

// A name as a heading holds it: each run of line breaks one space, and the
// characters the window trims from names trimmed.
QString HeadingName(QStringView name);

// Backticks enough to fence `example`: one more than its longest run of
// backticks, at least three, so that no line of the example closes the block.
QString FenceFor(QStringView example);

// Appends one note with a heading of `level` '#'. Description lines that would
// open a code block get one more backslash in front of their backticks or
// tildes, which ParseNote takes off again; Markdown shows them as typed.
void AppendNote(QString& out, int level, QStringView name, QStringView description,
                QStringView example);

struct ParsedNote {
  bool hasHeading = false;       // false: the caller names the note after its file
  QString name;                  // the first '#' or '##' heading before any code block
  QString description;           // the text before the first code block, heading left out
  QString example;               // the code blocks, a blank line between two of them
  bool textAfterBlocks = false;  // text outside the code blocks behind the first
                                 // one, added to the description
};

ParsedNote ParseNote(QStringView text);

}  // namespace solvir::notes

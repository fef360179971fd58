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

// A name on one line: each run of line breaks one space, and the characters
// the window trims from names trimmed. For names that come from file and
// folder names.
QString HeadingName(QStringView name);

// A name as a heading holds it, so that the heading reads back as exactly that
// name: control characters (line breaks, tabs), white space at either end and
// a '&' before '#' are written as numeric character references ("&#10;"),
// which Markdown shows as the characters themselves. Every other name is
// written as it is.
QString HeadingFor(QStringView name);

// The name a heading's text holds: white space at either end trimmed, then
// numeric character references ("&#38;", "&#x26;") read as their characters.
// Anything else, named references included, stays as written.
QString NameFromHeading(QStringView text);

// Backticks enough to fence `example`: one more than its longest run of
// backticks, at least three, so that no line of the example closes the block.
QString FenceFor(QStringView example);

// Appends one note with a heading of `level` '#' that holds `name` as
// HeadingFor writes it. Description lines that would
// open a code block get one more backslash in front of their backticks or
// tildes, which ParseNote takes off again; Markdown shows them as typed.
void AppendNote(QString& out, int level, QStringView name, QStringView description,
                QStringView example);

struct ParsedNote {
  bool hasHeading = false;       // false: the caller names the note after its file
  QString name;                  // of the first '#' or '##' heading before any code block,
                                 // as NameFromHeading reads it
  QString description;           // the text before the first code block, heading left out
  QString example;               // the code blocks, a blank line between two of them
  bool textAfterBlocks = false;  // text outside the code blocks behind the first
                                 // one, added to the description
};

ParsedNote ParseNote(QStringView text);

}  // namespace solvir::notes

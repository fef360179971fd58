#include "notes/note_format.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

#include "catalog/catalog.h"
#include "text/qt_text.h"

namespace solvir::notes {
namespace {

// CommonMark allows up to three spaces before a fence or a heading; four make
// an indented code line.
constexpr qsizetype kMaxIndent = 3;

qsizetype Indent(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && i <= kMaxIndent && line[i] == u' ') ++i;
  return i;
}

// Length of the fence that `rest` starts with (three or more backticks or
// tildes), 0 when it starts with none. A backtick fence may not be followed by
// another backtick: "```a`" is inline code, not a fence.
qsizetype FenceRun(QStringView rest, QChar& fenceChar) {
  if (rest.isEmpty() || (rest[0] != u'`' && rest[0] != u'~')) return 0;
  const QChar c = rest[0];
  qsizetype n = 0;
  while (n < rest.size() && rest[n] == c) ++n;
  if (n < 3 || (c == u'`' && rest.sliced(n).contains(u'`'))) return 0;
  fenceChar = c;
  return n;
}

bool OpensBlock(QStringView line, QChar& fenceChar, qsizetype& length) {
  const qsizetype indent = Indent(line);
  if (indent > kMaxIndent) return false;
  length = FenceRun(line.sliced(indent), fenceChar);
  return length > 0;
}

bool ClosesBlock(QStringView line, QChar fenceChar, qsizetype length) {
  const qsizetype indent = Indent(line);
  if (indent > kMaxIndent) return false;
  qsizetype i = indent;
  while (i < line.size() && line[i] == fenceChar) ++i;
  if (i - indent < length) return false;
  for (; i < line.size(); ++i)
    if (line[i] != u' ' && line[i] != u'\t' && line[i] != u'\r') return false;
  return true;
}

// A description line that is a fence behind `backslashes` backslashes, which
// sit at `at`. With none it would open a code block; the writer adds one and
// the reader takes one off, so every such line comes back as it was.
bool FenceLike(QStringView line, qsizetype& at, qsizetype& backslashes) {
  at = Indent(line);
  if (at > kMaxIndent) return false;
  qsizetype i = at;
  while (i < line.size() && line[i] == u'\\') ++i;
  backslashes = i - at;
  QChar fenceChar;
  return FenceRun(line.sliced(i), fenceChar) > 0;
}

// Calls `each` with every line of `text` (split at LF, which is not part of
// the line) and whether a LF follows it.
template <class Each>
void ForEachLine(QStringView text, Each each) {
  for (qsizetype pos = 0;;) {
    const qsizetype nl = text.indexOf(u'\n', pos);
    each(text.sliced(pos, (nl < 0 ? text.size() : nl) - pos), nl >= 0);
    if (nl < 0) return;
    pos = nl + 1;
  }
}

QString Unescaped(QStringView text) {
  QString out;
  out.reserve(text.size());
  ForEachLine(text, [&](QStringView line, bool broken) {
    qsizetype at = 0;
    qsizetype backslashes = 0;
    if (FenceLike(line, at, backslashes) && backslashes > 0) {
      out += line.first(at);
      out += line.sliced(at + 1);
    } else {
      out += line;
    }
    if (broken) out += u'\n';
  });
  return out;
}

QString Trimmed(QStringView text) {
  return text::ToQString(Catalog::TrimName(text::ToU16View(text)));
}

// "# Name" or "## Name"; a deeper heading is part of the text.
bool HeadingText(QStringView line, QString& name) {
  const qsizetype indent = Indent(line);
  if (indent > kMaxIndent) return false;
  qsizetype i = indent;
  while (i < line.size() && line[i] == u'#') ++i;
  const qsizetype level = i - indent;
  if (level < 1 || level > 2) return false;
  if (i < line.size() && line[i] != u' ' && line[i] != u'\t' && line[i] != u'\r') return false;
  name = NameFromHeading(line.sliced(i));
  return true;
}

// Characters a heading cannot show as they are: a line break would end it,
// and the others are invisible or vanish on the way through an editor.
bool NeedsReference(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void AppendReference(QString& out, char32_t c) {
  out += u"&#";
  out += QString::number(static_cast<uint>(c));
  out += u';';
}

// The character of the numeric reference at the start of `text` ("&#38;" or
// "&#x26;"), and its length; length 0 when there is none. The zero character
// is taken too: a base's names can hold it, and it has to come back.
char32_t ReadReference(QStringView text, qsizetype& length) {
  length = 0;
  if (text.size() < 4 || text[0] != u'&' || text[1] != u'#') return 0;
  const bool hex = text[2] == u'x' || text[2] == u'X';
  const qsizetype first = hex ? 3 : 2;
  const qsizetype maxDigits = hex ? 6 : 7;  // as CommonMark allows
  qsizetype end = first;
  auto digit = [hex](char16_t c) {
    return (c >= u'0' && c <= u'9') ||
           (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
  };
  while (end < text.size() && end - first < maxDigits && digit(text[end].unicode())) ++end;
  if (end == first || end >= text.size() || text[end] != u';') return 0;
  bool ok = false;
  const uint code = text.sliced(first, end - first).toUInt(&ok, hex ? 16 : 10);
  if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  length = end + 1;
  return code;
}

// The text without blank lines in front and without white space behind.
QStringView WithoutBlankEnds(QStringView text) {
  qsizetype begin = 0;
  while (begin < text.size() && text[begin].isSpace()) ++begin;
  while (begin > 0 && text[begin - 1] != u'\n') --begin;
  qsizetype end = text.size();
  while (end > begin && text[end - 1].isSpace()) --end;
  return text.sliced(begin, end - begin);
}

}  // namespace

QString HeadingName(QStringView name) {
  QString flat;
  flat.reserve(name.size());
  for (const QChar c : name) {
    const bool lineBreak = c == u'\r' || c == u'\n';
    if (!lineBreak)
      flat += c;
    else if (!flat.endsWith(u' '))
      flat += u' ';
  }
  return Trimmed(flat);
}

QString HeadingFor(QStringView name) {
  // The white space the reader trims, kept by writing it as references.
  qsizetype begin = 0;
  while (begin < name.size() && name[begin].unicode() <= 32) ++begin;
  qsizetype end = name.size();
  while (end > begin && name[end - 1].unicode() <= 32) --end;
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool atEnd = i < begin || i >= end;
    const bool startsReference = c == u'&' && i + 1 < name.size() && name[i + 1] == u'#';
    if (NeedsReference(c) || atEnd || startsReference)
      AppendReference(out, c);
    else
      out += name[i];
  }
  return out;
}

QString NameFromHeading(QStringView text) {
  const QString trimmed = Trimmed(text);
  QString name;
  name.reserve(trimmed.size());
  for (qsizetype i = 0; i < trimmed.size();) {
    qsizetype length = 0;
    const char32_t c = ReadReference(QStringView(trimmed).sliced(i), length);
    if (length > 0) {
      name += QString::fromUcs4(&c, 1);
      i += length;
    } else {
      name += trimmed[i++];
    }
  }
  return name;
}

QString FenceFor(QStringView example) {
  qsizetype longest = 0;
  qsizetype run = 0;
  for (const QChar c : example) {
    run = c == u'`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return QString(std::max<qsizetype>(3, longest + 1), u'`');
}

void AppendNote(QString& out, int level, QStringView name, QStringView description,
                QStringView example) {
  out += QString(level, u'#');
  out += u' ';
  out += HeadingFor(name);
  out += u"\n\n";
  // A description is followed by a blank line always, also when it ends in a
  // line break of its own: the reader takes exactly two off.
  if (!description.isEmpty()) {
    ForEachLine(description, [&](QStringView line, bool broken) {
      qsizetype at = 0;
      qsizetype backslashes = 0;
      if (FenceLike(line, at, backslashes)) {
        out += line.first(at);
        out += u'\\';
        out += line.sliced(at);
      } else {
        out += line;
      }
      if (broken) out += u'\n';
    });
    out += u"\n\n";
  }
  // No line inside for an empty example: an empty line would read back as one
  // line break.
  const QString fence = FenceFor(example);
  out += fence;
  out += u'\n';
  if (!example.isEmpty()) {
    out += example;
    out += u'\n';
  }
  out += fence;
  out += u'\n';
}

ParsedNote ParseNote(QStringView text) {
  ParsedNote note;
  if (text.startsWith(u'\uFEFF')) text = text.sliced(1);
  // The first line decides how lines end: files written on Windows end every
  // line with CR LF, and the blank lines around texts are then CR LF too.
  const qsizetype firstBreak = text.indexOf(u'\n');
  const QStringView eol =
      firstBreak > 0 && text[firstBreak - 1] == u'\r' ? QStringView(u"\r\n") : QStringView(u"\n");
  auto chopBreak = [&](QStringView s) {
    if (s.endsWith(eol)) return s.chopped(eol.size());
    return s.endsWith(u'\n') ? s.chopped(1) : s;
  };

  qsizetype descriptionEnd = -1;  // where the first code block opens
  qsizetype headingBegin = -1;
  qsizetype headingNext = -1;
  bool inBlock = false;
  QChar fenceChar;
  qsizetype fenceLength = 0;
  qsizetype blockBegin = 0;
  QStringList blocks;
  QString after;
  for (qsizetype pos = 0; pos < text.size();) {
    const qsizetype nl = text.indexOf(u'\n', pos);
    const qsizetype next = nl < 0 ? text.size() : nl + 1;
    const QStringView line = text.sliced(pos, (nl < 0 ? text.size() : nl) - pos);
    if (inBlock) {
      if (ClosesBlock(line, fenceChar, fenceLength)) {
        blocks.append(chopBreak(text.sliced(blockBegin, pos - blockBegin)).toString());
        inBlock = false;
      }
    } else if (OpensBlock(line, fenceChar, fenceLength)) {
      if (descriptionEnd < 0) descriptionEnd = pos;
      inBlock = true;
      blockBegin = next;
    } else if (descriptionEnd >= 0) {
      after += text.sliced(pos, next - pos);
    } else if (headingBegin < 0 && HeadingText(line, note.name)) {
      note.hasHeading = true;
      headingBegin = pos;
      headingNext = next;
    }
    pos = next;
  }
  // An unclosed block runs to the end, as Markdown has it.
  if (inBlock) blocks.append(chopBreak(text.sliced(blockBegin)).toString());
  if (descriptionEnd < 0) descriptionEnd = text.size();

  QStringView before = text.first(descriptionEnd);
  QStringView rest;
  if (note.hasHeading) {
    before = text.first(headingBegin);
    if (before.trimmed().isEmpty()) before = {};
    rest = text.sliced(headingNext, descriptionEnd - headingNext);
    // The blank line under the heading.
    if (rest.startsWith(eol))
      rest = rest.sliced(eol.size());
    else if (rest.startsWith(u'\n'))
      rest = rest.sliced(1);
  }
  QString description = before.toString() + rest.toString();
  // The line break that ends the last line, then the blank line before the
  // code block.
  description = chopBreak(chopBreak(description)).toString();
  if (const QStringView extra = WithoutBlankEnds(after); !extra.isEmpty()) {
    note.textAfterBlocks = true;
    if (!description.isEmpty()) description += eol.toString() + eol.toString();
    description += extra;
  }
  note.description = Unescaped(description);
  note.example = blocks.join(eol.toString() + eol.toString());
  return note;
}

}  // namespace solvir::notes

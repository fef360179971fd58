// The skin: a Qt style sheet looked for in the current directory at start,
// read with care (it may be anything under that name) and stripped of what
// could do more than change the look.
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

// A skin bigger than this is not a style sheet; it is left alone.
constexpr qint64 kMaxSkinBytes = 1 << 20;

// The skin as a regular file of at most kMaxSkinBytes, or nothing. A FIFO or
// a device under the skin's name would block the start or never end, so the
// file is opened without waiting and its type checked before any read.
QByteArray ReadSkinFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSkinBytes) {
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes.truncate(got);
  }
  ::close(fd);
  return bytes;
}

// The skin changes only the look. A `qproperty-*` declaration sets any
// property of a control (enabled, text), and a `url(...)` makes Qt open a file
// of the skin's choosing whenever it paints (a FIFO there hangs the window),
// so every declaration or selector holding either is left out. Qt reads a
// backslash in a name as nothing, so the test ignores backslashes, blanks and
// comment marks: a part that could spell one of these is dropped. Every
// character of the sheet lies in one part, strings and comments included, so
// none is left untested. The rest of the sheet stays as written.
QString SkinWithoutHazards(const QString& sheet) {
  const auto hazardous = [](QStringView part) {
    QString plain;
    plain.reserve(part.size());
    for (const QChar c : part)
      if (c != u'\\' && c != u'/' && c != u'*' && !c.isSpace()) plain += c.toLower();
    return plain.contains(u"qproperty") || plain.contains(u"url(");
  };
  QString out;
  out.reserve(sheet.size());
  qsizetype start = 0;  // where the current declaration (or selector) began
  QChar quote;
  for (qsizetype i = 0; i < sheet.size(); ++i) {
    const QChar c = sheet[i];
    if (!quote.isNull()) {
      if (c == u'\\')
        ++i;
      else if (c == quote)
        quote = QChar();
      continue;
    }
    if (c == u'/' && i + 1 < sheet.size() && sheet[i + 1] == u'*') {
      const qsizetype end = sheet.indexOf(u"*/", i + 2);
      i = end < 0 ? sheet.size() : end + 1;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      continue;
    }
    if (c != u'{' && c != u'}' && c != u';') continue;
    const QStringView part = QStringView(sheet).mid(start, i - start);
    if (!hazardous(part)) out += part;
    out += c;
    start = i + 1;
  }
  const QStringView rest = QStringView(sheet).mid(std::min(start, sheet.size()));
  if (!hazardous(rest)) out += rest;
  return out;
}

}  // namespace

void MainWindow::ApplySkin() {
  const QByteArray skin = ReadSkinFile(QDir::current().filePath(kSkinFile));
  if (skin.isEmpty()) return;
  setStyleSheet(SkinWithoutHazards(QString::fromUtf8(skin)));
}

}  // namespace solvir::ui

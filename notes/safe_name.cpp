#include "notes/safe_name.h"

#include <algorithm>
#include <array>

namespace solvir::notes {
namespace {

// Bytes of one character (or surrogate pair) in UTF-8.
qsizetype Utf8Bytes(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

bool Forbidden(char16_t c) {
  static constexpr std::u16string_view kReserved = u"/\\:*?\"<>|";
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || kReserved.find(c) != std::u16string_view::npos;
}

// At most `limit` UTF-8 bytes, never cutting a surrogate pair in two.
QString TruncatedTo(const QString& text, qsizetype limit) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
    const qsizetype size = pair ? 4 : Utf8Bytes(text[i].unicode());
    if (bytes + size > limit) return text.left(i);
    bytes += size;
    if (pair) ++i;
  }
  return text;
}

void ChopTrailingDotsAndSpaces(QString& text) {
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1] == u'.' || text[end - 1] == u' ')) --end;
  text.truncate(end);
}

// Windows opens a device for these whatever the case and whatever follows a
// dot: "nul.tar.md" is the device NUL.
bool IsDeviceName(QStringView stem) {
  static const std::array<QString, 6> kWords = {
      QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
  for (const QString& word : kWords)
    if (stem.compare(word, Qt::CaseInsensitive) == 0) return true;
  if (stem.size() != 4) return false;
  const QStringView port = stem.first(3);
  if (port.compare(u"COM", Qt::CaseInsensitive) != 0 &&
      port.compare(u"LPT", Qt::CaseInsensitive) != 0)
    return false;
  const char16_t digit = stem[3].unicode();
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
         digit == u'\u00B3';
}

}  // namespace

QString SafeFileName(const QString& name) {
  QString safe;
  safe.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      safe += c;
      safe += name[++i];
    } else if (c.isSurrogate() || Forbidden(c.unicode())) {
      // A lone surrogate has no UTF-8 form at all.
      safe += u'_';
    } else {
      safe += c;
    }
  }
  qsizetype lead = 0;
  while (lead < safe.size() && safe[lead] == u' ') ++lead;
  safe.remove(0, lead);
  if (safe.startsWith(u'.')) safe[0] = u'_';
  // One byte short of the limit: a device name below gains a '_'.
  safe = TruncatedTo(safe, MaxNameBytes - 1);
  ChopTrailingDotsAndSpaces(safe);
  if (safe.isEmpty()) return QStringLiteral("_");
  qsizetype stemEnd = safe.indexOf(u'.');
  if (stemEnd < 0) stemEnd = safe.size();
  qsizetype wordEnd = stemEnd;
  while (wordEnd > 0 && safe[wordEnd - 1] == u' ') --wordEnd;
  if (IsDeviceName(QStringView(safe).first(wordEnd))) safe.insert(wordEnd, u'_');
  return safe;
}

QString FolderNames::Claim(const QString& name) {
  const QString base = SafeFileName(name);
  auto key = [this](const QString& stem) {
    return (stem + extension_).normalized(QString::NormalizationForm_C).toCaseFolded();
  };
  QString stem = base;
  QString taken = key(stem);
  if (taken_.contains(taken)) {
    // The numbers go on where the last copy of this name stopped.
    int& next = next_[taken];
    next = std::max(next, 2);
    do {
      const QString suffix = QStringLiteral(" (%1)").arg(next++);
      stem = TruncatedTo(base, MaxNameBytes - suffix.toUtf8().size()) + suffix;
    } while (taken_.contains(key(stem)));
    taken = key(stem);
  }
  taken_.insert(taken);
  return stem + extension_;
}

}  // namespace solvir::notes

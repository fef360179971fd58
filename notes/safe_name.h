// File and folder names made from section and subsection names. An exported
// folder has to open on whatever system the user copies it to, so the names
// keep to what every common file system accepts, not only Linux.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace solvir::notes {

// Longest name SafeFileName returns, in UTF-8 bytes: ext4 and most others take
// 255 bytes, NTFS 255 UTF-16 units; the rest is room for " (N)" and ".md".
inline constexpr qsizetype MaxNameBytes = 200;

// `name` as a file or folder name without its extension: no / \ : * ? " < > |,
// no control characters, no leading space or dot (a dot would hide it), no
// trailing space or dot, not a device name Windows reserves (CON, NUL, COM1,
// LPT1, ... in any case, also before an extension), at most MaxNameBytes, never
// empty. Applied to its own result it changes nothing, so a name that went out
// through a file name comes back the same.
QString SafeFileName(const QString& name);

// Hands out the names of one folder: safe, and distinct when compared as the
// case-insensitive file systems compare them. A name already given gets the
// first free " (2)", " (3)", ... behind it.
class FolderNames {
 public:
  // `extension` with its dot (".md"), or empty for folders.
  explicit FolderNames(QString extension = {}) : extension_(std::move(extension)) {}

  // The file name for `name`, extension included.
  QString Claim(const QString& name);

 private:
  QString extension_;
  QSet<QString> taken_;       // case-folded
  QHash<QString, int> next_;  // by case-folded name: the number its next copy tries first
};

}  // namespace solvir::notes

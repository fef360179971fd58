// The base to a readable file: one HTML page or one Markdown file, chosen
// where the user saves it.
#include <QApplication>
#include <QFileInfo>

#include "catalog/catalog.h"
#include "notes/export.h"
#include "ui/main_window.h"

namespace solvir::ui {
namespace {

const QString kHtmlFilter = QStringLiteral("Страница HTML (*.html)");
const QString kMarkdownFilter = QStringLiteral("Markdown (*.md)");

// The file a write to `path` reaches: symbolic links followed, as QSaveFile
// follows them. A path that does not exist yet is resolved through its folder.
QString Reached(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  if (info.isSymLink()) return Reached(info.symLinkTarget());
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// True when writing `path` would replace the open base, its lock, its
// backups folder or anything in it: a page written there would take the
// user's notes with it.
bool BelongsToBase(const QString& path, const QString& base) {
  const QString reached = Reached(path);
  for (const QString& file : {base, Reached(base)}) {
    const QString backups = file + QStringLiteral(".backups");
    for (const QString& own : {file, file + QStringLiteral(".lock"), backups}) {
      if (reached == own || reached == Reached(own)) return true;
    }
    for (const QString& folder : {backups, Reached(backups)})
      if (reached.startsWith(folder + u'/')) return true;
  }
  return false;
}

}  // namespace

void MainWindow::OnExport() {
  QString filter;
  QString path =
      dialogs_.AskSaveFileName(QStringLiteral("Экспорт базы"),
                               kHtmlFilter + QStringLiteral(";;") + kMarkdownFilter, &filter);
  if (path.isEmpty()) return;
  // A name typed without an extension gets the chosen filter's, and the
  // chosen form with it.
  if (QFileInfo(path).suffix().isEmpty())
    path += filter == kMarkdownFilter ? QStringLiteral(".md") : QStringLiteral(".html");
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool markdown = suffix == QLatin1String("md") || suffix == QLatin1String("markdown");

  if (BelongsToBase(
          path, QFileInfo(QString::fromStdString(catalog_->File().Path())).absoluteFilePath())) {
    dialogs_.ShowError(QStringLiteral("Нельзя выгрузить базу в %1: это сама база, её блокировка "
                                      "или папка её резервных копий.\nВыберите другой файл.")
                           .arg(path));
    return;
  }
  // The dialog does not ask about replacing a file: the question is about the
  // file that is really written, once its extension is known.
  const QFileInfo existing(path);
  if (existing.exists() && !existing.isDir() &&
      dialogs_.MessageDlg(QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(path),
                          MsgDlgType::Warning) != mrYes)
    return;

  // A base of a hundred thousand records takes a second or two.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    notes::ExportFile(*catalog_, markdown ? notes::Format::Markdown : notes::Format::Html, path);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    throw CatalogError(
        QStringLiteral("Не удалось выгрузить базу в файл %1.\n").arg(path).toStdString() +
        e.what());
  }
  QApplication::restoreOverrideCursor();
}

}  // namespace solvir::ui

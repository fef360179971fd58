// The base to a readable file: one HTML page or one Markdown file, chosen
// where the user saves it.
#include <QApplication>
#include <QFileInfo>

#include "catalog/catalog.h"
#include "notes/export.h"
#include "ui/main_window.h"

namespace solvir::ui {

void MainWindow::OnExport() {
  QString path = dialogs_.AskSaveFileName(
      QStringLiteral("Экспорт базы"), QStringLiteral("Страница HTML (*.html);;Markdown (*.md)"));
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool markdown = suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
  if (suffix.isEmpty()) path += QStringLiteral(".html");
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

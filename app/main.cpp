// The process entry: one application, one window, the message loop.
#include <QApplication>
#include <QIcon>

#include <memory>

#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

int main(int argc, char* argv[]) {
  using namespace solvir::ui;
  QApplication app(argc, argv);
  InstallQtTranslations(app);
  // Until the window's creation handler renames it, this titles any error box.
  SetApplicationTitle(kFirstApplicationTitle);
  app.setWindowIcon(QIcon(QStringLiteral(":/solvir/solvir.svg")));
  // Lets a Wayland desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("solvir"));
  QtDialogs dialogs;
  try {
    // The open base belongs to the program; the window is given it.
    MainWindow window(dialogs, std::make_shared<solvir::Catalog>());
    window.show();
    app.exec();
  } catch (...) {
    dialogs.ShowError(CurrentExceptionText());
  }
  return 0;
}

// The process entry: the command line, one application, one window, the
// message loop.
#include <QApplication>
#include <QIcon>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

int main(int argc, char* argv[]) {
  using namespace solvir::ui;
  // Help and version print before any application object exists: they need
  // no display.
  const solvir::app::CommandLine line =
      solvir::app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto code = solvir::app::AnswerWithoutWindow(line)) return *code;
  // Every argument is the program's own, so Qt is given none to read.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  InstallQtTranslations(app);
  // Until the window's creation handler renames it, this titles any error box.
  SetApplicationTitle(kFirstApplicationTitle);
  app.setWindowIcon(QIcon(QStringLiteral(":/solvir/solvir.svg")));
  // Lets a Wayland desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("solvir"));
  QtDialogs dialogs;
  if (const auto code = solvir::app::ConfirmNamedBase(line, dialogs)) return *code;
  try {
    // The open base belongs to the program; the window is given it.
    MainWindow window(dialogs, std::make_shared<solvir::Catalog>(line.baseFile));
    window.show();
    app.exec();
  } catch (...) {
    dialogs.ShowError(CurrentExceptionText());
  }
  return 0;
}

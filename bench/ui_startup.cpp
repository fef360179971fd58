// ui_startup DIR: starts the window on the base in DIR, as the program does,
// waits until it is idle and exits. Prints the seconds from the window's
// construction (the base's opening included) to the idle window, the numbers of
// sections and records it holds, and its peak resident memory in KB (VmHWM).
// ui_bench runs it in a child process to measure start-up time and peak
// memory per base.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "ui/main_window.h"

namespace {

class YesDialogs final : public solvir::ui::Dialogs {
 public:
  int MessageDlg(const QString&, solvir::ui::MsgDlgType) override { return solvir::ui::mrYes; }
  void ShowMessage(const QString& text) override { Report(text); }
  void ShowError(const QString& text) override { Report(text); }
  bool failed = false;

 private:
  void Report(const QString& text) {
    failed = true;
    std::fprintf(stderr, "ui_startup: %s\n", text.toLocal8Bit().constData());
  }
};

// The peak resident set of this process since its exec.
long long PeakKb() {
  long long kb = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
    std::fclose(status);
  }
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_startup DIR\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  YesDialogs dialogs;
  const auto start = std::chrono::steady_clock::now();
  solvir::ui::MainWindow form(dialogs);
  form.show();
  // The zero timer fires once every event the start-up posted is handled.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  app.exec();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.9f %zu %d %lld\n", seconds, form.catalog().Sections().size(),
              form.catalog().RecordCount(), PeakKb());
  return dialogs.failed || !form.catalog().File().Usable() ? 1 : 0;
}

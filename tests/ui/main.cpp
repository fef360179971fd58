// The window tests run real widgets on Qt's offscreen platform, with Qt's
// Russian texts installed as in the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/dialogs.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says this of every dialog it shows; it means nothing here.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  defaultHandler = qInstallMessageHandler(QuietHandler);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  solvir::ui::InstallQtTranslations(app);
  return RUN_ALL_TESTS();
}

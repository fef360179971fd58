// The caption of a window on a base other than the current folder's default
// names the file; the window of a plain start keeps its caption.
#include <QFile>

#include <filesystem>
#include <string>

#include "store/base.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

namespace fs = std::filesystem;

const QString kCaption = QStringLiteral("База Сольвир (версия 1.4.2) 17.11.13г");

using CaptionTest = UiTest;

TEST_F(CaptionTest, NamesABaseOtherThanTheCurrentFoldersDefault) {
  MakeDirectory("sub");
  const fs::path here = fs::current_path();
  const struct {
    std::string file;
    QString suffix;  // empty: the caption as a plain start shows it
    fs::path full;
  } cases[] = {
      {BaseFileName, {}, {}},
      {std::string("./") + BaseFileName, {}, {}},
      {(here / BaseFileName).string(), {}, {}},
      {"sub/../Quilmar_Base.kbf", {}, {}},
      {"notes.kbf", QStringLiteral(" — notes.kbf"), here / "notes.kbf"},
      {"sub/Quilmar_Base.kbf", QStringLiteral(" — Quilmar_Base.kbf"), here / "sub" / BaseFileName},
      {"sub/../Заметки.kbf", QStringLiteral(" — Заметки.kbf"), here / "Заметки.kbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteHeaderOnlyBase(c.file);
    ui::MainWindow window(dialogs, c.file);
    EXPECT_EQ(window.windowTitle().toStdString(), (kCaption + c.suffix).toStdString());
    EXPECT_EQ(window.accessibleDescription().toStdString(), c.full.string());
    EXPECT_EQ(ui::ApplicationTitle(), QStringLiteral("База Сольвир"));
  }
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
}

}  // namespace
}  // namespace solvir::uitest

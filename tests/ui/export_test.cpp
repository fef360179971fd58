// «Экспорт…» in the section list's menu: the base to the file the user names,
// as one HTML page or one Markdown file; nothing when the user cancels; a
// Russian error when the file cannot be written.
#include <QFile>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

class ExportTest : public UiTest {
 protected:
  ui::MainWindow& Start() {
    WriteBase(
        {QStringLiteral("Сети"), QStringLiteral("Linux")},
        {{1, QStringLiteral("TCP"), QStringLiteral("a < b & c"), QStringLiteral("nc\thost 80")},
         {2, QStringLiteral("tar"), QStringLiteral("архивы"), QStringLiteral("tar xzf a.tgz")}});
    return StartWindow();
  }

  static QString Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
};

TEST_F(ExportTest, WritesTheChosenFileInTheChosenForm) {
  ui::MainWindow& f = Start();
  ASSERT_TRUE(f.sectionList->actions().contains(f.exportAction));
  EXPECT_EQ(f.exportAction->text(), QStringLiteral("Экспорт…"));
  const std::string base = FileBytes();

  const struct {
    const char* name;
    QString written;  // the file that appears
    QString mustHold;
  } cases[] = {
      {"page.html", QStringLiteral("page.html"), QStringLiteral("a &lt; b &amp; c")},
      {"notes.md", QStringLiteral("notes.md"), QStringLiteral("## TCP")},
      {"no-suffix", QStringLiteral("no-suffix.html"), QStringLiteral("<pre>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString((TestDirectory() / c.name).string());
    dialogs.AnswerFile(path);
    f.exportAction->trigger();
    EXPECT_EQ(dialogs.TakeBoxes(),
              (std::vector<Box>{{BoxKind::SaveFile, QStringLiteral("Экспорт базы")}}));
    const QString text =
        Read(QString::fromStdString((TestDirectory() / c.written.toStdString()).string()));
    EXPECT_TRUE(text.contains(c.mustHold)) << text.left(400).toStdString();
    // Russian order: the Cyrillic section first.
    EXPECT_LT(text.indexOf(QStringLiteral("Сети")), text.indexOf(QStringLiteral("Linux")));
  }
  EXPECT_TRUE(FileBytes() == base) << "an export leaves the base alone";
}

TEST_F(ExportTest, CancelledWritesNothingAndAFailureSaysSoInRussian) {
  ui::MainWindow& f = Start();
  dialogs.AnswerFile(QString());
  f.exportAction->trigger();
  EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(TestDirectory()), {}), 2)
      << "only the base and its lock";

  const QString path =
      QString::fromStdString((TestDirectory() / "no-such-folder" / "x.html").string());
  dialogs.AnswerFile(path);
  f.exportAction->trigger();
  const std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Не удалось выгрузить базу в файл ") + path))
      << boxes[1].text.toStdString();
}

}  // namespace
}  // namespace solvir::uitest

// «Экспорт…» in the section list's menu: the base to the file the user names,
// as one HTML page or one Markdown file; nothing when the user cancels; a
// Russian error when the file cannot be written; never over the base, its
// lock or its backups; a question before an existing file is replaced.
#include <QFile>

#include <fstream>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

// Writes a two-section base, starts the main window on it, and reads exported files back.
class ExportTest : public UiTest {
 protected:
  ui::MainWindow& Start() {
    // The "<" and "&" in the TCP description let the HTML cases check escaping, as "&lt;" and
    // "&amp;".
    WriteBase(
        {QStringLiteral("Сети"), QStringLiteral("Linux")},
        {{1, QStringLiteral("TCP"), QStringLiteral("a < b & c"), QStringLiteral("nc\thost 80")},
         {2, QStringLiteral("tar"), QStringLiteral("архивы"), QStringLiteral("tar xzf a.tgz")}});
    return StartWindow();
  }

  // Returns an empty string when the file cannot be opened, so the contains() checks fail instead
  // of the test stopping.
  static QString Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
};

TEST_F(ExportTest, WritesTheChosenFileInTheChosenForm) {
  ui::MainWindow& f = Start();
  ASSERT_TRUE(f.sectionList->actions().contains(f.exportAction));
  EXPECT_EQ(f.exportAction->text(), QStringLiteral("Экспорт…"));
  // The base's bytes before any export, compared at the end to show that no export changed it.
  const std::string base = FileBytes();

  // Each case gives the name chosen in the dialog, the file expected on disk, and text that file
  // must hold. "no-suffix" gets ".html" and the HTML form, recognised by its <pre> block.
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
    // Becomes the answer to the next save-file box.
    dialogs.AnswerFile(path);
    f.exportAction->trigger();
    // The save-file box titled "Экспорт базы" must be the only box shown.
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
  // An empty name is how the save-file box reports Cancel.
  dialogs.AnswerFile(QString());
  f.exportAction->trigger();
  EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
  // Exactly two entries remain in the directory, the base and its lock, so a cancelled export
  // creates no file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(TestDirectory()), {}), 2)
      << "only the base and its lock";

  // The folder does not exist, so writing the file must fail.
  const QString path =
      QString::fromStdString((TestDirectory() / "no-such-folder" / "x.html").string());
  dialogs.AnswerFile(path);
  f.exportAction->trigger();
  const std::vector<Box> boxes = dialogs.TakeBoxes();
  // boxes[0] is the save-file box and boxes[1] the error. startsWith allows text after the path.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Не удалось выгрузить базу в файл ") + path))
      << boxes[1].text.toStdString();
}

// Every road to the base's own files ends in an error box, and nothing is
// written: not the base, not the lock, not the backups folder.
TEST_F(ExportTest, NeverWritesOverTheBaseItsLockOrItsBackups) {
  namespace fs = std::filesystem;
  const fs::path dir = TestDirectory();
  const fs::path backups = dir / "Quilmar_Base.kbf.backups";
  fs::create_directory(backups);
  // A backup that exists beforehand, so replacing an existing backup is also tried.
  std::ofstream(backups / "2026-01-01T00-00-00 удаление раздела.kbf") << "old base";
  fs::create_directory(dir / "elsewhere");
  // The link is made before the window starts. Its name looks like an HTML page, but it resolves
  // to the base, so the guard must resolve links rather than compare names.
  fs::create_symlink(dir / "Quilmar_Base.kbf", dir / "elsewhere" / "link.html");
  ui::MainWindow& f = Start();

  // Seven routes to the protected files. The ".." detour and the link defeat a plain path
  // comparison.
  const struct {
    const char* name;
    fs::path target;
  } cases[] = {
      {"the base", dir / "Quilmar_Base.kbf"},
      {"the base, by a path with a detour", dir / "elsewhere" / ".." / "Quilmar_Base.kbf"},
      {"a link to the base", dir / "elsewhere" / "link.html"},
      {"the lock", dir / "Quilmar_Base.kbf.lock"},
      {"the backups folder", backups},
      {"a backup", backups / "2026-01-01T00-00-00 удаление раздела.kbf"},
      {"a new file among the backups", backups / "page.html"},
  };
  // Records the base, the lock, and each backup as "name:content", so a changed backup and a new
  // file among the backups both make the snapshot differ.
  const auto snapshot = [&] {
    std::vector<std::string> files{FileBytes(), FileBytes("Quilmar_Base.kbf.lock")};
    for (const auto& entry : fs::directory_iterator(backups))
      files.push_back(entry.path().filename().string() + ":" + FileBytes(entry.path().string()));
    return files;
  };
  const std::vector<std::string> before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QString::fromStdString(c.target.string());
    dialogs.AnswerFile(path);
    f.exportAction->trigger();
    const std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].kind, BoxKind::Error);
    // The refusal quotes the path exactly as chosen, not the resolved one.
    EXPECT_EQ(boxes[1].text,
              QStringLiteral("Нельзя выгрузить базу в %1: это сама база, её блокировка или папка "
                             "её резервных копий.\nВыберите другой файл.")
                  .arg(path));
    EXPECT_EQ(snapshot(), before);
  }
  // The "a new file among the backups" case must not have created page.html.
  EXPECT_FALSE(fs::exists(backups / "page.html"));
  // The stored base still reads back with both sections in their order.
  EXPECT_EQ(ReadStoredBase().sections,
            (QStringList{QStringLiteral("Сети"), QStringLiteral("Linux")}));
}

// A name typed without an extension gets the chosen filter's, and the form
// with it; the question is about the file really written.
TEST_F(ExportTest, ANameWithoutExtensionTakesTheChosenFilters) {
  ui::MainWindow& f = Start();
  // page.html and notes.md exist beforehand, so their cases meet the replace question. fresh.md
  // does not exist and is exported without one.
  WriteFileBytes("page.html", "my page");
  WriteFileBytes("notes.md", "my notes");
  // These filter strings are handed back as the filter chosen in the dialog. They decide the
  // extension added and the export form.
  const QString html = QStringLiteral("Страница HTML (*.html)");
  const QString markdown = QStringLiteral("Markdown (*.md)");
  const struct {
    const char* typed;
    QString filter;
    const char* written;
    QString mustHold;
  } cases[] = {
      {"page", html, "page.html", QStringLiteral("a &lt; b &amp; c")},
      {"notes", markdown, "notes.md", QStringLiteral("## TCP")},
      {"fresh", markdown, "fresh.md", QStringLiteral("## TCP")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString written = QString::fromStdString((TestDirectory() / c.written).string());
    // Whether a question is due is judged on the name with the extension added, not on the name as
    // typed.
    const bool exists = std::filesystem::exists(TestDirectory() / c.written);
    const std::string before = exists ? FileBytes(c.written) : std::string();
    dialogs.AnswerFile(QString::fromStdString((TestDirectory() / c.typed).string()), c.filter);
    // The first attempt answers Cancel to the replace question. The block below repeats the export
    // with Yes.
    if (exists) dialogs.AnswerCancel();
    f.exportAction->trigger();
    std::vector<Box> asked{{BoxKind::SaveFile, QStringLiteral("Экспорт базы")}};
    if (exists)
      asked.push_back({BoxKind::Warning,
                       QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(written)});
    EXPECT_EQ(dialogs.TakeBoxes(), asked);
    if (exists) {
      EXPECT_EQ(FileBytes(c.written), before) << "Cancel keeps the file";
      dialogs.AnswerFile(QString::fromStdString((TestDirectory() / c.typed).string()), c.filter);
      dialogs.AnswerYes();
      f.exportAction->trigger();
      EXPECT_EQ(dialogs.TakeBoxes(), asked);
    }
    EXPECT_TRUE(Read(written).contains(c.mustHold)) << Read(written).left(200).toStdString();
    // Nothing is created under the bare typed name.
    EXPECT_FALSE(std::filesystem::exists(TestDirectory() / c.typed));
  }
}

// An existing file is replaced only on Yes; Cancel leaves it as it was.
TEST_F(ExportTest, AsksBeforeReplacingAFile) {
  ui::MainWindow& f = Start();
  const QString path = QString::fromStdString((TestDirectory() / "page.html").string());
  WriteFileBytes("page.html", "my page");
  const Box question{BoxKind::Warning,
                     QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(path)};

  dialogs.AnswerFile(path);
  // Answers the replace question that follows the save-file box.
  dialogs.AnswerCancel();
  f.exportAction->trigger();
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::SaveFile, QStringLiteral("Экспорт базы")}, question}));
  // After Cancel the old content is still in place.
  EXPECT_EQ(FileBytes("page.html"), "my page");

  dialogs.AnswerFile(path);
  dialogs.AnswerYes();
  f.exportAction->trigger();
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::SaveFile, QStringLiteral("Экспорт базы")}, question}));
  // After Yes the file holds the new HTML export, with its escaped text.
  EXPECT_TRUE(Read(path).contains(QStringLiteral("a &lt; b &amp; c")));
}

}  // namespace
}  // namespace solvir::uitest

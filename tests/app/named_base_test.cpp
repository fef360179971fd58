// A base named on the command line: the question before a missing one is
// created, and the errors for a folder and for a folder that is not there.
#include <QFile>

#include <algorithm>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "store/base.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

namespace fs = std::filesystem;

QString Shown(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

class NamedBaseTest : public UiTest {
 protected:
  // What the test's folder holds, apart from the window's settings folder.
  static std::vector<std::string> FolderContents(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = fs::relative(entry.path(), dir).string();
      if (name.rfind("config", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Asks as the program does before its window; records the title the box had.
  std::optional<int> Confirm(const std::string& argument) {
    dialogs.onBox = [this](const Box&) { titleOfBox = ui::ApplicationTitle(); };
    return app::ConfirmNamedBase(app::ParseCommandLine({argument}), dialogs);
  }

  QString titleOfBox;
};

TEST_F(NamedBaseTest, AMissingFileAnsweredCancelCreatesNothing) {
  for (const std::string argument : {"new.kbf", "sub/Новая база.kbf"}) {
    SCOPED_TRACE(argument);
    MakeDirectory("sub");
    dialogs.AnswerCancel();

    EXPECT_EQ(Confirm(argument), std::optional<int>(app::kExitDone));

    const fs::path full = fs::current_path() / argument;
    EXPECT_EQ(
        dialogs.TakeBoxes(),
        (std::vector<Box>{
            {BoxKind::Confirmation,
             QStringLiteral("Файла %1 нет.\nСоздать в этом файле новую базу?").arg(Shown(full))}}));
    EXPECT_EQ(titleOfBox, QStringLiteral("База Сольвир")) << "titled as the window's boxes";
    EXPECT_EQ(ui::ApplicationTitle(), QString()) << "the title before the question is back";
    EXPECT_EQ(FolderContents(TestDirectory()), std::vector<std::string>{"sub"});
  }
}

TEST_F(NamedBaseTest, AMissingFileAnsweredYesBecomesANewBase) {
  MakeDirectory("sub");
  dialogs.AnswerYes();
  ASSERT_EQ(Confirm("sub/new.kbf"), std::nullopt);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);
  EXPECT_FALSE(fs::exists("sub/new.kbf")) << "the window makes the base, not the question";

  {
    ui::MainWindow window(dialogs, "sub/new.kbf");
    EXPECT_TRUE(window.catalog().File().Usable());
  }
  const std::string bytes = FileBytes("sub/new.kbf");
  EXPECT_EQ(bytes.size(), HeaderSize);
  EXPECT_EQ(bytes.substr(0, 4), std::string("kbf\0", 4));
  EXPECT_FALSE(fs::exists(BaseFileName)) << "the current folder's base is left alone";
}

TEST_F(NamedBaseTest, AFolderOrAMissingFolderIsAnError) {
  MakeDirectory("folder");
  const fs::path here = fs::current_path();
  const struct {
    const char* argument;
    QString error;
  } cases[] = {
      {"folder", QStringLiteral("%1 — папка, а не файл базы.\nУкажите файл базы, например %2.")
                     .arg(Shown(here / "folder"), Shown(here / "folder" / BaseFileName))},
      {"nowhere/new.kbf", QStringLiteral("Базу %1 создать негде: папки %2 нет.")
                              .arg(Shown(here / "nowhere" / "new.kbf"), Shown(here / "nowhere"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(Confirm(c.argument), std::optional<int>(app::kExitFailed));
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Error, c.error}}));
    EXPECT_EQ(titleOfBox, QStringLiteral("База Сольвир"));
    EXPECT_EQ(FolderContents(TestDirectory()), std::vector<std::string>{"folder"});
  }
}

TEST_F(NamedBaseTest, AnExistingFileOrNoNameAsksNothing) {
  WriteHeaderOnlyBase("notes.kbf");
  EXPECT_EQ(Confirm("notes.kbf"), std::nullopt);
  // With no name the program starts as it always has: the window creates the
  // current folder's base without a question.
  EXPECT_EQ(app::ConfirmNamedBase(app::ParseCommandLine({}), dialogs), std::nullopt);
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  EXPECT_EQ(FolderContents(TestDirectory()), std::vector<std::string>{"notes.kbf"});
}

}  // namespace
}  // namespace solvir::uitest

// Bases in the window: the main menu «База», opening another base (Ctrl+O, a
// dropped file, the recent list), creating one, what switching releases,
// and counting in the records an interrupted add left behind.
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

#include "catalog/catalog.h"
#include "store/basefile.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

namespace fs = std::filesystem;

// The start base and other.kbf get different section lists, so the shown sections tell which base
// is open. kOne gives each base one record in section 1.
const QStringList kHere = {QStringLiteral("Здесь")};
const QStringList kThere = {QStringLiteral("Там"), QStringLiteral("Ещё")};
const std::vector<FixtureRecord> kOne = {{1, QStringLiteral("один"), {}, {}}};

class BasesTest : public UiTest {
 protected:
  // Writes the default base and other.kbf, then opens the window on the default base.
  ui::MainWindow& Start() {
    WriteBase(kHere, kOne);
    WriteBase(kThere, kOne, "other.kbf");
    return StartWindow();
  }

  static QStringList Sections(const ui::MainWindow& f) {
    QStringList names;
    for (const PlainText& name : f.catalog().Sections()) names << QString::fromStdU16String(name);
    return names;
  }

  // Whether another writer could open `file` for writing now.
  static bool Free(const std::string& file) {
    // Opens a second Catalog on the same file. A failed Open counts as taken, and so does a base
    // that opens but is not usable for writing.
    Catalog second(file);
    try {
      second.Open();
    } catch (const CatalogError&) {
      return false;
    }
    return second.File().Usable();
  }

  // The drag-enter must be accepted first; otherwise the window is not taking drops, and the drop
  // below would test nothing.
  static void Drop(ui::MainWindow& f, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
  }
};

// Each way of opening another base shows it as a start does and lets the
// first base go: a second copy may then write it.
TEST_F(BasesTest, AnotherBaseOpensAndTheFirstIsReleased) {
  const std::string other = (TestDirectory() / "other.kbf").string();
  struct Road {
    const char* what;
    std::function<void(ui::MainWindow&)> open;
  };
  const Road roads[] = {
      {"Ctrl+O",
       [this, other](ui::MainWindow& f) {
         // The file dialog's answer is queued before the key press, and exactly one box is
         // expected on the way.
         dialogs.AnswerFile(QString::fromStdString(other));
         PressKey(*f.sectionList, Qt::Key_O, Qt::ControlModifier);
         EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
       }},
      {"a dropped file", [other](ui::MainWindow& f) { Drop(f, QString::fromStdString(other)); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    ui::MainWindow& f = Start();
    // A section is selected first, so the checks below can see that switching clears the selection
    // and empties the subsection list.
    ReleaseMouseOver(*f.sectionList, QStringLiteral("Здесь"));
    // While open, the first base cannot be written by another Catalog. After the switch it must be
    // free, and other.kbf held instead.
    EXPECT_FALSE(Free(BaseFileName));
    road.open(f);
    EXPECT_EQ(Sections(f), kThere);
    EXPECT_EQ(f.mode(), ui::Mode::Idle);
    EXPECT_EQ(f.selection().CurrentSection(), -1);
    EXPECT_EQ(f.subsectionList->model()->rowCount(), 0);
    // The [2] is the number of sections in kThere.
    EXPECT_EQ(f.sectionsCaption->text(), QStringLiteral("Список разделов[2]:"));
    EXPECT_TRUE(f.windowTitle().endsWith(QStringLiteral(" — other.kbf")))
        << f.windowTitle().toStdString();
    EXPECT_TRUE(Free(BaseFileName)) << "the first base's lock is released";
    EXPECT_FALSE(Free(other));
    CloseWindow();
  }
}

TEST_F(BasesTest, TheRecentListReopensABaseAndDropsOnesThatAreGone) {
  ui::MainWindow& f = Start();
  // Opens other.kbf and then gone.kbf, and removes gone.kbf, so the recent list holds one entry
  // whose file is gone.
  ASSERT_TRUE(f.OpenBaseFile("other.kbf"));
  WriteBase(kHere, kOne, "gone.kbf");
  ASSERT_TRUE(f.OpenBaseFile("gone.kbf"));
  fs::remove("gone.kbf");
  const auto shown = [&] {
    // The menu is filled when it is about to show, so the signal is emitted here by hand; only
    // file names are compared.
    emit f.recentMenu->aboutToShow();
    QStringList names;
    for (QAction* a : f.recentMenu->actions())
      names << fs::path(a->text().toStdString()).filename().c_str();
    return names;
  };
  // The list shows the newest first and leaves out gone.kbf, whose file no longer exists; the
  // start base comes last.
  EXPECT_EQ(shown(),
            (QStringList{QStringLiteral("other.kbf"), QStringLiteral("Quilmar_Base.kbf")}));
  f.recentMenu->actions().front()->trigger();
  EXPECT_EQ(Sections(f), kThere);
  f.recentMenu->actions().back()->trigger();
  EXPECT_EQ(Sections(f), kHere);
  // Back on the start base, the title has no " — other.kbf" ending, unlike after a switch.
  EXPECT_EQ(f.windowTitle(), QStringLiteral("База Сольвир (версия 1.4.2) 17.11.13г"));
}

TEST_F(BasesTest, CreateMakesANewBaseOnlyWhereThereIsNothing) {
  ui::MainWindow& f = Start();
  const std::string other = FileBytes("other.kbf");
  // The answered file already exists, so a second box, a message, refuses it; that file and the
  // open base both stay as they were.
  dialogs.AnswerFile(QStringLiteral("other.kbf"));
  PressKey(*f.sectionList, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Message);
  EXPECT_EQ(FileBytes("other.kbf"), other);
  EXPECT_EQ(Sections(f), kHere);

  // The name has no extension: the base is created as new.kbf and opened empty and writable, with
  // only the dialog shown.
  dialogs.AnswerFile(QString::fromStdString((TestDirectory() / "new").string()));
  PressKey(*f.sectionList, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
  EXPECT_TRUE(fs::exists("new.kbf")) << "the extension is added";
  EXPECT_TRUE(Sections(f).isEmpty());
  EXPECT_TRUE(f.catalog().File().Usable());
}

// A record appended whole whose header update never came (a crash between
// the two): the user may count it in or keep the base read-only.
TEST_F(BasesTest, RecordsAnInterruptedAddLeftAreOfferedBack) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "counted in" : "read only");
    // Two records are written and the header count is lowered to 1, so the second record lies
    // whole behind the counted one.
    WriteBase(kHere, {{1, QStringLiteral("один"), {}, {}}, {1, QStringLiteral("два"), {}, {}}});
    BaseHeader header{};
    ASSERT_TRUE(ReadBaseHeader(BaseFileName, header));
    --header.recordCount;
    WriteBaseHeader(BaseFileName, header);
    const std::string before = FileBytes();
    // Backups from the previous round are removed, so the search below sees only this round's.
    fs::remove_all(std::string(BaseFileName) + ".backups");

    // mrYes counts the record in; mrCancel keeps the base read-only, and a second box then says
    // so.
    dialogs.Answer(yes ? ui::mrYes : ui::mrCancel);
    ui::MainWindow& f = StartWindow();
    std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Confirmation);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Вернуть подразделы")));
    if (yes) {
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_EQ(ReadStoredBase().hat.recordCount, 2);
      EXPECT_EQ(f.catalog().RecordCount(), 2);
      EXPECT_TRUE(f.catalog().File().Usable());
      ASSERT_TRUE(fs::exists(std::string(BaseFileName) + ".backups"));
      bool kept = false;
      for (const auto& e : fs::directory_iterator(std::string(BaseFileName) + ".backups"))
        kept = kept || FileBytes(e.path().string()) == before;
      EXPECT_TRUE(kept) << "the file as it was is among the backups";
      // The window keeps its copy among the backups, not in the .before-repair file that the
      // tool's repair writes.
      EXPECT_FALSE(fs::exists(std::string(BaseFileName) + ".before-repair"));
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].kind, BoxKind::Message);
      EXPECT_EQ(FileBytes(), before);
      EXPECT_FALSE(f.catalog().File().Usable());
    }
    CloseWindow();
  }
}

}  // namespace
}  // namespace solvir::uitest

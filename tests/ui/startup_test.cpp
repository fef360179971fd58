// Start-up: opening or creating the base in the current directory, the window
// caption and application title, the skin, and a start that finds a base it
// cannot use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "store/basefile.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

// Drives the main window through start-up against a base file in the current directory and checks
// what the window, the catalog and the file show afterwards. Each test prepares the directory with
// the harness helpers, calls StartWindow, then compares the base file's bytes, the section lists
// and captions, lock bits and dialog boxes. Tests that start the window more than once call
// CloseWindow between starts. Every passing case keeps the same window caption and application
// title, so the StartupTest fixture checks them in one place. Unusable bases, skins and FIFOs get
// their own tables of cases, each traced by name.
const QString kCaption = QStringLiteral("База Сольвир (версия 1.4.2) 17.11.13г");

// The whole file a first start should leave: only a fresh header dated kToday, encoded into
// HeaderSize bytes, with no section or record data after it.
std::string NewBaseBytes() {
  BaseHeader hat{};
  NewBaseHeader(hat, UiTest::kToday);
  std::string bytes(HeaderSize, '\0');
  EncodeHeader(hat, bytes.data());
  return bytes;
}

// Fixture that adds the caption and title check shared by the start-up tests, including the
// failing ones.
class StartupTest : public UiTest {
 protected:
  void ExpectCaptionAndTitle() {
    EXPECT_EQ(Form().windowTitle(), kCaption);
    EXPECT_EQ(ui::ApplicationTitle(), QStringLiteral("База Сольвир"));
  }
};

TEST_F(StartupTest, FirstStartCreatesTheHeaderOfANewBase) {
  ui::MainWindow& form = StartWindow();

  EXPECT_EQ(FileBytes(), NewBaseBytes());
  EXPECT_TRUE(form.catalog().File().Usable());
  // A new base with no records starts at a capacity of 100.
  EXPECT_EQ(form.catalog().Capacity(), 100u);
  EXPECT_EQ(MemorySections().size(), 0);
  EXPECT_EQ(form.sectionList->Count(), 0);
  EXPECT_EQ(form.sectionsCaption->text(), QStringLiteral("Список разделов:"));
  EXPECT_EQ(form.catalog().Header().savedDate, kToday);
  ExpectCaptionAndTitle();
}

TEST_F(StartupTest, ExistingBaseFillsMasterAndSortedSectionLists) {
  const QStringList sections = {QStringLiteral("Сети"), QStringLiteral("алгоритмы"),
                                QStringLiteral("Базы данных")};
  // Records name their section by a 1-based index into the stored list, so 1 is the first section
  // and 3 the third.
  WriteBase(sections, {{1, QStringLiteral("TCP"), QStringLiteral("протокол"), QStringLiteral("")},
                       {3, QStringLiteral("SQL"), QStringLiteral(""), QStringLiteral("SELECT 1;")},
                       {1, QStringLiteral("UDP"), QStringLiteral(""), QStringLiteral("")}});
  const std::string before = FileBytes();

  ui::MainWindow& form = StartWindow();

  EXPECT_EQ(MemorySections(), sections);
  // The list is sorted without regard to case: lowercase "алгоритмы" comes before "Базы данных",
  // although Unicode puts all uppercase Cyrillic before lowercase.
  EXPECT_EQ(Items(*form.sectionList),
            (QStringList{QStringLiteral("алгоритмы"), QStringLiteral("Базы данных"),
                         QStringLiteral("Сети")}));
  EXPECT_EQ(form.sectionsCaption->text(), QStringLiteral("Список разделов[3]:"));
  // Nothing is selected after start-up, so the subsection list and its caption stay empty.
  EXPECT_EQ(form.selection().CurrentSection(), -1);
  EXPECT_EQ(form.sectionList->CurrentRow(), -1);
  EXPECT_TRUE(form.selection().Listed().empty());
  EXPECT_EQ(form.subsectionList->Count(), 0);
  EXPECT_EQ(form.subsectionsCaption->text(), QStringLiteral("Список подразделов:"));
  // With three records the capacity is 103, compared with 100 for an empty base.
  EXPECT_EQ(form.catalog().Capacity(), 103u);
  EXPECT_EQ(form.catalog().RecordCount(), 3);
  // Record numbers are 1-based, so record 2 is the second one written, "SQL".
  EXPECT_EQ(form.catalog().Name(2), u"SQL");
  EXPECT_EQ(form.catalog().Example(2), u"SELECT 1;");
  EXPECT_EQ(form.catalog().Record(3).section, 1);
  // Compared byte for byte with the file as written, so any rewrite on open fails here, even one
  // that writes the same sections back.
  EXPECT_EQ(FileBytes(), before) << "opening a base writes nothing";
  EXPECT_EQ(QApplication::focusWidget(), form.sectionList);
  EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sBitBtn3"}));
  ExpectCaptionAndTitle();
}

// A base that exists but has no section shows the count 0, unlike a first
// start, which keeps the design caption.
TEST_F(StartupTest, ExistingBaseWithoutSectionsShowsCountZero) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, so the table needs no
    // std::function.
    void (*write)();
  };
  const Case cases[] = {
      {"header only (restart after a first start)", [] { WriteHeaderOnlyBase(); }},
      {"full shape, empty section list", [] { WriteBase({}, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one directory, so the previous case's base must go before the next one is
    // written.
    std::filesystem::remove(BaseFileName);
    c.write();
    const std::string before = FileBytes();

    ui::MainWindow& form = StartWindow();

    EXPECT_TRUE(form.catalog().File().Usable());
    EXPECT_EQ(MemorySections().size(), 0);
    EXPECT_EQ(form.sectionList->Count(), 0);
    EXPECT_EQ(form.sectionsCaption->text(), QStringLiteral("Список разделов[0]:"));
    EXPECT_EQ(form.catalog().Capacity(), 100u);
    EXPECT_EQ(FileBytes(), before);
    // Closing lets the next case start a fresh window on the rewritten file.
    CloseWindow();
  }
}

TEST_F(StartupTest, SectionNamesKeepTheirLineSplitting) {
  // Names are stored one per CR LF; an empty name in the middle is a section.
  WriteBase({QStringLiteral("один"), QString(), QStringLiteral("три")}, {});
  ui::MainWindow& form = StartWindow();
  EXPECT_EQ(MemorySections(),
            (QStringList{QStringLiteral("один"), QString(), QStringLiteral("три")}));
  // The empty name still counts, giving 3 rather than 2.
  EXPECT_EQ(form.sectionsCaption->text(), QStringLiteral("Список разделов[3]:"));
}

// ---------------------------------------------------------------------------
// A base that cannot be used.

struct UnusableCase {
  const char* name;
  void (*make)();
  // Expected first line of the error box: the open message, or the create message when the path is
  // a directory.
  QString firstLine;
};

class UnusableBaseTest : public StartupTest {};

TEST_F(UnusableBaseTest, IsShownLeftAsItWasAndNeverWritten) {
  const QString open = QStringLiteral("Не удалось открыть базу Quilmar_Base.kbf.");
  const QString create = QStringLiteral("Не удалось создать базу Quilmar_Base.kbf.");
  const UnusableCase cases[] = {
      {"a FIFO in place of the file", [] { ASSERT_EQ(::mkfifo(BaseFileName, 0644), 0); }, open},
      {"shorter than its header",
       [] { WriteFileBytes(BaseFileName, NewBaseBytes().substr(0, 50)); }, open},
      {"wrong signature",
       [] {
         WriteBase({QStringLiteral("Раздел")}, {});
         std::string bytes = FileBytes();
         bytes[0] = 'X';
         WriteFileBytes(BaseFileName, bytes);
       },
       open},
      {"last record cut short",
       [] {
         WriteBase({QStringLiteral("Раздел")},
                   {{1, QStringLiteral("первый"), QStringLiteral("описание"), QString()},
                    {1, QStringLiteral("второй"), QStringLiteral("описание"), QString()}});
         const std::string bytes = FileBytes();
         WriteFileBytes(BaseFileName, bytes.substr(0, bytes.size() - 3));
       },
       open},
      {"header counts more records than the file holds",
       [] {
         WriteBase({QStringLiteral("Раздел")}, {});
         std::string bytes = FileBytes();
         // Changes one header byte so that, as the case name says, the header counts more records
         // than the file holds.
         bytes[72] = 5;
         WriteFileBytes(BaseFileName, bytes);
       },
       open},
      {"a directory in place of the file", [] { std::filesystem::create_directory(BaseFileName); },
       create},
  };

  for (const UnusableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, named by its index in the table (case-0, case-1, ...), so
    // a FIFO or directory left by one case cannot affect the next.
    const auto dir = MakeDirectory(std::string("case-") + std::to_string(&c - cases));
    ChangeDirectory(dir);
    c.make();
    const auto kind = std::filesystem::status(BaseFileName).type();
    // Bytes are read back only from a regular file: reading a FIFO would block and a directory has
    // no bytes.
    const std::string before = kind == std::filesystem::file_type::regular ? FileBytes() : "";

    ui::MainWindow& form = StartWindow();

    const std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    // The box holds the first line, then the store's reason on the following line.
    const QStringList lines = boxes[0].text.split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_FALSE(lines[1].isEmpty()) << "the store's reason follows the first line";
    EXPECT_FALSE(form.catalog().File().Usable());
    try {
      // A refused write must throw CatalogError whose text contains the whole box text.
      form.catalog().AddSection(u"Ещё");
      ADD_FAILURE() << "a base that failed to open took a write";
    } catch (const CatalogError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(boxes[0].text))
          << "every write refused for the same reason: " << e.what();
    }
    EXPECT_TRUE(MemorySections().isEmpty());
    EXPECT_EQ(form.catalog().RecordCount(), 0);
    ExpectCaptionAndTitle();
    // Nothing that writes can be reached: only the empty section list is enabled.
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3"}));
    // The add button is checked directly because the lock bits show only the locked widgets.
    EXPECT_FALSE(Enabled(form.addSectionButton));

    // Every write of the base file refuses, with the reason of the failed
    // start, and so does an operation that would write.
    BaseFile& file = form.catalog().File();
    BaseStore scratch;
    // A scratch store with an allocated table gives the write methods valid arguments, so any
    // refusal comes from the failed start and not from bad input.
    scratch.AllocateTable();
    const std::function<void()> writes[] = {
        [&] { file.Rewrite({}, scratch); },           [&] { file.Append(scratch, 1); },
        [&] { file.WriteHeader(scratch.header); },    [&] { file.Reload(scratch); },
        [&] { form.catalog().AddSection(u"Новый"); },
    };
    for (const auto& write : writes) {
      try {
        write();
        ADD_FAILURE() << "a write went through";
      } catch (const CatalogError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("Изменения в базу Quilmar_Base.kbf не записываются.")))
            << text.toStdString();
        // Each refusal also carries the start's own first line, so the reason differs between open
        // and create failures.
        EXPECT_TRUE(text.contains(c.firstLine)) << text.toStdString();
      }
    }
    // The path keeps its kind (FIFO, directory or regular file), and a regular file keeps its
    // bytes.
    EXPECT_EQ(std::filesystem::status(BaseFileName).type(), kind);
    if (kind == std::filesystem::file_type::regular) {
      EXPECT_EQ(FileBytes(), before);
    }
    CloseWindow();
  }
}

// ---------------------------------------------------------------------------
// The current directory.

TEST_F(StartupTest, TwoWorkingDirectoriesUseTwoBases) {
  const auto first = MakeDirectory("first");
  const auto second = MakeDirectory("second");
  // The base file name is relative, so changing directory switches to another base.
  ChangeDirectory(first);
  WriteBase({QStringLiteral("Альфа"), QStringLiteral("Бета")}, {});
  const std::string firstBytes = FileBytes();

  StartWindow();
  EXPECT_EQ(MemorySections(), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
  CloseWindow();

  ChangeDirectory(second);
  ui::MainWindow& two = StartWindow();
  EXPECT_TRUE(two.catalog().Sections().empty());
  // The second directory had no base, so a first start creates a new one there.
  EXPECT_EQ(FileBytes(), NewBaseBytes());
  // The base in the first directory is left untouched by the start in the second.
  EXPECT_EQ(FileBytes((first / BaseFileName).string()), firstBytes);
}

TEST_F(StartupTest, SkinIsTheStyleSheetInTheCurrentDirectory) {
  const auto skinned = MakeDirectory("skinned");
  const auto plain = MakeDirectory("plain");
  const std::string sheet = "QPushButton { color: #803000; }\n";
  WriteFileBytes((skinned / "quilmar.qss").string(), sheet);

  ChangeDirectory(skinned);
  EXPECT_EQ(StartWindow().styleSheet(), QString::fromStdString(sheet));
  ChangeDirectory(plain);
  // Without a skin file the style sheet stays empty.
  EXPECT_EQ(StartWindow().styleSheet(), QString());
}

// A skin that reaches past the look: locked buttons enabled and relabelled,
// files opened while painting. What is left of it is applied as written.
TEST_F(StartupTest, SkinChangesOnlyTheLook) {
  struct SkinCase {
    const char* name;
    std::string sheet;
    std::string applied;
  };
  // Each case gives the sheet as written and as applied: qproperty-* declarations and any
  // declaration with url() are dropped, but their semicolons stay. For example, "background-image:
  // url(picture.png); color: blue" becomes "; color: blue".
  const SkinCase kCases[] = {
      {"qproperty-* of the locked buttons",
       "QPushButton { color: red; qproperty-enabled: true; qproperty-text: \"Взлом\" }\n",
       "QPushButton { color: red;;}\n"},
      {"escaped and in capitals, the last one without a semicolon",
       "QPushButton{QPROPERTY\\-enabled:1;qprop\\erty-text:x}", "QPushButton{;}"},
      {"url() in any property", "QWidget { background-image: url(picture.png); color: blue }",
       "QWidget {; color: blue }"},
      {"a brace in a string or comment ends nothing",
       "QLabel { font-family: \"a}b\"; /* } */ qproperty-text: \"x\" }",
       "QLabel { font-family: \"a}b\";}"},
  };
  for (const SkinCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the skin in the same directory before the next start.
    WriteFileBytes("quilmar.qss", c.sheet);
    ui::MainWindow& form = StartWindow();
    EXPECT_EQ(form.styleSheet().toStdString(), c.applied);
    // The locks and the button captions stay as they were, whatever the skin asked for.
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sBitBtn3"}));
    EXPECT_EQ(Caption(*form.renameSectionButton), QStringLiteral("Изменить"));
    EXPECT_EQ(Caption(*form.deleteSectionButton), QStringLiteral("Удалить"));
    CloseWindow();
  }

  // The example skin that ships with the program is applied whole.
  std::ifstream example(SOLVIR_EXAMPLE_SKIN, std::ios::binary);
  // The shipped example, read from SOLVIR_EXAMPLE_SKIN, is expected to come back unchanged.
  ASSERT_TRUE(example);
  std::ostringstream sheet;
  sheet << example.rdbuf();
  WriteFileBytes("quilmar.qss", sheet.str());
  EXPECT_EQ(StartWindow().styleSheet(), QString::fromStdString(sheet.str()));
}

// A FIFO blocks whoever opens it for reading until a writer comes. When the
// start takes longer than it may, this opens `fifo` for writing and closes it
// again, so that a start that waits for it ends and the test can fail.
class FifoRelease {
 public:
  // The poller starts in the constructor body, after fifo_ and stop_ are initialised, so the
  // thread never sees them unset.
  explicit FifoRelease(std::string fifo) : fifo_(std::move(fifo)) {
    thread_ = std::thread([this] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!stop_) {
        if (std::chrono::steady_clock::now() > deadline) {
          // O_NONBLOCK makes this open fail at once while no reader is waiting. Once a reader
          // blocks, the open succeeds and the close sends it end-of-file.
          const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        // Polling every 50 ms bounds how long the destructor waits for the join.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~FifoRelease() {
    stop_ = true;
    // The join must come before the members are destroyed, since the thread reads fifo_ and stop_.
    // Destroying a joinable std::thread would also terminate the program.
    thread_.join();
  }
  FifoRelease(const FifoRelease&) = delete;
  FifoRelease& operator=(const FifoRelease&) = delete;

 private:
  std::string fifo_;
  // Atomic because the destructor writes the flag while the poller thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(StartupTest, AFifoAsTheSkinOrInItDoesNotHoldTheStart) {
  struct FifoCase {
    const char* name;
    std::string fifo;
    // Empty when the FIFO is itself the skin, so nothing is written over it.
    std::string sheet;  // written as quilmar.qss unless the FIFO is it
  };
  const FifoCase kCases[] = {
      {"the skin itself", "quilmar.qss", ""},
      {"an image the skin names", "picture.png",
       "QPushButton { border-image: url(picture.png); } QWidget { background: url(picture.png) }"},
  };
  for (const FifoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto dir = MakeDirectory(c.fifo + "-case");
    ChangeDirectory(dir);
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0) << std::strerror(errno);
    // In the image case the skin is a regular file that names the FIFO in url().
    if (!c.sheet.empty()) WriteFileBytes("quilmar.qss", c.sheet);
    QElapsedTimer clock;
    clock.start();
    {
      // The scope ends here so that the release thread is joined before the elapsed time is
      // checked.
      FifoRelease release(c.fifo);
      StartWindow();
      // Processing events and repainting gives the style a chance to load an image named by the
      // skin, which is where a blocking read would happen.
      QApplication::processEvents();
      Form().repaint();
    }
    // The 3-second limit lies below FifoRelease's 5-second deadline, so a start that blocked and
    // was released still fails.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sBitBtn3"}));
    CloseWindow();
  }
}

TEST_F(StartupTest, WindowHasItsIcon) {
  // The icon is checked only when Qt can read SVG images.
  if (!QImageReader::supportedImageFormats().contains("svg"))
    GTEST_SKIP() << "Qt's SVG plugins are not installed (Debian package libqt6svg6)";
  ui::MainWindow& form = StartWindow();
  EXPECT_FALSE(form.windowIcon().isNull());
  // A 32×32 pixmap must also render, not just exist as an icon.
  EXPECT_FALSE(form.windowIcon().pixmap(32, 32).isNull());
}

}  // namespace
}  // namespace solvir::uitest

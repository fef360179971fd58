// Input past what a name can be: a name longer than MaxNameLength is refused
// with a message, never cut down and stored as what nobody typed; characters
// the code page cannot hold are named before they become '?'.
#include <QTest>

#include <algorithm>
#include <functional>

#include "tests/ui/harness.h"
#include "ui/widgets.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

const QString kAlpha = QStringLiteral("Альфа");
const QString kBeta = QStringLiteral("Бета");
const QString kFirst = QStringLiteral("Первый");
const QString kTooLong = QStringLiteral("Название длиннее 32767 знаков, введите название короче");
constexpr int kLongest = 32767;

class LongInputTest : public UiTest {
 public:
  using UiTest::MouseClick;
  using UiTest::ReleaseMouseOver;

 protected:
  void SetUp() override {
    UiTest::SetUp();
    WriteBase({kAlpha, kBeta}, {{1, kFirst, QStringLiteral("Текст."), QStringLiteral("пример")}});
  }

  // Pastes `text` over whatever `field` holds, as Ctrl+V does.
  static void Paste(QLineEdit& field, const QString& text) {
    field.selectAll();
    ui::SetClipboardText(text);
    PressKey(field, Qt::Key_V, Qt::ControlModifier);
  }
};

// Each name operation, from its first press to the field waiting for the name.
struct NameOperation {
  const char* name;
  std::function<void(LongInputTest&, ScriptedDialogs&, MainWindow&)> open;
  std::function<QLineEdit*(MainWindow&)> field;
  std::function<QPushButton*(MainWindow&)> button;
  ui::Mode mode;
};

const NameOperation kOperations[] = {
    {"section add", [](LongInputTest&, ScriptedDialogs&, MainWindow&) {},
     [](MainWindow& f) { return f.sectionNameField; },
     [](MainWindow& f) { return f.addSectionButton; }, ui::Mode::AddingSection},
    {"section rename",
     [](LongInputTest&, ScriptedDialogs& d, MainWindow& f) {
       LongInputTest::ReleaseMouseOver(*f.sectionList, kAlpha);
       d.AnswerYes();
     },
     [](MainWindow& f) { return f.sectionNameField; },
     [](MainWindow& f) { return f.renameSectionButton; }, ui::Mode::RenamingSection},
    {"subsection add",
     [](LongInputTest&, ScriptedDialogs&, MainWindow& f) {
       LongInputTest::ReleaseMouseOver(*f.sectionList, kAlpha);
     },
     [](MainWindow& f) { return f.subsectionNameField; },
     [](MainWindow& f) { return f.addSubsectionButton; }, ui::Mode::AddingSubsection},
    {"subsection rename",
     [](LongInputTest&, ScriptedDialogs& d, MainWindow& f) {
       LongInputTest::ReleaseMouseOver(*f.sectionList, kAlpha);
       LongInputTest::ReleaseMouseOver(*f.subsectionList, kFirst);
       d.AnswerYes();
     },
     [](MainWindow& f) { return f.subsectionNameField; },
     [](MainWindow& f) { return f.renameSubsectionButton; }, ui::Mode::RenamingSubsection},
};

// 32767 characters (what a name field holds) are a name; one more, or a
// paste of a whole text, is refused
// with the name left in the field for the user to shorten, and the file as it
// was.
TEST_F(LongInputTest, ANameLongerThanTheLimitIsRefusedNotCut) {
  for (const NameOperation& op : kOperations) {
    for (const int length : {256, kLongest, kLongest + 1, 100000}) {
      SCOPED_TRACE(std::string(op.name) + ", " + std::to_string(length) + " characters");
      MainWindow& f = StartWindow();
      op.open(*this, dialogs, f);
      MouseClick(*op.button(f));
      ASSERT_EQ(f.mode(), op.mode);
      dialogs.TakeBoxes();
      const std::string before = FileBytes();
      const QString name = QString(length, u'ж');
      Paste(*op.field(f), name);
      const QString typed = op.field(f)->text();
      ASSERT_FALSE(typed.isEmpty());

      MouseClick(*op.button(f));

      if (length <= kLongest) {
        EXPECT_TRUE(dialogs.TakeBoxes().empty());
        EXPECT_NE(f.mode(), op.mode);
        const StoredBase stored = ReadStoredBase();
        const bool section = op.field(f) == f.sectionNameField;
        EXPECT_TRUE(section ? stored.sections.contains(name)
                            : std::any_of(stored.records.begin(), stored.records.end(),
                                          [&](const FixtureRecord& r) { return r.name == name; }));
      } else {
        EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kTooLong}}));
        EXPECT_EQ(f.mode(), op.mode);
        EXPECT_EQ(op.field(f)->text(), typed);
        EXPECT_EQ(f.focusWidget(), op.field(f));
        EXPECT_EQ(FileBytes(), before);
      }
      CloseWindow();
      WriteBase({kAlpha, kBeta}, {{1, kFirst, QStringLiteral("Текст."), QStringLiteral("пример")}});
    }
  }
}

// Characters the base cannot hold: the user hears which, and either goes back
// to the name as typed (nothing written) or stores them as '?', which the
// field and the list then show.
TEST_F(LongInputTest, ANameTheCodePageCannotHoldIsStoredOnlyOnceConfirmed) {
  const QString typed = QStringLiteral("Git 😀 中 中");
  const QString stored = QStringLiteral("Git ? ? ?");
  for (const NameOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    MainWindow& f = StartWindow();
    op.open(*this, dialogs, f);
    MouseClick(*op.button(f));
    dialogs.TakeBoxes();
    const std::string before = FileBytes();
    Paste(*op.field(f), typed);

    dialogs.AnswerCancel();
    MouseClick(*op.button(f));
    EXPECT_EQ(dialogs.TakeBoxes(), std::vector<Box>{UnheldQuestion(QStringLiteral("😀 中"))});
    EXPECT_EQ(f.mode(), op.mode);
    EXPECT_EQ(op.field(f)->text(), typed);
    EXPECT_EQ(f.focusWidget(), op.field(f));
    EXPECT_EQ(FileBytes(), before);

    dialogs.AnswerYes();
    MouseClick(*op.button(f));
    EXPECT_EQ(dialogs.TakeBoxes(), std::vector<Box>{UnheldQuestion(QStringLiteral("😀 中"))});
    EXPECT_NE(f.mode(), op.mode);
    EXPECT_EQ(op.field(f)->text(), stored);
    EXPECT_TRUE(Items(*(op.field(f) == f.sectionNameField ? f.sectionList : f.subsectionList))
                    .contains(stored));
    CloseWindow();
    WriteBase({kAlpha, kBeta}, {{1, kFirst, QStringLiteral("Текст."), QStringLiteral("пример")}});
  }
}

// A name from a base written elsewhere, longer than the old limit of 255:
// accepted unchanged, it is refused as its own, like any unchanged rename.
TEST_F(LongInputTest, AnOldLongNameAcceptedUnchangedIsItsOwn) {
  const QString longSection(300, u'ж');
  const QString longSubsection(300, u'щ');
  WriteBase({longSection}, {{1, longSubsection, {}, {}}});
  MainWindow& f = StartWindow();
  ReleaseMouseOver(*f.sectionList, longSection);
  const std::string before = FileBytes();
  dialogs.AnswerYes();
  MouseClick(*f.renameSectionButton);
  MouseClick(*f.renameSectionButton);
  EXPECT_EQ(dialogs.TakeBoxes().back(),
            (Box{BoxKind::Message,
                 QStringLiteral("Такой раздел уже существует, введите другое название")}));
  EXPECT_EQ(f.sectionNameField->text(), longSection);
  MouseClick(*f.cancelSectionButton);

  ReleaseMouseOver(*f.sectionList, longSection);
  ReleaseMouseOver(*f.subsectionList, longSubsection);
  dialogs.AnswerYes();
  MouseClick(*f.renameSubsectionButton);
  MouseClick(*f.renameSubsectionButton);
  EXPECT_EQ(dialogs.TakeBoxes().back(),
            (Box{BoxKind::Message,
                 QStringLiteral("Такой подраздел уже существует, введите другое название")}));
  EXPECT_EQ(f.subsectionNameField->text(), longSubsection);
  EXPECT_EQ(FileBytes(), before);
}

// A name the base would store as one it has ("Git😃" as "Git?") is refused
// as taken at once: no question about the characters comes first.
TEST_F(LongInputTest, ATakenNameIsRefusedBeforeTheCodePageQuestion) {
  const QString taken = QStringLiteral("Git?");
  for (const NameOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    WriteBase({kAlpha, taken}, {{1, kFirst, {}, {}}, {1, taken, {}, {}}});
    MainWindow& f = StartWindow();
    op.open(*this, dialogs, f);
    MouseClick(*op.button(f));
    ASSERT_EQ(f.mode(), op.mode);
    dialogs.TakeBoxes();
    const std::string before = FileBytes();
    Paste(*op.field(f), QStringLiteral("Git😃"));

    MouseClick(*op.button(f));
    const bool section = op.field(f) == f.sectionNameField;
    EXPECT_EQ(dialogs.TakeBoxes(),
              (std::vector<Box>{
                  {BoxKind::Message, section ? QStringLiteral("Такой раздел уже существует, "
                                                              "введите другое название")
                                             : QStringLiteral("Такой подраздел уже существует, "
                                                              "введите другое название")}}));
    EXPECT_EQ(f.mode(), op.mode);
    EXPECT_EQ(op.field(f)->text(), QStringLiteral("Git😃"));
    EXPECT_EQ(FileBytes(), before);
    CloseWindow();
  }
}

}  // namespace
}  // namespace solvir::uitest

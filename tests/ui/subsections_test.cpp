// Subsections: selecting one and showing its texts, adding, renaming and
// deleting, through real clicks and keys on a real window; what reaches the
// base file is read back byte for byte or record by record.
#include <cerrno>
#include <functional>
#include <numeric>
#include <sstream>

#include "store/basefile.h"
#include "store/codepage.h"
#include "store/coding.h"
#include "store/file_io.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

const QString kSelectFirst = QStringLiteral("Сначала выберите подраздел в списке.");
const QString kExists = QStringLiteral("Такой подраздел уже существует, введите другое название");
// Both questions name the subsection they act on.
QString RenameQuestion(const QString& name) {
  return QStringLiteral("Изменить название подраздела?\nПодраздел: ") + name;
}
QString DeleteWarning(const QString& name) {
  return QStringLiteral("Удалить!? подраздел в месте с его описанием и примером?\nПодраздел: ") +
         name;
}
const QString kTableFull = QStringLiteral(
    "Это бета-версия программы базы данных.\nВы достигли максимума добавлений подразделов,\n "
    "перезапустите программу.");

const QString kNets = QStringLiteral("Сети");
const QString kBases = QStringLiteral("Базы");
const QString kLanguages = QStringLiteral("Языки");
const QString kBuild = QStringLiteral("Сборка");

// Four sections whose records are interleaved in the table. "Сети" holds "TCP"
// and "tcp", which differ only in case; the stored positions are deliberately
// out of order, since a section selection numbers them afresh. "Сборка" has
// a single subsection.
const QStringList kSections = {kNets, kBases, kLanguages, kBuild};
const std::vector<FixtureRecord> kRecords = {
    {1, QStringLiteral("TCP"), QStringLiteral("протокол"), QStringLiteral("connect()"), 7},
    {2, QStringLiteral("SQL"), QStringLiteral("запросы"), QStringLiteral("SELECT 1;"), 2},
    {1, QStringLiteral("tcp"), QStringLiteral("строчными"), QString(), 3},
    {4, QStringLiteral("CMake"), QStringLiteral("сборка"), QStringLiteral("cmake -B b"), 1},
    {3, QStringLiteral("C++"), QString(), QStringLiteral("int main() {}"), 1},
    {1, QStringLiteral("UDP"), QStringLiteral("датаграммы"), QStringLiteral("sendto()"), 1},
    {2, QStringLiteral("Индексы"), QString(), QString(), 1},
    {3, QStringLiteral("Go"), QStringLiteral("горутины"), QStringLiteral("go f()"), 2},
};

std::vector<FixtureRecord> WithoutPositions(std::vector<FixtureRecord> records) {
  for (FixtureRecord& r : records) r.position = 0;
  return records;
}

std::vector<FixtureRecord> WithoutSlot(std::vector<FixtureRecord> records, int slot) {
  records.erase(records.begin() + (slot - 1));
  return records;
}

// The fault hook fails step `nth` (counted from 0 over every kind of step)
// with ENOSPC, or, with `nth` -1, only records the steps taken.
class FaultHook {
 public:
  explicit FaultHook(int nth = -1) {
    io::SetFaultHook([this, nth](io::Op op, size_t&) {
      steps.push_back(op);
      return static_cast<int>(steps.size()) - 1 == nth ? ENOSPC : 0;
    });
  }
  ~FaultHook() { io::SetFaultHook(nullptr); }
  FaultHook(const FaultHook&) = delete;
  FaultHook& operator=(const FaultHook&) = delete;

  std::vector<io::Op> steps;
};

enum class Accept { Mouse, Enter, KeypadEnter };

class SubsectionsTest : public UiTest {
 protected:
  // The second press of an add or rename button, or Enter in its field.
  static void AcceptWith(MainWindow& f, QPushButton& button, Accept how) {
    switch (how) {
      case Accept::Mouse:
        MouseClick(button);
        break;
      case Accept::Enter:
        PressKey(*f.subsectionNameField, Qt::Key_Return);
        break;
      case Accept::KeypadEnter:
        PressKey(*f.subsectionNameField, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    }
  }

  MainWindow& StartWithBase() {
    WriteBase(kSections, kRecords);
    return StartWindow();
  }

  void SelectSection(const QString& name) { ReleaseMouseOver(*Form().sectionList, name); }
  void SelectSubsection(const QString& name) { ReleaseMouseOver(*Form().subsectionList, name); }
  void Select(const QString& section, const QString& subsection) {
    SelectSection(section);
    SelectSubsection(subsection);
  }

  // Positions the memory gives the records of `section`, in table order.
  std::vector<int32_t> PositionsOf(int32_t section) const {
    std::vector<int32_t> positions;
    for (const FixtureRecord& r : MemoryRecords())
      if (r.section == section) positions.push_back(r.position);
    return positions;
  }

  // Everything the subsection handlers may touch, in one comparable text.
  std::string State() const {
    const MainWindow& f = Form();
    std::ostringstream s;
    auto names = [&](const char* name, const QStringList& items, int current) {
      s << name << " [" << items.join(u'|').toStdString() << "] @" << current << '\n';
    };
    auto button = [&](const char* name, const QPushButton* b) {
      s << name << " \"" << b->text().toStdString() << "\" visible " << Visible(b) << '\n';
    };
    s << "lock " << LockBits() << " mode " << static_cast<int>(f.mode()) << " example "
      << f.exampleSwitched() << '\n';
    names("sections", MemorySections(), f.selection().CurrentSection());
    names("listed", ListedNames(), f.selection().SelectedSubsection());
    names("sectionList", Items(*f.sectionList), f.sectionList->CurrentRow());
    names("subsectionList", Items(*f.subsectionList), f.subsectionList->CurrentRow());
    s << "sEdit1 \"" << f.sectionNameField->text().toStdString() << "\"\n";
    s << "sEdit2 \"" << f.subsectionNameField->text().toStdString() << "\"\n";
    s << "panes \"" << f.descriptionPane->Text().toStdString() << "\" \""
      << f.examplePane->Text().toStdString() << "\" shown " << Visible(f.descriptionPane)
      << Visible(f.examplePane) << " read-only " << f.descriptionPane->isReadOnly()
      << f.examplePane->isReadOnly() << '\n';
    s << "labels \"" << f.paneCaption->text().toStdString() << "\" \""
      << f.subsectionsCaption->text().toStdString() << "\"\n";
    button("sBitBtn5", f.addSubsectionButton);
    button("sBitBtn6", f.renameSubsectionButton);
    button("sBitBtn9", f.editTextsButton);
    button("sBitBtn10", f.switchTextButton);
    button("sBitBtn11", f.cancelSubsectionButton);
    s << "current " << f.selection().CurrentRecord() << " count "
      << f.catalog().Header().recordCount << '\n';
    return s.str();
  }

  // The state a subsection selection leaves.
  void ExpectSubsectionSelected(const QString& name) {
    MainWindow& f = Form();
    EXPECT_EQ(LockBits(),
              LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5", "sBitBtn6", "sBitBtn8",
                          "sRichEdit1", "sRichEdit2", "sBitBtn2", "sBitBtn9", "sBitBtn10"}));
    EXPECT_EQ(f.subsectionNameField->text(), name);
    EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
    EXPECT_EQ(ListedNames().value(f.selection().SelectedSubsection()), name);
    EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), name);
    EXPECT_TRUE(f.selection().CurrentRecordIsSelected());
  }

  // Expects exactly one error box, starting with `firstLine`; returns its text.
  QString TakeError(const QString& firstLine) {
    const std::vector<Box> boxes = dialogs.TakeBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.empty()) return {};
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(firstLine)) << boxes[0].text.toStdString();
    return boxes[0].text;
  }
};

// ---------------------------------------------------------------------------
// Selection

TEST_F(SubsectionsTest, SelectionFindsTheRecordBySectionAndPlace) {
  struct Case {
    QString section, subsection;
    int32_t slot;
  };
  const Case cases[] = {
      {kNets, QStringLiteral("TCP"), 1},     {kNets, QStringLiteral("tcp"), 3},
      {kNets, QStringLiteral("UDP"), 6},     {kBases, QStringLiteral("Индексы"), 7},
      {kLanguages, QStringLiteral("Go"), 8}, {kBuild, QStringLiteral("CMake"), 4},
  };
  MainWindow& f = StartWithBase();
  const std::string before = FileBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsection.toStdString());
    Select(c.section, c.subsection);

    const FixtureRecord& expected = kRecords[static_cast<size_t>(c.slot - 1)];
    EXPECT_EQ(f.selection().CurrentRecord(), c.slot);
    EXPECT_EQ(f.descriptionPane->Text(), expected.description);
    EXPECT_EQ(f.examplePane->Text(), expected.example);
    ExpectSubsectionSelected(c.subsection);
    EXPECT_TRUE(Visible(f.descriptionPane));
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
  }
  // The section's records are numbered in table order, whatever the file said.
  SelectSection(kNets);
  EXPECT_EQ(ListedNames(), (QStringList{"TCP", "tcp", "UDP"}));
  EXPECT_EQ(PositionsOf(1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(FileBytes(), before) << "a selection writes nothing";
}

// The example view and a pending text edit are left; the stored texts come
// back into the panes.
TEST_F(SubsectionsTest, SelectingAgainReturnsToTheStoredDescription) {
  struct Road {
    const char* what;
    std::function<void(MainWindow&)> leave;
  };
  const Road roads[] = {
      {"the example shown, then a click on the list",
       [this](MainWindow&) { SelectSubsection(QStringLiteral("UDP")); }},
      // While texts are edited the list is locked, so only the window's own
      // selection (as the search makes it) can leave the edit.
      {"an edit of the example pending, then a selection by the window",
       [this](MainWindow& f) {
         dialogs.AnswerYes();
         MouseClick(*f.editTextsButton);
         EXPECT_EQ(dialogs.TakeBoxes(),
                   (std::vector<Box>{{BoxKind::Confirmation, QStringLiteral("Изменить пример?")}}));
         ASSERT_EQ(f.mode(), ui::Mode::EditingTexts);
         ASSERT_FALSE(f.examplePane->isReadOnly());
         PressKey(*f.examplePane, Qt::Key_A, Qt::ControlModifier);
         PressKey(*f.examplePane, Qt::Key_Delete);
         Type(*f.examplePane, QStringLiteral("не сохранено"));
         ASSERT_EQ(f.examplePane->Text(), QStringLiteral("не сохранено"));
         f.ShowSubsection(static_cast<int>(ListedNames().indexOf(QStringLiteral("UDP"))));
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    std::filesystem::remove(BaseFileName);
    MainWindow& f = StartWithBase();
    const std::string before = FileBytes();
    Select(kNets, QStringLiteral("UDP"));
    MouseClick(*f.switchTextButton);
    ASSERT_TRUE(Visible(f.examplePane));

    road.leave(f);

    EXPECT_FALSE(f.exampleSwitched());
    EXPECT_EQ(Caption(*f.switchTextButton), QStringLiteral("Пример"));
    EXPECT_NE(f.mode(), ui::Mode::EditingTexts);
    EXPECT_EQ(Caption(*f.editTextsButton), QStringLiteral("Изменить"));
    EXPECT_TRUE(Visible(f.descriptionPane));
    EXPECT_FALSE(Visible(f.examplePane));
    EXPECT_TRUE(f.descriptionPane->isReadOnly());
    EXPECT_TRUE(f.examplePane->isReadOnly());
    EXPECT_EQ(f.paneCaption->text(), QStringLiteral("Описание:"));
    EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("датаграммы"));
    EXPECT_EQ(f.examplePane->Text(), QStringLiteral("sendto()"));
    ExpectSubsectionSelected(QStringLiteral("UDP"));
    EXPECT_EQ(FileBytes(), before);
    CloseWindow();
  }
}

// Only a left release selects; the keyboard moves the highlight and nothing else.
TEST_F(SubsectionsTest, OnlyALeftReleaseSelects) {
  MainWindow& f = StartWithBase();
  Select(kNets, QStringLiteral("TCP"));
  const std::string before = State();

  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button);
    ReleaseMouseOver(*f.subsectionList, QStringLiteral("tcp"), button);
    EXPECT_EQ(State(), before);
  }
  EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("TCP"));
  EXPECT_EQ(f.selection().CurrentRecord(), 1);

  SelectSubsection(QStringLiteral("tcp"));
  EXPECT_EQ(f.selection().CurrentRecord(), 3);
}

// With nothing highlighted, a release over the empty part of the list selects nothing.
TEST_F(SubsectionsTest, ReleaseWithNothingHighlightedChangesNothing) {
  MainWindow& f = StartWithBase();
  Select(kNets, QStringLiteral("tcp"));
  MouseClick(*f.cancelSubsectionButton);  // clears both subsection selections and the panes
  const std::string before = State();
  ReleaseMouseOverEmptyPart(*f.subsectionList);
  EXPECT_EQ(State(), before);
}

// ---------------------------------------------------------------------------
// Adding

TEST_F(SubsectionsTest, AddAppendsOneRecordAndRewritesTheHeader) {
  for (const Accept how : {Accept::Mouse, Accept::Enter, Accept::KeypadEnter}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::filesystem::remove(BaseFileName);
    WriteBase(kSections, kRecords);
    // An older date, so that the header rewrite shows.
    std::string bytes = FileBytes();
    BaseHeader hat = DecodeHeader(bytes.data());
    hat.savedDate = kToday - 30;
    EncodeHeader(hat, bytes.data());
    WriteFileBytes(BaseFileName, bytes);
    MainWindow& f = StartWindow();
    Select(kNets, QStringLiteral("UDP"));

    MouseClick(*f.addSubsectionButton);
    EXPECT_EQ(Caption(*f.addSubsectionButton), QStringLiteral("Принять"));
    EXPECT_EQ(f.mode(), ui::Mode::AddingSubsection);
    EXPECT_TRUE(Visible(f.cancelSubsectionButton));
    EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn5"}));
    EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("UDP"))
        << "the field keeps the last name";
    EXPECT_EQ(f.descriptionPane->Text(), QString());
    Retype(*f.subsectionNameField, QStringLiteral("   Новый раздел сети  "));
    AcceptWith(f, *f.addSubsectionButton, how);

    // The file: the old bytes under a new header, and one record behind them.
    const std::string after = FileBytes();
    BaseHeader newHat = hat;
    newHat.recordCount = 9;
    newHat.savedDate = kToday;
    newHat.listLength = DecodeFixed32(bytes.data() + HeaderSize);  // memory's, as read
    std::string header(HeaderSize, '\0');
    EncodeHeader(newHat, header.data());
    std::string record;
    PutFixed32(&record, 1);
    PutFixed32(&record, 4);
    PutLengthPrefixed(&record, CryptText(ToBaseText(u"Новый раздел сети"), hat));
    PutFixed32(&record, 0);
    PutFixed32(&record, 0);
    EXPECT_EQ(after, header + bytes.substr(HeaderSize) + record);

    // The window.
    const QString name = QStringLiteral("Новый раздел сети");
    EXPECT_EQ(f.subsectionNameField->text(), name);
    EXPECT_EQ(ListedNames(), (QStringList{"TCP", "tcp", "UDP", name}));
    EXPECT_EQ(f.selection().SelectedSubsection(), 3);
    EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), name);
    EXPECT_EQ(f.subsectionList->Count(), 4);
    EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[4]:"));
    EXPECT_EQ(Caption(*f.addSubsectionButton), QStringLiteral("Добавить"));
    EXPECT_EQ(f.mode(), ui::Mode::ChoosingSubsection);
    EXPECT_FALSE(Visible(f.cancelSubsectionButton));
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
    EXPECT_EQ(f.descriptionPane->Text(), QString());
    EXPECT_EQ(f.examplePane->Text(), QString());
    EXPECT_EQ(f.selection().CurrentRecord(), 6)
        << "the new subsection becomes current only when picked";
    EXPECT_EQ(f.catalog().Header().savedDate, kToday);
    EXPECT_EQ(MemoryRecords().back(), (FixtureRecord{1, name, QString(), QString(), 4}));

    // Picking it makes it the current subsection, with empty texts.
    SelectSubsection(name);
    EXPECT_EQ(f.selection().CurrentRecord(), 9);
    ExpectSubsectionSelected(name);
    CloseWindow();
  }
}

// A name is unique within its section only, by exact text.
TEST_F(SubsectionsTest, AddRefusesANameTheSectionHas) {
  struct Case {
    const char* what;
    QString section;
    QString typed;
    bool refused;
  };
  const Case cases[] = {
      {"same name", kNets, QStringLiteral("tcp"), true},
      {"same name with blanks around it", kNets, QStringLiteral("  UDP "), true},
      {"another case", kNets, QStringLiteral("Udp"), false},
      {"a name of another section", kLanguages, QStringLiteral("TCP"), false},
      {"an empty name, the first in the section", kBuild, QStringLiteral("   "), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(BaseFileName);
    MainWindow& f = StartWithBase();
    const std::string before = FileBytes();
    SelectSection(c.section);
    const QStringList listed = ListedNames();
    const QString name = c.typed.trimmed();

    MouseClick(*f.addSubsectionButton);
    Retype(*f.subsectionNameField, c.typed);
    MouseClick(*f.addSubsectionButton);

    if (c.refused) {
      EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kExists}}));
      EXPECT_EQ(FileBytes(), before);
      EXPECT_EQ(f.catalog().Header().recordCount, 8);
      EXPECT_EQ(ListedNames(), listed);
      // The clash is highlighted in both lists, and the add mode is on again.
      EXPECT_EQ(ListedNames().value(f.selection().SelectedSubsection()), name);
      EXPECT_EQ(f.subsectionList->Item(f.subsectionList->CurrentRow()), name);
      EXPECT_EQ(f.subsectionNameField->text(), name);
      EXPECT_EQ(f.mode(), ui::Mode::AddingSubsection);
      EXPECT_EQ(Caption(*f.addSubsectionButton), QStringLiteral("Принять"));
      EXPECT_TRUE(Visible(f.cancelSubsectionButton));
      EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn5"}));
      // Esc leaves the mode; nothing was stored.
      PressKey(*f.subsectionNameField, Qt::Key_Escape);
      EXPECT_EQ(f.mode(), ui::Mode::ChoosingSubsection);
      EXPECT_EQ(f.subsectionNameField->text(), QString());
      EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
      EXPECT_EQ(FileBytes(), before);
    } else {
      EXPECT_TRUE(dialogs.Boxes().empty());
      const StoredBase stored = ReadStoredBase();
      ASSERT_EQ(stored.records.size(), 9u);
      EXPECT_EQ(stored.records.back().name, name);
      EXPECT_EQ(stored.records.back().section, kSections.indexOf(c.section) + 1);
      EXPECT_EQ(ListedNames(), listed + QStringList{name});
    }
    CloseWindow();
  }
}

TEST_F(SubsectionsTest, EscInTheAddModeStoresNothing) {
  MainWindow& f = StartWithBase();
  const std::string before = FileBytes();
  Select(kNets, QStringLiteral("UDP"));
  MouseClick(*f.addSubsectionButton);
  Retype(*f.subsectionNameField, QStringLiteral("Черновик"));
  PressKey(*f.subsectionNameField, Qt::Key_Escape);

  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(f.catalog().Header().recordCount, 8);
  EXPECT_EQ(ListedNames(), (QStringList{"TCP", "tcp", "UDP"}));
  EXPECT_EQ(f.subsectionNameField->text(), QString());
  EXPECT_EQ(Caption(*f.addSubsectionButton), QStringLiteral("Добавить"));
  EXPECT_FALSE(Visible(f.cancelSubsectionButton));
  EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
  EXPECT_EQ(f.selection().CurrentSection(), 0) << "the section stays current";
}

// A run that starts with N records takes N + 99; a delete frees a slot again.
TEST_F(SubsectionsTest, TheTableTakes99AddsPerRun) {
  MainWindow& f = StartWithBase();
  ASSERT_EQ(static_cast<int>(f.catalog().Capacity()), 108);
  SelectSection(kBuild);
  auto add = [&](const QString& name) {
    MouseClick(*f.addSubsectionButton);
    f.subsectionNameField->setText(name);
    MouseClick(*f.addSubsectionButton);
  };
  for (int i = 1; i <= 99; ++i) add(QStringLiteral("п%1").arg(i));
  ASSERT_TRUE(dialogs.Boxes().empty());
  ASSERT_EQ(f.catalog().Header().recordCount, 107);
  const std::string full = FileBytes();
  const QStringList listed = ListedNames();

  add(QStringLiteral("сотый"));

  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kTableFull}}));
  EXPECT_EQ(FileBytes(), full);
  EXPECT_EQ(f.catalog().Header().recordCount, 107);
  EXPECT_EQ(ListedNames(), listed);
  EXPECT_EQ(Caption(*f.addSubsectionButton), QStringLiteral("Принять"));
  EXPECT_EQ(f.mode(), ui::Mode::AddRefused);
  EXPECT_FALSE(Visible(f.cancelSubsectionButton));
  EXPECT_FALSE(Enabled(f.subsectionNameField));
  EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("сотый"));
  EXPECT_EQ(LockBits(), LockBitsOf({"sBitBtn5"}));

  // The next press opens the add mode again, from which Esc leads out.
  MouseClick(*f.addSubsectionButton);
  EXPECT_EQ(f.mode(), ui::Mode::AddingSubsection);
  EXPECT_TRUE(Visible(f.cancelSubsectionButton));
  PressKey(*f.subsectionNameField, Qt::Key_Escape);
  EXPECT_EQ(Caption(*f.addSubsectionButton), QStringLiteral("Добавить"));

  // A delete frees a slot, which the next add takes.
  SelectSubsection(QStringLiteral("п50"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSubsectionButton);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);
  add(QStringLiteral("сотый"));
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_EQ(f.catalog().Header().recordCount, 107);
  EXPECT_EQ(ReadStoredBase().records.back().name, QStringLiteral("сотый"));
}

// ---------------------------------------------------------------------------
// Renaming

TEST_F(SubsectionsTest, RenameRewritesTheBaseWithTheNewName) {
  for (const Accept how : {Accept::Mouse, Accept::Enter}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::filesystem::remove(BaseFileName);
    MainWindow& f = StartWithBase();
    Select(kNets, QStringLiteral("tcp"));
    MouseClick(*f.switchTextButton);  // the example is shown while renaming

    // While the question is open the window still shows the subsection
    // selected; the rename mode begins with the answer.
    dialogs.onBox = [&](const Box&) {
      EXPECT_EQ(f.mode(), ui::Mode::SubsectionSelected);
      EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Изменить"));
      EXPECT_FALSE(Visible(f.cancelSubsectionButton));
    };
    dialogs.AnswerYes();
    MouseClick(*f.renameSubsectionButton);
    dialogs.onBox = nullptr;
    EXPECT_EQ(dialogs.TakeBoxes(),
              (std::vector<Box>{{BoxKind::Confirmation, RenameQuestion(QStringLiteral("tcp"))}}));
    EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn6"}));
    EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Принять"));
    EXPECT_TRUE(Visible(f.cancelSubsectionButton));
    Retype(*f.subsectionNameField, QStringLiteral(" Ткп "));
    AcceptWith(f, *f.renameSubsectionButton, how);

    const QString name = QStringLiteral("Ткп");
    std::vector<FixtureRecord> expected = kRecords;
    expected[2].name = name;
    EXPECT_EQ(WithoutPositions(ReadStoredBase().records), WithoutPositions(expected));
    EXPECT_EQ(ReadStoredBase().hat.savedDate, kToday);
    EXPECT_EQ(WithoutPositions(MemoryRecords()), WithoutPositions(expected));
    EXPECT_EQ(ListedNames(), (QStringList{"TCP", name, "UDP"}));
    EXPECT_EQ(f.selection().SelectedSubsection(), 1);
    EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Изменить"));
    EXPECT_NE(f.mode(), ui::Mode::RenamingSubsection);
    EXPECT_FALSE(Visible(f.cancelSubsectionButton));
    EXPECT_EQ(f.selection().CurrentRecord(), 3);
    ExpectSubsectionSelected(name);
    EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[3]:"));
    // The panes keep the texts; the view is the description, and the switch
    // offers the example.
    EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("строчными"));
    EXPECT_TRUE(Visible(f.descriptionPane));
    EXPECT_FALSE(f.exampleSwitched());
    EXPECT_EQ(Caption(*f.switchTextButton), QStringLiteral("Пример"));
    CloseWindow();
  }
}

// A taken name, the subsection's own included, is refused and the mode comes
// back at once without a second question.
TEST_F(SubsectionsTest, RenameRefusesATakenNameWithoutAskingAgain) {
  const QString taken[] = {QStringLiteral("tcp"), QStringLiteral(" TCP ")};
  for (const QString& typed : taken) {
    SCOPED_TRACE(typed.toStdString());
    std::filesystem::remove(BaseFileName);
    MainWindow& f = StartWithBase();
    const std::string before = FileBytes();
    Select(kNets, QStringLiteral("tcp"));
    dialogs.AnswerYes();
    MouseClick(*f.renameSubsectionButton);
    Retype(*f.subsectionNameField, typed);
    PressKey(*f.subsectionNameField, Qt::Key_Return);

    EXPECT_EQ(dialogs.TakeBoxes(),
              (std::vector<Box>{{BoxKind::Confirmation, RenameQuestion(QStringLiteral("tcp"))},
                                {BoxKind::Message, kExists}}));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(f.mode(), ui::Mode::RenamingSubsection);
    EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Принять"));
    EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn6"}));
    EXPECT_EQ(f.subsectionNameField->text(), typed.trimmed());
    EXPECT_EQ(ListedNames(), (QStringList{"TCP", "tcp", "UDP"}));
    EXPECT_EQ(f.selection().SelectedSubsection(), 1) << "the renamed entry stays selected";

    // The next accept goes through at once.
    Retype(*f.subsectionNameField, QStringLiteral("tcp2"));
    PressKey(*f.subsectionNameField, Qt::Key_Return);
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_EQ(ReadStoredBase().records[2].name, QStringLiteral("tcp2"));
    ExpectSubsectionSelected(QStringLiteral("tcp2"));
    CloseWindow();
  }
}

TEST_F(SubsectionsTest, RenameDeclinedAtTheQuestionCancelsTheMode) {
  MainWindow& f = StartWithBase();
  const std::string before = FileBytes();
  Select(kNets, QStringLiteral("tcp"));

  dialogs.AnswerCancel();
  MouseClick(*f.renameSubsectionButton);

  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::Confirmation, RenameQuestion(QStringLiteral("tcp"))}}));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(f.mode(), ui::Mode::ChoosingSubsection);
  EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Изменить"));
  EXPECT_FALSE(Visible(f.cancelSubsectionButton));
  EXPECT_EQ(f.subsectionNameField->text(), QString());
  EXPECT_EQ(f.selection().SelectedSubsection(), -1);
  EXPECT_EQ(f.subsectionList->CurrentRow(), -1);
  EXPECT_EQ(f.descriptionPane->Text(), QString());
  EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
  EXPECT_EQ(f.selection().CurrentSection(), 0);

  // Selected again, the rename asks again.
  SelectSubsection(QStringLiteral("tcp"));
  dialogs.AnswerYes();
  MouseClick(*f.renameSubsectionButton);
  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::Confirmation, RenameQuestion(QStringLiteral("tcp"))}}));
  EXPECT_EQ(f.mode(), ui::Mode::RenamingSubsection);
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(SubsectionsTest, DeleteRewritesTheBaseAndMovesLaterRecordsDown) {
  struct Case {
    const char* what;
    QString section, subsection;
    int32_t slot;
    QStringList remaining;  // the section's subsections afterwards, in table order
  };
  const Case cases[] = {
      {"in the middle of the table", kNets, QStringLiteral("tcp"), 3, {"TCP", "UDP"}},
      {"first of its section", kNets, QStringLiteral("TCP"), 1, {"tcp", "UDP"}},
      {"last in the table", kLanguages, QStringLiteral("Go"), 8, {"C++"}},
      {"the only one of its section", kBuild, QStringLiteral("CMake"), 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(BaseFileName);
    MainWindow& f = StartWithBase();
    Select(c.section, c.subsection);
    const int32_t section = kSections.indexOf(c.section) + 1;

    dialogs.AnswerYes();
    MouseClick(*f.deleteSubsectionButton);
    EXPECT_EQ(dialogs.TakeBoxes(),
              (std::vector<Box>{{BoxKind::Warning, DeleteWarning(c.subsection)}}));

    // The file and the table hold the same records, the later ones one slot down.
    const std::vector<FixtureRecord> expected = WithoutPositions(WithoutSlot(kRecords, c.slot));
    const StoredBase stored = ReadStoredBase();
    EXPECT_EQ(stored.hat.recordCount, 7);
    EXPECT_EQ(stored.headerListLength, stored.hat.listLength);
    EXPECT_EQ(WithoutPositions(stored.records), expected);
    EXPECT_EQ(WithoutPositions(MemoryRecords()), expected);
    std::vector<int32_t> numbered(static_cast<size_t>(c.remaining.size()));
    std::iota(numbered.begin(), numbered.end(), 1);
    EXPECT_EQ(PositionsOf(section), numbered);

    // The window: the section stays, no subsection is selected.
    EXPECT_EQ(ListedNames(), c.remaining);
    EXPECT_EQ(f.subsectionList->Count(), c.remaining.size());
    EXPECT_EQ(f.selection().SelectedSubsection(), -1);
    EXPECT_EQ(f.subsectionList->CurrentRow(), -1);
    EXPECT_EQ(f.subsectionsCaption->text(),
              QStringLiteral("Список подразделов[%1]:").arg(c.remaining.size()));
    EXPECT_EQ(f.subsectionNameField->text(), QString());
    EXPECT_EQ(f.descriptionPane->Text(), QString());
    EXPECT_EQ(f.examplePane->Text(), QString());
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5", "sRichEdit1",
                                      "sRichEdit2", "sBitBtn2", "sBitBtn10"}));
    EXPECT_EQ(f.selection().CurrentRecord(), 0);
    EXPECT_EQ(f.mode(), ui::Mode::SubsectionGone);
    EXPECT_EQ(MemorySections(), kSections);
    EXPECT_EQ(f.selection().CurrentSection(), section - 1);
    EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), c.section);
    EXPECT_EQ(f.sectionsCaption->text(), QStringLiteral("Список разделов[4]:"));

    // An add to the same section takes the freed slot at the end of the table.
    MouseClick(*f.addSubsectionButton);
    Retype(*f.subsectionNameField, QStringLiteral("новый"));
    PressKey(*f.subsectionNameField, Qt::Key_Return);
    const std::vector<FixtureRecord> grown = ReadStoredBase().records;
    ASSERT_EQ(grown.size(), 8u);
    EXPECT_EQ(grown.back(), (FixtureRecord{section, QStringLiteral("новый"), QString(), QString(),
                                           static_cast<int32_t>(c.remaining.size()) + 1}));
    EXPECT_EQ(WithoutPositions(MemoryRecords()), WithoutPositions(grown));
    CloseWindow();
  }
}

TEST_F(SubsectionsTest, DeleteAnsweredWithCancelChangesNothing) {
  MainWindow& f = StartWithBase();
  Select(kNets, QStringLiteral("tcp"));
  const std::string bytes = FileBytes();
  const std::string before = State();

  dialogs.AnswerCancel();
  MouseClick(*f.deleteSubsectionButton);

  EXPECT_EQ(dialogs.TakeBoxes(),
            (std::vector<Box>{{BoxKind::Warning, DeleteWarning(QStringLiteral("tcp"))}}));
  EXPECT_EQ(State(), before);
  EXPECT_EQ(FileBytes(), bytes);
}

// After a delete, or a cancel, the current record and the selected place no
// longer name the same subsection: neither the rename nor the delete may write.
// The window locks both buttons then; the catalog refuses as well, which shows
// once the pairing is broken the same way behind a selection that left them
// enabled.
TEST_F(SubsectionsTest, RenameAndDeleteRefuseWithoutASelectedSubsection) {
  struct Road {
    const char* what;
    std::function<void(MainWindow&)> leave;
    // What the road leaves in the catalog, done to a fresh selection.
    std::function<void(ui::Selection&)> breakPairing;
  };
  const Road roads[] = {
      {"after deleting a subsection in the middle of the table",
       [this](MainWindow& f) {
         dialogs.AnswerYes();
         MouseClick(*f.deleteSubsectionButton);
         EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
       },
       [](ui::Selection& s) { s.ForgetCurrentRecord(); }},
      {"after leaving the rename mode by Esc",
       [this](MainWindow& f) {
         dialogs.AnswerYes();
         MouseClick(*f.renameSubsectionButton);
         PressKey(*f.subsectionNameField, Qt::Key_Escape);
         EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
       },
       [](ui::Selection& s) { s.ClearSubsection(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    std::filesystem::remove(BaseFileName);
    MainWindow& f = StartWithBase();
    Select(kNets, QStringLiteral("tcp"));
    road.leave(f);
    const std::string bytes = FileBytes();
    const std::vector<FixtureRecord> records = MemoryRecords();
    EXPECT_FALSE(f.selection().CurrentRecordIsSelected());

    // Clicks on the locked buttons reach nothing.
    EXPECT_FALSE(Enabled(f.renameSubsectionButton));
    EXPECT_FALSE(Enabled(f.deleteSubsectionButton));
    MouseClick(*f.renameSubsectionButton);
    MouseClick(*f.deleteSubsectionButton);
    EXPECT_TRUE(dialogs.TakeBoxes().empty());

    // A selection whose pairing the road's way has broken.
    auto stale = [&] {
      SelectSubsection(QStringLiteral("UDP"));
      road.breakPairing(f.selection());
      ASSERT_TRUE(Enabled(f.renameSubsectionButton));
      ASSERT_TRUE(Enabled(f.deleteSubsectionButton));
    };
    // The rename, accepted by a click and by Enter: the question and the
    // mode as usual, then the refusal and back to choosing.
    for (const bool byEnter : {false, true}) {
      SCOPED_TRACE(byEnter ? "Enter" : "click");
      stale();
      dialogs.AnswerYes();
      MouseClick(*f.renameSubsectionButton);
      EXPECT_EQ(f.mode(), ui::Mode::RenamingSubsection);
      Retype(*f.subsectionNameField, QStringLiteral("чужое имя"));
      if (byEnter)
        PressKey(*f.subsectionNameField, Qt::Key_Return);
      else
        MouseClick(*f.renameSubsectionButton);
      EXPECT_EQ(dialogs.TakeBoxes(),
                (std::vector<Box>{{BoxKind::Confirmation, RenameQuestion(QStringLiteral("UDP"))},
                                  {BoxKind::Message, kSelectFirst}}));
      EXPECT_EQ(f.mode(), ui::Mode::ChoosingSubsection);
      EXPECT_EQ(Caption(*f.renameSubsectionButton), QStringLiteral("Изменить"));
      EXPECT_FALSE(Visible(f.cancelSubsectionButton));
      EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
    }
    // The delete refuses before it asks.
    stale();
    MouseClick(*f.deleteSubsectionButton);
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kSelectFirst}}));

    EXPECT_EQ(MemoryRecords(), records);
    EXPECT_EQ(FileBytes(), bytes);
    // A fresh selection makes both usable again.
    SelectSubsection(QStringLiteral("UDP"));
    ExpectSubsectionSelected(QStringLiteral("UDP"));
    CloseWindow();
  }
}

// ---------------------------------------------------------------------------
// Failed writes: every I/O step of each operation is made to fail in turn.

class SubsectionFailedWriteTest : public SubsectionsTest {
 protected:
  // Runs `act` once cleanly to learn its I/O steps, then once per step with
  // that step failing, each time on a fresh base and window set up by
  // `prepare`; `check` looks at the outcome with the file as it was before.
  void ForEveryStep(const std::function<void(MainWindow&)>& prepare,
                    const std::function<void(MainWindow&)>& act,
                    const std::function<void(MainWindow&, const std::string& before)>& check) {
    auto start = [&]() -> MainWindow& {
      CloseWindow();
      std::filesystem::remove(BaseFileName);
      MainWindow& f = StartWithBase();
      prepare(f);
      return f;
    };
    std::vector<io::Op> steps;
    {
      MainWindow& f = start();
      FaultHook recorder;
      act(f);
      steps = recorder.steps;
    }
    dialogs.TakeBoxes();
    ASSERT_GT(steps.size(), 3u);
    for (size_t nth = 0; nth < steps.size(); ++nth) {
      SCOPED_TRACE("failing step " + std::to_string(nth) + " (op " +
                   std::to_string(static_cast<int>(steps[nth])) + ")");
      MainWindow& f = start();
      const std::string before = FileBytes();
      {
        FaultHook hook(static_cast<int>(nth));
        act(f);
      }
      check(f, before);
      if (HasFatalFailure()) return;
    }
  }
};

TEST_F(SubsectionFailedWriteTest, AFailedAddLeavesNoTrace) {
  const QString name = QStringLiteral("Новый");
  int failed = 0;
  ForEveryStep(
      [&](MainWindow& f) {
        Select(kNets, QStringLiteral("UDP"));
        MouseClick(*f.addSubsectionButton);
        f.subsectionNameField->setText(name);
      },
      [&](MainWindow& f) { MouseClick(*f.addSubsectionButton); },
      [&](MainWindow& f, const std::string& before) {
        if (dialogs.Boxes().empty()) {  // the failing step did not matter
          EXPECT_EQ(ReadStoredBase().records.size(), 9u);
          return;
        }
        ++failed;
        TakeError(QStringLiteral("Не удалось дописать подраздел в базу Quilmar_Base.kbf."));
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(f.catalog().Header().recordCount, 8);
        EXPECT_EQ(MemoryRecords().size(), 8u);
        EXPECT_TRUE(f.catalog().Record(9).name.empty());
        EXPECT_EQ(f.catalog().Record(9).section, 0);
        EXPECT_EQ(ListedNames(), (QStringList{"TCP", "tcp", "UDP"}));
        EXPECT_EQ(f.subsectionList->Count(), 3);
        EXPECT_EQ(IndexOf(*f.subsectionList, name), -1);
        EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[3]:"));
        EXPECT_EQ(f.mode(), ui::Mode::ChoosingSubsection);
        EXPECT_EQ(f.subsectionNameField->text(), name);
        // Another try goes through, into the same slot.
        MouseClick(*f.addSubsectionButton);
        MouseClick(*f.addSubsectionButton);
        EXPECT_TRUE(dialogs.Boxes().empty());
        EXPECT_EQ(WithoutPositions(ReadStoredBase().records), WithoutPositions(MemoryRecords()));
        EXPECT_EQ(QString::fromStdU16String(f.catalog().Name(9)), name);
      });
  EXPECT_GT(failed, 0);
}

TEST_F(SubsectionFailedWriteTest, AFailedRenameKeepsTheOldName) {
  const QString oldName = QStringLiteral("tcp");
  const QString newName = QStringLiteral("ТСП");
  int failed = 0;
  ForEveryStep(
      [&](MainWindow& f) {
        Select(kNets, oldName);
        dialogs.AnswerYes();
        MouseClick(*f.renameSubsectionButton);
        dialogs.TakeBoxes();
        f.subsectionNameField->setText(newName);
      },
      [&](MainWindow& f) { MouseClick(*f.renameSubsectionButton); },
      [&](MainWindow& f, const std::string& before) {
        if (dialogs.Boxes().empty()) {
          EXPECT_EQ(ReadStoredBase().records[2].name, newName);
          return;
        }
        ++failed;
        TakeError(QStringLiteral("Не удалось записать базу Quilmar_Base.kbf."));
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(QString::fromStdU16String(f.catalog().Name(3)), oldName);
        EXPECT_EQ(ListedNames(), (QStringList{"TCP", oldName, "UDP"}));
        EXPECT_EQ(IndexOf(*f.subsectionList, newName), -1);
        ExpectSubsectionSelected(oldName);
        EXPECT_EQ(f.selection().CurrentRecord(), 3);
      });
  EXPECT_GT(failed, 0);
}

// Whatever step fails, memory describes the file: the old base when the
// rewrite failed, the new one when it went through (or, when the new base
// cannot be read back, no further write is made).
TEST_F(SubsectionFailedWriteTest, AFailedDeleteLeavesMemoryAndFileAgreeing) {
  const std::vector<FixtureRecord> after = WithoutPositions(WithoutSlot(kRecords, 3));
  int oldBase = 0, reloaded = 0, unusable = 0;
  ForEveryStep(
      [&](MainWindow&) {
        Select(kNets, QStringLiteral("tcp"));
        dialogs.AnswerYes();
      },
      [&](MainWindow& f) { MouseClick(*f.deleteSubsectionButton); },
      [&](MainWindow& f, const std::string& before) {
        std::vector<Box> boxes = dialogs.TakeBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], (Box{BoxKind::Warning, DeleteWarning(QStringLiteral("tcp"))}));
        const QString error = boxes.size() > 1 ? boxes[1].text : QString();
        EXPECT_LE(boxes.size(), 2u);

        if (FileBytes() == before) {
          ++oldBase;
          EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось записать базу")))
              << error.toStdString();
          std::vector<FixtureRecord> unchanged = kRecords;
          unchanged[0].position = 1;  // as the section selection numbered them
          unchanged[2].position = 2;
          unchanged[5].position = 3;
          EXPECT_EQ(MemoryRecords(), unchanged);
          EXPECT_EQ(ListedNames(), (QStringList{"TCP", "tcp", "UDP"}));
          EXPECT_EQ(f.subsectionList->Count(), 3);
          EXPECT_TRUE(f.catalog().File().Usable());
          // The subsection is still there, and stays selected (the window
          // used to leave it half locked instead).
          ExpectSubsectionSelected(QStringLiteral("tcp"));
          EXPECT_EQ(f.selection().CurrentRecord(), 3);
          return;
        }
        EXPECT_EQ(WithoutPositions(ReadStoredBase().records), after);
        EXPECT_EQ(ListedNames(), (QStringList{"TCP", "UDP"}));
        EXPECT_EQ(f.subsectionList->Count(), 2);
        EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[2]:"));
        EXPECT_EQ(f.selection().CurrentRecord(), 0);
        EXPECT_FALSE(Enabled(f.editTextsButton));
        if (!error.isEmpty()) {
          EXPECT_TRUE(error.startsWith(QStringLiteral("Подраздел «tcp» удалён из базы.\n")))
              << error.toStdString();
        }
        EXPECT_EQ(WithoutPositions(MemoryRecords()), after);
        EXPECT_EQ(f.catalog().Header().recordCount, 7);
        if (f.catalog().File().Usable()) {
          ++reloaded;
          return;
        }
        // The file could not be read back: nothing may write any more.
        ++unusable;
        EXPECT_TRUE(error.contains(QStringLiteral("перезапустите программу")))
            << error.toStdString();
        const std::string newBase = FileBytes();
        SelectSubsection(QStringLiteral("UDP"));
        EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("датаграммы"));
        dialogs.AnswerYes();
        MouseClick(*f.deleteSubsectionButton);
        const std::vector<Box> refused = dialogs.TakeBoxes();
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_TRUE(refused[1].text.startsWith(
            QStringLiteral("Изменения в базу Quilmar_Base.kbf не записываются.")));
        EXPECT_EQ(FileBytes(), newBase);
      });
  EXPECT_GT(oldBase, 0);
  EXPECT_GT(reloaded, 0);
  EXPECT_EQ(unusable, 0);  // one failed read-back is tried again
}

// A new base that cannot be read back at all: memory still shows what the file
// holds, and nothing is written any more in this run.
TEST_F(SubsectionFailedWriteTest, ABaseThatCannotBeReadBackTakesNoMoreWrites) {
  MainWindow& f = StartWithBase();
  Select(kNets, QStringLiteral("tcp"));
  dialogs.AnswerYes();
  bool replaced = false;
  io::SetFaultHook([&](io::Op op, size_t&) {
    if (op == io::Op::Rename) replaced = true;
    return replaced && op == io::Op::Read ? EIO : 0;
  });
  MouseClick(*f.deleteSubsectionButton);
  io::SetFaultHook(nullptr);

  const std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Подраздел «tcp» удалён из базы.\n")))
      << boxes[1].text.toStdString();
  EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("перезапустите программу")));
  EXPECT_FALSE(f.catalog().File().Usable());
  const std::vector<FixtureRecord> after = WithoutPositions(WithoutSlot(kRecords, 3));
  EXPECT_EQ(WithoutPositions(MemoryRecords()), after);
  EXPECT_EQ(WithoutPositions(ReadStoredBase().records), after);

  const std::string newBase = FileBytes();
  SelectSubsection(QStringLiteral("UDP"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSubsectionButton);
  const std::vector<Box> refused = dialogs.TakeBoxes();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_TRUE(refused[1].text.startsWith(
      QStringLiteral("Изменения в базу Quilmar_Base.kbf не записываются.")));
  EXPECT_EQ(FileBytes(), newBase);
}

}  // namespace
}  // namespace solvir::uitest

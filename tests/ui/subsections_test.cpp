// Subsections: selecting one and showing its texts, adding, renaming and
// deleting, through real clicks and keys on a real window; what reaches the
// base file is read back byte for byte or record by record.
#include <cerrno>
#include <functional>
#include <numeric>
#include <sstream>

#include "basefile.h"
#include "codepage.h"
#include "coding.h"
#include "file_io.h"
#include "harness.h"

namespace solvir::uitest {
namespace {

using ui::TForm1;

const QString kSelectFirst = QStringLiteral("Сначала выберите подраздел в списке.");
const QString kExists = QStringLiteral("Такой подраздел уже существует, введите другое название");
const QString kRenameQuestion = QStringLiteral("Изменить название подраздела?");
const QString kDeleteWarning =
    QStringLiteral("Удалить!? подраздел в месте с его описанием и примером?");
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
  static void AcceptWith(TForm1& f, ui::Button& button, Accept how) {
    switch (how) {
      case Accept::Mouse:
        MouseClick(button);
        break;
      case Accept::Enter:
        PressKey(*f.sEdit2, Qt::Key_Return);
        break;
      case Accept::KeypadEnter:
        PressKey(*f.sEdit2, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    }
  }

  TForm1& StartWithBase() {
    WriteBase(kSections, kRecords);
    return StartWindow();
  }

  void SelectSection(const QString& name) { ReleaseMouseOver(*Form().sListBox3, name); }
  void SelectSubsection(const QString& name) { ReleaseMouseOver(*Form().sListBox4, name); }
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
    const TForm1& f = Form();
    std::ostringstream s;
    auto list = [&](const char* name, const ui::ListBox* l) {
      s << name << " [" << l->Items().join(u'|').toStdString() << "] @" << l->ItemIndex() << '\n';
    };
    auto button = [&](const char* name, const ui::Button* b) {
      s << name << " \"" << b->Caption().toStdString() << "\" tag " << b->Tag << " visible "
        << b->Visible() << '\n';
    };
    s << "lock " << LockBits() << '\n';
    list("sListBox1", f.sListBox1);
    list("sListBox2", f.sListBox2);
    list("sListBox3", f.sListBox3);
    list("sListBox4", f.sListBox4);
    s << "sEdit1 \"" << f.sEdit1->Text().toStdString() << "\"\n";
    s << "sEdit2 \"" << f.sEdit2->Text().toStdString() << "\"\n";
    s << "panes \"" << f.sRichEdit1->Text().toStdString() << "\" \""
      << f.sRichEdit2->Text().toStdString() << "\" shown " << f.sRichEdit1->Visible()
      << f.sRichEdit2->Visible() << " read-only " << f.sRichEdit1->ReadOnly()
      << f.sRichEdit2->ReadOnly() << '\n';
    s << "labels \"" << f.sLabelFX3->Caption().toStdString() << "\" \""
      << f.sLabelFX5->Caption().toStdString() << "\"\n";
    button("sBitBtn5", f.sBitBtn5);
    button("sBitBtn6", f.sBitBtn6);
    button("sBitBtn9", f.sBitBtn9);
    button("sBitBtn10", f.sBitBtn10);
    button("sBitBtn11", f.sBitBtn11);
    s << "current " << f.Store.CurrentRecord << " count " << f.Store.header.recordCount << " skip "
      << f.Store.SkipRecord << '\n';
    return s.str();
  }

  // The state a subsection selection leaves.
  void ExpectSubsectionSelected(const QString& name) {
    TForm1& f = Form();
    EXPECT_EQ(LockBits(),
              LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5", "sBitBtn6", "sBitBtn8",
                          "sRichEdit1", "sRichEdit2", "sBitBtn2", "sBitBtn9", "sBitBtn10"}));
    EXPECT_EQ(f.sEdit2->Text(), name);
    EXPECT_EQ(f.sListBox2->Item(f.sListBox2->ItemIndex()), name);
    EXPECT_EQ(f.sListBox4->Item(f.sListBox4->ItemIndex()), name);
    EXPECT_TRUE(f.CurrentRecordIsSelected());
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
  TForm1& f = StartWithBase();
  const std::string before = FileBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsection.toStdString());
    Select(c.section, c.subsection);

    const FixtureRecord& expected = kRecords[static_cast<size_t>(c.slot - 1)];
    EXPECT_EQ(f.Store.CurrentRecord, c.slot);
    EXPECT_EQ(f.sRichEdit1->Text(), expected.description);
    EXPECT_EQ(f.sRichEdit2->Text(), expected.example);
    ExpectSubsectionSelected(c.subsection);
    EXPECT_TRUE(f.sRichEdit1->Visible());
    EXPECT_TRUE(f.sRichEdit1->ReadOnly());
  }
  // The section's records are numbered in table order, whatever the file said.
  SelectSection(kNets);
  EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "tcp", "UDP"}));
  EXPECT_EQ(PositionsOf(1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(FileBytes(), before) << "a selection writes nothing";
}

// The example view and a pending text edit are left; the stored texts come
// back into the panes.
TEST_F(SubsectionsTest, SelectingAgainReturnsToTheStoredDescription) {
  TForm1& f = StartWithBase();
  Select(kNets, QStringLiteral("UDP"));
  MouseClick(*f.sBitBtn10);
  ASSERT_TRUE(f.sRichEdit2->Visible());
  // A text edit in progress, as its first press leaves it.
  f.sBitBtn9->Tag = 1;
  f.sBitBtn9->SetCaption(ui::kAccept);
  f.sRichEdit2->SetReadOnly(false);
  f.sRichEdit2->SetText(QStringLiteral("не сохранено"));

  SelectSubsection(QStringLiteral("UDP"));

  EXPECT_EQ(f.sBitBtn10->Tag, 0);
  EXPECT_EQ(f.sBitBtn10->Caption(), QStringLiteral("Пример"));
  EXPECT_EQ(f.sBitBtn9->Tag, 0);
  EXPECT_EQ(f.sBitBtn9->Caption(), QStringLiteral("Изменить"));
  EXPECT_TRUE(f.sRichEdit1->Visible());
  EXPECT_FALSE(f.sRichEdit2->Visible());
  EXPECT_TRUE(f.sRichEdit1->ReadOnly());
  EXPECT_TRUE(f.sRichEdit2->ReadOnly());
  EXPECT_EQ(f.sLabelFX3->Caption(), QStringLiteral("Описание:"));
  EXPECT_EQ(f.sRichEdit1->Text(), QStringLiteral("датаграммы"));
  EXPECT_EQ(f.sRichEdit2->Text(), QStringLiteral("sendto()"));
  ExpectSubsectionSelected(QStringLiteral("UDP"));
}

// Only a left release selects; the keyboard moves the highlight and nothing else.
TEST_F(SubsectionsTest, OnlyALeftReleaseSelects) {
  TForm1& f = StartWithBase();
  Select(kNets, QStringLiteral("TCP"));
  f.sListBox4->setFocus();
  PressKey(*f.sListBox4, Qt::Key_End);  // the highlight moves to the last entry
  ASSERT_NE(f.sListBox4->Item(f.sListBox4->ItemIndex()), QStringLiteral("TCP"));
  const std::string before = State();

  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button);
    ReleaseMouseOver(*f.sListBox4, QStringLiteral("tcp"), button);
    EXPECT_EQ(State(), before);
  }
  EXPECT_EQ(f.sEdit2->Text(), QStringLiteral("TCP"));
  EXPECT_EQ(f.Store.CurrentRecord, 1);

  SelectSubsection(QStringLiteral("tcp"));
  EXPECT_EQ(f.Store.CurrentRecord, 3);
}

// With nothing highlighted, a release looks up (section, 0), which no record has.
TEST_F(SubsectionsTest, ReleaseWithNothingHighlightedChangesNothing) {
  TForm1& f = StartWithBase();
  Select(kNets, QStringLiteral("tcp"));
  MouseClick(*f.sBitBtn11);  // clears both subsection selections and the panes
  const std::string before = State();
  ReleaseMouseOverEmptyPart(*f.sListBox4);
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
    TForm1& f = StartWindow();
    Select(kNets, QStringLiteral("UDP"));

    MouseClick(*f.sBitBtn5);
    EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Принять"));
    EXPECT_EQ(f.sBitBtn5->Tag, 1);
    EXPECT_TRUE(f.sBitBtn11->Visible());
    EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn5"}));
    EXPECT_EQ(f.sEdit2->Text(), QStringLiteral("UDP")) << "the field keeps the last name";
    EXPECT_EQ(f.sRichEdit1->Text(), QString());
    Retype(*f.sEdit2, QStringLiteral("   Новый раздел сети  "));
    AcceptWith(f, *f.sBitBtn5, how);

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
    EXPECT_EQ(f.sEdit2->Text(), name);
    EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "tcp", "UDP", name}));
    EXPECT_EQ(f.sListBox2->ItemIndex(), 3);
    EXPECT_EQ(f.sListBox4->Item(f.sListBox4->ItemIndex()), name);
    EXPECT_EQ(f.sListBox4->Count(), 4);
    EXPECT_EQ(f.sLabelFX5->Caption(), QStringLiteral("Список подразделов[4]:"));
    EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Добавить"));
    EXPECT_EQ(f.sBitBtn5->Tag, 0);
    EXPECT_FALSE(f.sBitBtn11->Visible());
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
    EXPECT_EQ(f.sRichEdit1->Text(), QString());
    EXPECT_EQ(f.sRichEdit2->Text(), QString());
    EXPECT_EQ(f.Store.CurrentRecord, 6) << "the new subsection becomes current only when picked";
    EXPECT_EQ(f.Store.header.savedDate, kToday);
    EXPECT_EQ(MemoryRecords().back(), (FixtureRecord{1, name, QString(), QString(), 4}));

    // Picking it makes it the current subsection, with empty texts.
    SelectSubsection(name);
    EXPECT_EQ(f.Store.CurrentRecord, 9);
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
    TForm1& f = StartWithBase();
    const std::string before = FileBytes();
    SelectSection(c.section);
    const QStringList listed = f.sListBox2->Items();
    const QString name = c.typed.trimmed();

    MouseClick(*f.sBitBtn5);
    Retype(*f.sEdit2, c.typed);
    MouseClick(*f.sBitBtn5);

    if (c.refused) {
      EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kExists}}));
      EXPECT_EQ(FileBytes(), before);
      EXPECT_EQ(f.Store.header.recordCount, 8);
      EXPECT_EQ(f.sListBox2->Items(), listed);
      // The clash is highlighted in both lists, and the add mode is on again.
      EXPECT_EQ(f.sListBox2->Item(f.sListBox2->ItemIndex()), name);
      EXPECT_EQ(f.sListBox4->Item(f.sListBox4->ItemIndex()), name);
      EXPECT_EQ(f.sEdit2->Text(), name);
      EXPECT_EQ(f.sBitBtn5->Tag, 1);
      EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Принять"));
      EXPECT_TRUE(f.sBitBtn11->Visible());
      EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn5"}));
      EXPECT_FALSE(f.Store.DuplicateFound);
      // Esc leaves the mode; nothing was stored.
      PressKey(*f.sEdit2, Qt::Key_Escape);
      EXPECT_EQ(f.sBitBtn5->Tag, 0);
      EXPECT_EQ(f.sEdit2->Text(), QString());
      EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
      EXPECT_EQ(FileBytes(), before);
    } else {
      EXPECT_TRUE(dialogs.Boxes().empty());
      const StoredBase stored = ReadStoredBase();
      ASSERT_EQ(stored.records.size(), 9u);
      EXPECT_EQ(stored.records.back().name, name);
      EXPECT_EQ(stored.records.back().section, kSections.indexOf(c.section) + 1);
      EXPECT_EQ(f.sListBox2->Items(), listed + QStringList{name});
    }
    CloseWindow();
  }
}

TEST_F(SubsectionsTest, EscInTheAddModeStoresNothing) {
  TForm1& f = StartWithBase();
  const std::string before = FileBytes();
  Select(kNets, QStringLiteral("UDP"));
  MouseClick(*f.sBitBtn5);
  Retype(*f.sEdit2, QStringLiteral("Черновик"));
  PressKey(*f.sEdit2, Qt::Key_Escape);

  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(f.Store.header.recordCount, 8);
  EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "tcp", "UDP"}));
  EXPECT_EQ(f.sEdit2->Text(), QString());
  EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Добавить"));
  EXPECT_FALSE(f.sBitBtn11->Visible());
  EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
  EXPECT_EQ(f.sListBox1->ItemIndex(), 0) << "the section stays current";
}

// A run that starts with N records takes N + 99; a delete frees a slot again.
TEST_F(SubsectionsTest, TheTableTakes99AddsPerRun) {
  TForm1& f = StartWithBase();
  ASSERT_EQ(f.Store.TableCapacity, 108);
  SelectSection(kBuild);
  auto add = [&](const QString& name) {
    MouseClick(*f.sBitBtn5);
    f.sEdit2->SetText(name);
    MouseClick(*f.sBitBtn5);
  };
  for (int i = 1; i <= 99; ++i) add(QStringLiteral("п%1").arg(i));
  ASSERT_TRUE(dialogs.Boxes().empty());
  ASSERT_EQ(f.Store.header.recordCount, 107);
  const std::string full = FileBytes();
  const QStringList listed = f.sListBox2->Items();

  add(QStringLiteral("сотый"));

  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kTableFull}}));
  EXPECT_EQ(FileBytes(), full);
  EXPECT_EQ(f.Store.header.recordCount, 107);
  EXPECT_EQ(f.sListBox2->Items(), listed);
  EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Принять"));
  EXPECT_EQ(f.sBitBtn5->Tag, 0);
  EXPECT_FALSE(f.sBitBtn11->Visible());
  EXPECT_FALSE(f.sEdit2->Enabled());
  EXPECT_EQ(f.sEdit2->Text(), QStringLiteral("сотый"));
  EXPECT_EQ(LockBits(), LockBitsOf({"sBitBtn5"}));

  // The next press opens the add mode again, from which Esc leads out.
  MouseClick(*f.sBitBtn5);
  EXPECT_EQ(f.sBitBtn5->Tag, 1);
  EXPECT_TRUE(f.sBitBtn11->Visible());
  PressKey(*f.sEdit2, Qt::Key_Escape);
  EXPECT_EQ(f.sBitBtn5->Caption(), QStringLiteral("Добавить"));

  // A delete frees a slot, which the next add takes.
  SelectSubsection(QStringLiteral("п50"));
  dialogs.AnswerYes();
  MouseClick(*f.sBitBtn8);
  ASSERT_EQ(dialogs.TakeBoxes().size(), 1u);
  add(QStringLiteral("сотый"));
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_EQ(f.Store.header.recordCount, 107);
  EXPECT_EQ(ReadStoredBase().records.back().name, QStringLiteral("сотый"));
}

// ---------------------------------------------------------------------------
// Renaming

TEST_F(SubsectionsTest, RenameRewritesTheBaseWithTheNewName) {
  for (const Accept how : {Accept::Mouse, Accept::Enter}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::filesystem::remove(BaseFileName);
    TForm1& f = StartWithBase();
    Select(kNets, QStringLiteral("tcp"));
    MouseClick(*f.sBitBtn10);  // the example is shown while renaming

    dialogs.onBox = [&](const Box&) {
      EXPECT_EQ(f.sBitBtn6->Tag, 1) << "the tag flips before the question";
    };
    dialogs.AnswerYes();
    MouseClick(*f.sBitBtn6);
    dialogs.onBox = nullptr;
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Confirmation, kRenameQuestion}}));
    EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn6"}));
    EXPECT_EQ(f.sBitBtn6->Caption(), QStringLiteral("Принять"));
    EXPECT_TRUE(f.sBitBtn11->Visible());
    Retype(*f.sEdit2, QStringLiteral(" Ткп "));
    AcceptWith(f, *f.sBitBtn6, how);

    const QString name = QStringLiteral("Ткп");
    std::vector<FixtureRecord> expected = kRecords;
    expected[2].name = name;
    EXPECT_EQ(WithoutPositions(ReadStoredBase().records), WithoutPositions(expected));
    EXPECT_EQ(ReadStoredBase().hat.savedDate, kToday);
    EXPECT_EQ(WithoutPositions(MemoryRecords()), WithoutPositions(expected));
    EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", name, "UDP"}));
    EXPECT_EQ(f.sListBox2->ItemIndex(), 1);
    EXPECT_EQ(f.sBitBtn6->Caption(), QStringLiteral("Изменить"));
    EXPECT_EQ(f.sBitBtn6->Tag, 0);
    EXPECT_FALSE(f.sBitBtn11->Visible());
    EXPECT_EQ(f.Store.CurrentRecord, 3);
    ExpectSubsectionSelected(name);
    EXPECT_EQ(f.sLabelFX5->Caption(), QStringLiteral("Список подразделов[3]:"));
    // The panes keep the texts; the view is the description, the switch still says example.
    EXPECT_EQ(f.sRichEdit1->Text(), QStringLiteral("строчными"));
    EXPECT_TRUE(f.sRichEdit1->Visible());
    EXPECT_EQ(f.sBitBtn10->Tag, 1);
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
    TForm1& f = StartWithBase();
    const std::string before = FileBytes();
    Select(kNets, QStringLiteral("tcp"));
    dialogs.AnswerYes();
    MouseClick(*f.sBitBtn6);
    Retype(*f.sEdit2, typed);
    PressKey(*f.sEdit2, Qt::Key_Return);

    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Confirmation, kRenameQuestion},
                                                     {BoxKind::Message, kExists}}));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(f.sBitBtn6->Tag, 1);
    EXPECT_EQ(f.sBitBtn6->Caption(), QStringLiteral("Принять"));
    EXPECT_EQ(LockBits(), LockBitsOf({"sEdit2", "sBitBtn6"}));
    EXPECT_EQ(f.sEdit2->Text(), typed.trimmed());
    EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "tcp", "UDP"}));
    EXPECT_EQ(f.sListBox2->ItemIndex(), 1) << "the renamed entry stays selected";

    // The next accept goes through at once.
    Retype(*f.sEdit2, QStringLiteral("tcp2"));
    PressKey(*f.sEdit2, Qt::Key_Return);
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_EQ(ReadStoredBase().records[2].name, QStringLiteral("tcp2"));
    ExpectSubsectionSelected(QStringLiteral("tcp2"));
    CloseWindow();
  }
}

TEST_F(SubsectionsTest, RenameDeclinedAtTheQuestionCancelsTheMode) {
  TForm1& f = StartWithBase();
  const std::string before = FileBytes();
  Select(kNets, QStringLiteral("tcp"));

  dialogs.AnswerCancel();
  MouseClick(*f.sBitBtn6);

  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Confirmation, kRenameQuestion}}));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(f.sBitBtn6->Tag, 0);
  EXPECT_EQ(f.sBitBtn6->Caption(), QStringLiteral("Изменить"));
  EXPECT_FALSE(f.sBitBtn11->Visible());
  EXPECT_EQ(f.sEdit2->Text(), QString());
  EXPECT_EQ(f.sListBox2->ItemIndex(), -1);
  EXPECT_EQ(f.sListBox4->ItemIndex(), -1);
  EXPECT_EQ(f.sRichEdit1->Text(), QString());
  EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
  EXPECT_EQ(f.sListBox1->ItemIndex(), 0);

  // Selected again, the rename asks again.
  SelectSubsection(QStringLiteral("tcp"));
  dialogs.AnswerYes();
  MouseClick(*f.sBitBtn6);
  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Confirmation, kRenameQuestion}}));
  EXPECT_EQ(f.sBitBtn6->Tag, 1);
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
    TForm1& f = StartWithBase();
    Select(c.section, c.subsection);
    const int32_t section = kSections.indexOf(c.section) + 1;

    dialogs.onBox = [&](const Box&) { EXPECT_EQ(f.Store.SkipRecord, -1); };
    dialogs.AnswerYes();
    MouseClick(*f.sBitBtn8);
    dialogs.onBox = nullptr;
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Warning, kDeleteWarning}}));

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
    EXPECT_EQ(f.sListBox2->Items(), c.remaining);
    EXPECT_EQ(f.sListBox4->Count(), c.remaining.size());
    EXPECT_EQ(f.sListBox2->ItemIndex(), -1);
    EXPECT_EQ(f.sListBox4->ItemIndex(), -1);
    EXPECT_EQ(f.sLabelFX5->Caption(),
              QStringLiteral("Список подразделов[%1]:").arg(c.remaining.size()));
    EXPECT_EQ(f.sEdit2->Text(), QString());
    EXPECT_EQ(f.sRichEdit1->Text(), QString());
    EXPECT_EQ(f.sRichEdit2->Text(), QString());
    EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5", "sRichEdit1",
                                      "sRichEdit2", "sBitBtn2", "sBitBtn10"}));
    EXPECT_EQ(f.Store.CurrentRecord, 0);
    EXPECT_EQ(f.Store.SkipRecord, -1);
    EXPECT_EQ(f.sListBox1->Items(), kSections);
    EXPECT_EQ(f.sListBox1->ItemIndex(), section - 1);
    EXPECT_EQ(f.sListBox3->Item(f.sListBox3->ItemIndex()), c.section);
    EXPECT_EQ(f.sLabelFX1->Caption(), QStringLiteral("Список разделов[4]:"));

    // An add to the same section takes the freed slot at the end of the table.
    MouseClick(*f.sBitBtn5);
    Retype(*f.sEdit2, QStringLiteral("новый"));
    PressKey(*f.sEdit2, Qt::Key_Return);
    const std::vector<FixtureRecord> grown = ReadStoredBase().records;
    ASSERT_EQ(grown.size(), 8u);
    EXPECT_EQ(grown.back(), (FixtureRecord{section, QStringLiteral("новый"), QString(), QString(),
                                           static_cast<int32_t>(c.remaining.size()) + 1}));
    EXPECT_EQ(WithoutPositions(MemoryRecords()), WithoutPositions(grown));
    CloseWindow();
  }
}

TEST_F(SubsectionsTest, DeleteAnsweredWithCancelChangesNothing) {
  TForm1& f = StartWithBase();
  Select(kNets, QStringLiteral("tcp"));
  const std::string bytes = FileBytes();
  const std::string before = State();

  dialogs.AnswerCancel();
  MouseClick(*f.sBitBtn8);

  EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Warning, kDeleteWarning}}));
  EXPECT_EQ(State(), before);
  EXPECT_EQ(FileBytes(), bytes);
}

// After a delete, or a cancel, CurrentRecord and the subsection lists no longer
// name the same subsection: neither the rename nor the delete may write.
TEST_F(SubsectionsTest, RenameAndDeleteRefuseWithoutASelectedSubsection) {
  struct Road {
    const char* what;
    std::function<void(TForm1&)> leave;
  };
  const Road roads[] = {
      {"after deleting a subsection in the middle of the table",
       [this](TForm1& f) {
         dialogs.AnswerYes();
         MouseClick(*f.sBitBtn8);
         EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
       }},
      {"after leaving the rename mode by Esc",
       [this](TForm1& f) {
         dialogs.AnswerYes();
         MouseClick(*f.sBitBtn6);
         PressKey(*f.sEdit2, Qt::Key_Escape);
         EXPECT_EQ(dialogs.TakeBoxes().size(), 1u);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    std::filesystem::remove(BaseFileName);
    TForm1& f = StartWithBase();
    Select(kNets, QStringLiteral("tcp"));
    road.leave(f);
    const std::string bytes = FileBytes();
    const std::vector<FixtureRecord> records = MemoryRecords();

    // The rename, by programmatic clicks and by Enter: the question and the
    // mode as usual, then the refusal and back to idle.
    for (const bool byEnter : {false, true}) {
      dialogs.AnswerYes();
      f.sBitBtn6->Click();
      EXPECT_EQ(f.sBitBtn6->Tag, 1);
      f.sEdit2->SetText(QStringLiteral("чужое имя"));
      if (byEnter)
        PressKey(*f.sEdit2, Qt::Key_Return);
      else
        f.sBitBtn6->Click();
      EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Confirmation, kRenameQuestion},
                                                       {BoxKind::Message, kSelectFirst}}));
      EXPECT_EQ(f.sBitBtn6->Tag, 0);
      EXPECT_EQ(f.sBitBtn6->Caption(), QStringLiteral("Изменить"));
      EXPECT_FALSE(f.sBitBtn11->Visible());
      EXPECT_EQ(LockBits(), LockBitsOf({"sListBox3", "sListBox4", "sBitBtn5"}));
    }
    // The delete refuses before it asks.
    f.sBitBtn8->Click();
    EXPECT_EQ(dialogs.TakeBoxes(), (std::vector<Box>{{BoxKind::Message, kSelectFirst}}));

    EXPECT_EQ(MemoryRecords(), records);
    EXPECT_EQ(FileBytes(), bytes);
    EXPECT_EQ(f.Store.SkipRecord, -1);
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
  void ForEveryStep(const std::function<void(TForm1&)>& prepare,
                    const std::function<void(TForm1&)>& act,
                    const std::function<void(TForm1&, const std::string& before)>& check) {
    auto start = [&]() -> TForm1& {
      CloseWindow();
      std::filesystem::remove(BaseFileName);
      TForm1& f = StartWithBase();
      prepare(f);
      return f;
    };
    std::vector<io::Op> steps;
    {
      TForm1& f = start();
      FaultHook recorder;
      act(f);
      steps = recorder.steps;
    }
    dialogs.TakeBoxes();
    ASSERT_GT(steps.size(), 3u);
    for (size_t nth = 0; nth < steps.size(); ++nth) {
      SCOPED_TRACE("failing step " + std::to_string(nth) + " (op " +
                   std::to_string(static_cast<int>(steps[nth])) + ")");
      TForm1& f = start();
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
      [&](TForm1& f) {
        Select(kNets, QStringLiteral("UDP"));
        MouseClick(*f.sBitBtn5);
        f.sEdit2->SetText(name);
      },
      [&](TForm1& f) { MouseClick(*f.sBitBtn5); },
      [&](TForm1& f, const std::string& before) {
        if (dialogs.Boxes().empty()) {  // the failing step did not matter
          EXPECT_EQ(ReadStoredBase().records.size(), 9u);
          return;
        }
        ++failed;
        TakeError(QStringLiteral("Не удалось дописать подраздел в базу Quilmar_Base.kbf."));
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(f.Store.header.recordCount, 8);
        EXPECT_EQ(MemoryRecords().size(), 8u);
        EXPECT_TRUE(f.Store.table[9].name.empty());
        EXPECT_EQ(f.Store.table[9].section, 0);
        EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "tcp", "UDP"}));
        EXPECT_EQ(f.sListBox4->Count(), 3);
        EXPECT_EQ(f.sListBox4->IndexOf(name), -1);
        EXPECT_EQ(f.sLabelFX5->Caption(), QStringLiteral("Список подразделов[3]:"));
        EXPECT_EQ(f.sBitBtn5->Tag, 0);
        EXPECT_EQ(f.sEdit2->Text(), name);
        // Another try goes through, into the same slot.
        MouseClick(*f.sBitBtn5);
        MouseClick(*f.sBitBtn5);
        EXPECT_TRUE(dialogs.Boxes().empty());
        EXPECT_EQ(WithoutPositions(ReadStoredBase().records), WithoutPositions(MemoryRecords()));
        EXPECT_EQ(f.FromStoredText(f.Store.table[9].name), name);
      });
  EXPECT_GT(failed, 0);
}

TEST_F(SubsectionFailedWriteTest, AFailedRenameKeepsTheOldName) {
  const QString oldName = QStringLiteral("tcp");
  const QString newName = QStringLiteral("ТСП");
  int failed = 0;
  ForEveryStep(
      [&](TForm1& f) {
        Select(kNets, oldName);
        dialogs.AnswerYes();
        MouseClick(*f.sBitBtn6);
        dialogs.TakeBoxes();
        f.sEdit2->SetText(newName);
      },
      [&](TForm1& f) { MouseClick(*f.sBitBtn6); },
      [&](TForm1& f, const std::string& before) {
        if (dialogs.Boxes().empty()) {
          EXPECT_EQ(ReadStoredBase().records[2].name, newName);
          return;
        }
        ++failed;
        TakeError(QStringLiteral("Не удалось записать базу Quilmar_Base.kbf."));
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(f.FromStoredText(f.Store.table[3].name), oldName);
        EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", oldName, "UDP"}));
        EXPECT_EQ(f.sListBox4->IndexOf(newName), -1);
        ExpectSubsectionSelected(oldName);
        EXPECT_EQ(f.Store.CurrentRecord, 3);
      });
  EXPECT_GT(failed, 0);
}

// Whatever step fails, SkipRecord is cleared and memory describes the file:
// the old base when the rewrite failed, the new one when it went through (or,
// when the new base cannot be read back, no further write is made).
TEST_F(SubsectionFailedWriteTest, AFailedDeleteLeavesMemoryAndFileAgreeing) {
  const std::vector<FixtureRecord> after = WithoutPositions(WithoutSlot(kRecords, 3));
  int oldBase = 0, reloaded = 0, unusable = 0;
  ForEveryStep(
      [&](TForm1&) {
        Select(kNets, QStringLiteral("tcp"));
        dialogs.AnswerYes();
      },
      [&](TForm1& f) { MouseClick(*f.sBitBtn8); },
      [&](TForm1& f, const std::string& before) {
        std::vector<Box> boxes = dialogs.TakeBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], (Box{BoxKind::Warning, kDeleteWarning}));
        const QString error = boxes.size() > 1 ? boxes[1].text : QString();
        EXPECT_LE(boxes.size(), 2u);
        EXPECT_EQ(f.Store.SkipRecord, -1);

        if (FileBytes() == before) {
          ++oldBase;
          EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось записать базу")))
              << error.toStdString();
          std::vector<FixtureRecord> unchanged = kRecords;
          unchanged[0].position = 1;  // as the section selection numbered them
          unchanged[2].position = 2;
          unchanged[5].position = 3;
          EXPECT_EQ(MemoryRecords(), unchanged);
          EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "tcp", "UDP"}));
          EXPECT_EQ(f.sListBox4->Count(), 3);
          EXPECT_TRUE(f.BaseUsable());
          return;
        }
        EXPECT_EQ(WithoutPositions(ReadStoredBase().records), after);
        EXPECT_EQ(f.sListBox2->Items(), (QStringList{"TCP", "UDP"}));
        EXPECT_EQ(f.sListBox4->Count(), 2);
        EXPECT_EQ(f.sLabelFX5->Caption(), QStringLiteral("Список подразделов[2]:"));
        EXPECT_EQ(f.Store.CurrentRecord, 0);
        EXPECT_FALSE(f.sBitBtn9->Enabled());
        if (!error.isEmpty()) {
          EXPECT_TRUE(error.startsWith(QStringLiteral("Подраздел «tcp» удалён из базы.\n")))
              << error.toStdString();
        }
        EXPECT_EQ(WithoutPositions(MemoryRecords()), after);
        EXPECT_EQ(f.Store.header.recordCount, 7);
        if (f.BaseUsable()) {
          ++reloaded;
          return;
        }
        // The file could not be read back: nothing may write any more.
        ++unusable;
        EXPECT_TRUE(error.contains(QStringLiteral("перезапустите программу")))
            << error.toStdString();
        const std::string newBase = FileBytes();
        SelectSubsection(QStringLiteral("UDP"));
        EXPECT_EQ(f.sRichEdit1->Text(), QStringLiteral("датаграммы"));
        dialogs.AnswerYes();
        MouseClick(*f.sBitBtn8);
        const std::vector<Box> refused = dialogs.TakeBoxes();
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_TRUE(refused[1].text.startsWith(
            QStringLiteral("Изменения в базу Quilmar_Base.kbf не записываются.")));
        EXPECT_EQ(FileBytes(), newBase);
        EXPECT_EQ(f.Store.SkipRecord, -1);
      });
  EXPECT_GT(oldBase, 0);
  EXPECT_GT(reloaded, 0);
  EXPECT_EQ(unusable, 0);  // one failed read-back is tried again
}

// A new base that cannot be read back at all: memory still shows what the file
// holds, and nothing is written any more in this run.
TEST_F(SubsectionFailedWriteTest, ABaseThatCannotBeReadBackTakesNoMoreWrites) {
  TForm1& f = StartWithBase();
  Select(kNets, QStringLiteral("tcp"));
  dialogs.AnswerYes();
  bool replaced = false;
  io::SetFaultHook([&](io::Op op, size_t&) {
    if (op == io::Op::Rename) replaced = true;
    return replaced && op == io::Op::Read ? EIO : 0;
  });
  MouseClick(*f.sBitBtn8);
  io::SetFaultHook(nullptr);

  const std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Подраздел «tcp» удалён из базы.\n")))
      << boxes[1].text.toStdString();
  EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("перезапустите программу")));
  EXPECT_FALSE(f.BaseUsable());
  const std::vector<FixtureRecord> after = WithoutPositions(WithoutSlot(kRecords, 3));
  EXPECT_EQ(WithoutPositions(MemoryRecords()), after);
  EXPECT_EQ(WithoutPositions(ReadStoredBase().records), after);
  EXPECT_EQ(f.Store.SkipRecord, -1);

  const std::string newBase = FileBytes();
  SelectSubsection(QStringLiteral("UDP"));
  dialogs.AnswerYes();
  MouseClick(*f.sBitBtn8);
  const std::vector<Box> refused = dialogs.TakeBoxes();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_TRUE(refused[1].text.startsWith(
      QStringLiteral("Изменения в базу Quilmar_Base.kbf не записываются.")));
  EXPECT_EQ(FileBytes(), newBase);
}

}  // namespace
}  // namespace solvir::uitest

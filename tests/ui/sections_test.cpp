// Sections: selecting a section, adding and renaming sections, deleting a
// section with its subsections, and what a failed write leaves behind. Every
// action goes through the real widgets: mouse releases over the lists, clicks
// on the buttons, typing and keys in the name field, scripted answers to the
// boxes.
#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "store/file_io.h"
#include "tests/ui/harness.h"
#include "tests/common/injected_fault.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

// Message box text for an add or rename refused because the name is already in the master list;
// tests compare it as the whole box text, so any change to the window's wording must be made here
// too.
const QString kExists = QStringLiteral("Такой раздел уже существует, введите другое название");
// The question names the section it acts on.
QString RenameQuestion(const QString& name) {
  // The section name follows the question after a line break, so each rename test can check that
  // the question names the section it acts on, including one highlighted with the keyboard.
  return QStringLiteral("Изменить название раздела?\nРаздел: ") + name;
}
// Error boxes are matched only by this prefix (startsWith), so the window may append detail after
// it without breaking the failed-write tests.
const QString kSaveFailed = QStringLiteral("Не удалось записать базу Quilmar_Base.kbf.");
// Matched with contains anywhere in an error text; it marks the state where the window has stopped
// writing, both in the delete error and in the later refusal.
const QString kRestart = QStringLiteral("перезапустите программу");

// Builds the delete warning from the section name and its subsection count; the delete tests take
// the count from ListedNames() of that section, for example 1 for "Базы" with its single record.
QString DeleteWarning(const QString& name, int subsections) {
  return QStringLiteral("Удалить раздел с его подразделами!?\nРаздел: ") + name +
         QStringLiteral("\nВ разделе подразделов: ") + QString::number(subsections);
}

// The enabled controls of the lock group in the states the handlers leave.
const std::string kIdle = "sListBox3 sBitBtn3";
// These strings are compared as a whole against EnabledInLockGroup(), so spelling, order and
// single spaces must match exactly; this one is the state a plain selection or a finished rename
// leaves.
const std::string kSectionSelected = "sListBox3 sBitBtn3 sBitBtn4 sBitBtn7 sListBox4 sBitBtn5";
// While editing, only the name field and the button that accepts stay enabled: the add button
// here, the rename button in the next string.
const std::string kAddEditing = "sEdit1 sBitBtn3";
const std::string kRenameEditing = "sEdit1 sBitBtn4";

// Reads a 4-byte signed integer at a byte offset of the raw file; memcpy avoids an unaligned read
// and keeps host byte order, for example offset 68 for sectionCount in the 80-byte header.
int32_t Fixed32At(const std::string& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);  // the test hosts are little-endian
  return v;
}

// Takes the list by value so the caller's list keeps its order; used where the window shows
// sections sorted while memory keeps them in master order.
QStringList SortedCopy(QStringList list) {
  std::sort(list.begin(), list.end());
  return list;
}

// The fault points of the store, counted per kind of operation from the
// moment the fault is armed.
struct Fault {
  // Label put into SCOPED_TRACE so a failing case names its fault point.
  const char* what;
  // Which kind of store operation fails; counts of different kinds run separately.
  io::Op op;
  // One-based count among operations of that kind after arming; for example Sync 2 is the second
  // sync, which the directory-flush test treats as the directory flush.
  int nth;
  size_t keep = 0;    // bytes of a failing write that still land
  bool from = false;  // the nth and every later one fail
};

// What a window shows, holds and has stored.
struct Snapshot {
  // master is memory order, shown is the sorted section widget, subsections is record order and
  // subsectionsShown the subsection widget as displayed.
  QStringList master, shown, subsections, subsectionsShown;
  // masterIndex is the current section's index in master order and shownIndex the widget row; -1
  // means nothing is current.
  int masterIndex = -1, shownIndex = -1;
  QString edit1, sectionCaption, subsectionCaption;
  // The lock-group bits as LockBits() reports them, so ExpectUnchanged also catches enable-state
  // changes.
  std::string lockBits;
  bool cancelShown = false;
  ui::Mode mode = ui::Mode::Idle;
  // Header counters held in memory, compared with the file's by ExpectWindowMatchesFile.
  int32_t sectionCount = 0, recordCount = 0;
  std::vector<FixtureRecord> table;
  // The whole base file as raw bytes, so any write at all shows up as a difference.
  std::string file;
};

// Fixture adding section-level helpers on top of UiTest; each helper drives the window through
// widget events, never by calling handlers directly.
class SectionsTest : public UiTest {
 protected:
  // Clears any store fault hook first, so a fault left in place by an aborted test cannot make the
  // next test's writes fail.
  void TearDown() override {
    io::SetFaultHook(nullptr);
    UiTest::TearDown();
  }

  // Closes a window that may still be open before writing the base, so the window started next
  // reads exactly these sections and records; records default to none.
  MainWindow& StartWith(const QStringList& sections,
                        const std::vector<FixtureRecord>& records = {}) {
    CloseWindow();
    WriteBase(sections, records);
    return StartWindow();
  }

  // Selection goes through a mouse release over the entry carrying that text, so the row is found
  // by name, not by master index.
  void Select(const QString& section) { ReleaseMouseOver(*Form().sectionList, section); }

  enum class Via { Mouse, Enter, Esc };
  // Gives SCOPED_TRACE a readable name for the way an edit was finished.
  static const char* ViaName(Via via) {
    return via == Via::Mouse ? "mouse" : via == Via::Enter ? "Enter" : "Esc";
  }
  // The second step of an add or rename: accept with the button or Enter, or
  // leave with Esc.
  void Finish(QPushButton& button, Via via) {
    // With the mouse the same button that started the edit is clicked again, because it now
    // accepts; Enter and Esc are sent to the name field, where Esc abandons the edit.
    if (via == Via::Mouse)
      MouseClick(button);
    else
      PressKey(*Form().sectionNameField, via == Via::Enter ? Qt::Key_Return : Qt::Key_Escape);
  }

  // The first click enters the adding mode; Retype replaces whatever the field shows (a selected
  // section's name, for instance) before the second step.
  void Add(const QString& name, Via via = Via::Mouse) {
    MouseClick(*Form().addSectionButton);
    Retype(*Form().sectionNameField, name);
    Finish(*Form().addSectionButton, via);
  }

  // Renames the current section, answering the question with Yes.
  void Rename(const QString& name, Via via = Via::Mouse) {
    // The yes answer must be scripted before the click, since the question box appears on the
    // first press, before the field becomes editable.
    dialogs.AnswerYes();
    MouseClick(*Form().renameSectionButton);
    Retype(*Form().sectionNameField, name);
    Finish(*Form().renameSectionButton, via);
  }

  // Aggregate initialisation: the order of these values must match the field order of Snapshot, so
  // a new field needs its value inserted here at the same position.
  Snapshot Take() const {
    const MainWindow& f = Form();
    return {MemorySections(),
            Items(*f.sectionList),
            ListedNames(),
            Items(*f.subsectionList),
            f.selection().CurrentSection(),
            f.sectionList->CurrentRow(),
            f.sectionNameField->text(),
            f.sectionsCaption->text(),
            f.subsectionsCaption->text(),
            LockBits(),
            Visible(f.cancelSectionButton),
            f.mode(),
            f.catalog().Header().sectionCount,
            f.catalog().Header().recordCount,
            MemoryRecords(),
            FileBytes()};
  }

  // Compares every Snapshot field; the file goes through EXPECT_TRUE with a short message so a
  // mismatch does not print the raw bytes.
  void ExpectUnchanged(const Snapshot& before) const {
    const Snapshot now = Take();
    EXPECT_EQ(now.master, before.master);
    EXPECT_EQ(now.shown, before.shown);
    EXPECT_EQ(now.subsections, before.subsections);
    EXPECT_EQ(now.subsectionsShown, before.subsectionsShown);
    EXPECT_EQ(now.masterIndex, before.masterIndex);
    EXPECT_EQ(now.shownIndex, before.shownIndex);
    EXPECT_EQ(now.edit1, before.edit1);
    EXPECT_EQ(now.sectionCaption, before.sectionCaption);
    EXPECT_EQ(now.subsectionCaption, before.subsectionCaption);
    EXPECT_EQ(now.lockBits, before.lockBits);
    EXPECT_EQ(now.cancelShown, before.cancelShown);
    EXPECT_EQ(now.mode, before.mode);
    EXPECT_EQ(now.sectionCount, before.sectionCount);
    EXPECT_EQ(now.recordCount, before.recordCount);
    EXPECT_EQ(now.table, before.table);
    EXPECT_TRUE(now.file == before.file) << "the base file changed";
  }

  // Lists, memory and file tell the same story.
  void ExpectWindowMatchesFile() const {
    // Memory and file must agree in master order; the section widget is compared sorted because it
    // displays the names in sorted order, not master order.
    const MainWindow& f = Form();
    const StoredBase stored = ReadStoredBase();
    EXPECT_EQ(stored.sections, MemorySections());
    EXPECT_EQ(SortedCopy(Items(*f.sectionList)), SortedCopy(MemorySections()));
    EXPECT_EQ(stored.hat.sectionCount, f.catalog().Header().sectionCount);
    EXPECT_EQ(stored.hat.recordCount, f.catalog().Header().recordCount);
    EXPECT_EQ(stored.records, MemoryRecords());
  }

  // Each section's subsections, in record order, as the file has them.
  static std::map<QString, std::vector<FixtureRecord>> StoredSubsections() {
    // Reads the file itself, not memory, so a test can take it before a deletion and compare it
    // with the file after.
    const StoredBase stored = ReadStoredBase();
    std::map<QString, std::vector<FixtureRecord>> bySection;
    // Touching each section's entry creates an empty vector, so a section without records still
    // appears and the map comparison notices if it vanishes.
    for (const QString& s : stored.sections) bySection[s];
    for (FixtureRecord r : stored.records) {
      // Section numbers in records are one-based; 0 or a number past the list is reported and
      // skipped rather than indexing out of range.
      if (r.section < 1 || r.section > stored.sections.size()) {
        ADD_FAILURE() << "a record of section " << r.section << " which does not exist";
        continue;
      }
      const QString& section = stored.sections[r.section - 1];
      // The section number is zeroed so records compare equal after a deletion renumbers them;
      // deleting the second of four turns the third section's 3 into 2.
      r.section = 0;
      bySection[section].push_back(r);
    }
    return bySection;
  }

  // Makes the store's operation of `fault` fail from now on.
  static std::unique_ptr<fault::InjectedFault> Arm(const Fault& fault) {
    // Every fault fails with ENOSPC; it stays armed while the returned object lives, which is why
    // tests hold it in a brace scope and leave the retry outside.
    return std::make_unique<fault::InjectedFault>(
        fault::Spec{fault.op, fault.nth, ENOSPC, fault.keep, fault.from});
  }

  // Takes the one box the last action showed.
  Box TakeOneBox() {
    // Exactly one box is expected; on none a default Box is returned so the caller's comparison
    // fails instead of reading past an empty vector.
    const std::vector<Box> boxes = dialogs.TakeBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.empty() ? Box{} : boxes.front();
  }
};

// ---------------------------------------------------------------------------
// Selecting a section

TEST_F(SectionsTest, SelectionListsTheSubsectionsAndRenumbersTheirPositions) {
  // Positions as a careless earlier run may have left them.
  MainWindow& f = StartWith(
      {QStringLiteral("Сети"), QStringLiteral("Базы"), QStringLiteral("Пустой")},
      {{1, QStringLiteral("сокет"), QStringLiteral("о сокете"), QString(), 5},
       {2, QStringLiteral("запрос"), QString(), QString(), 9},
       {1, QStringLiteral("адрес"), QStringLiteral("об адресе"), QStringLiteral("10.0.0.1"), 2},
       {1, QStringLiteral("маршрут"), QString(), QString(), 5}});
  // Taken right after the start, so the end of the test can show that no selection wrote to the
  // file.
  const std::string file = FileBytes();

  struct Case {
    QString section;
    QStringList recordOrder, sorted;
    // Slots keep their positions across cases, so the cases depend on their order: "Сети" sets
    // slots 1, 3, 4 to 1, 2, 3 and leaves slot 2 at 9; "Базы" then sets slot 2 to 1.
    std::vector<int32_t> positions;  // of slots 1..4 afterwards
  };
  const Case cases[] = {
      {QStringLiteral("Сети"),
       {QStringLiteral("сокет"), QStringLiteral("адрес"), QStringLiteral("маршрут")},
       {QStringLiteral("адрес"), QStringLiteral("маршрут"), QStringLiteral("сокет")},
       {1, 9, 2, 3}},
      {QStringLiteral("Базы"),
       {QStringLiteral("запрос")},
       {QStringLiteral("запрос")},
       {1, 1, 2, 3}},
      {QStringLiteral("Пустой"), {}, {}, {1, 1, 2, 3}},
  };
  // The same window serves all cases, so each selection starts from the state the previous one
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section.toStdString());
    // Texts of a subsection on show, so that the clearing is seen.
    if (f.subsectionList->Count() > 0) ReleaseMouseOver(*f.subsectionList, 0);

    // A fresh selection clears the subsection shown by the release just before it.
    Select(c.section);

    // CurrentSection is a master index, mapped back to a name through the memory list; the next
    // line checks the widget row independently.
    EXPECT_EQ(MemorySections().value(f.selection().CurrentSection()), c.section);
    EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), c.section);
    EXPECT_EQ(ListedNames(), c.recordOrder);
    // The widget shows the subsections sorted, while ListedNames keeps record order: "сокет" comes
    // first in records but last on screen.
    EXPECT_EQ(Items(*f.subsectionList), c.sorted);
    // After a selection no subsection is selected, in the selection model or in the widget.
    EXPECT_EQ(f.selection().SelectedSubsection(), -1);
    EXPECT_EQ(f.subsectionList->CurrentRow(), -1);
    std::vector<int32_t> positions;
    for (int32_t j = 1; j <= 4; ++j) positions.push_back(f.catalog().Record(j).position);
    EXPECT_EQ(positions, c.positions);
    // The caption counts the subsections listed for the section, 3, 1 and 0 in the three cases.
    EXPECT_EQ(f.subsectionsCaption->text(),
              QStringLiteral("Список подразделов[%1]:").arg(c.recordOrder.size()));
    EXPECT_EQ(f.sectionNameField->text(), c.section);
    EXPECT_EQ(EnabledInLockGroup(), kSectionSelected);
    EXPECT_EQ(f.subsectionNameField->text(), QString());
    EXPECT_EQ(f.descriptionPane->Text(), QString());
    EXPECT_EQ(f.examplePane->Text(), QString());
    // The description pane stays visible even though its text was cleared.
    EXPECT_TRUE(Visible(f.descriptionPane));
  }

  // Every release runs the whole selection again, the current section's too.
  Select(QStringLiteral("Сети"));
  // Shows a subsection's description, so the repeated selection below has something to clear.
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("адрес"));
  ASSERT_EQ(f.descriptionPane->Text(), QStringLiteral("об адресе"));
  // Releasing over the section already current still runs the whole selection again.
  Select(QStringLiteral("Сети"));
  // Slot 1 is renumbered again and stays at 1 as the first of its section in record order.
  EXPECT_EQ(f.catalog().Record(1).position, 1);
  EXPECT_EQ(f.descriptionPane->Text(), QString());
  EXPECT_EQ(EnabledInLockGroup(), kSectionSelected);
  // Compared with EXPECT_TRUE so a mismatch does not print the file bytes.
  EXPECT_TRUE(FileBytes() == file) << "a selection writes nothing";
}

// Checks that a release over empty space or with a non-left button leaves every part of the window
// as it was.
TEST_F(SectionsTest, OnlyALeftReleaseOverAnEntrySelects) {
  MainWindow& f = StartWith({QStringLiteral("Сети"), QStringLiteral("Базы")},
                            {{1, QStringLiteral("сокет"), QStringLiteral("о сокете"), QString()}});
  // Nothing highlighted yet: a release over the empty part does nothing.
  Snapshot before = Take();
  // With no entry under the pointer nothing is selected, and the snapshot taken just before stays
  // whole.
  ReleaseMouseOverEmptyPart(*f.sectionList);
  ExpectUnchanged(before);

  // A subsection on show: any selection would clear it.
  Select(QStringLiteral("Сети"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("сокет"));
  before = Take();
  // Both other buttons are tried over an existing entry, which a left release would select.
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button == Qt::RightButton ? "right" : "middle");
    ReleaseMouseOver(*f.sectionList, QStringLiteral("Базы"), button);
    ExpectUnchanged(before);
    // The subsection texts remain, so the release did not run the selection even partly.
    EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("о сокете"));
    EXPECT_EQ(f.subsectionNameField->text(), QStringLiteral("сокет"));
  }
}

// The highlight moved with the keyboard makes its section current: rename and
// delete act on the highlighted section, and their questions name it.
TEST_F(SectionsTest, RenameAndDeleteActOnTheHighlightedSection) {
  // Each pass starts a new window, so the rename pass does not change the base the delete pass
  // reads.
  for (const bool rename : {true, false}) {
    SCOPED_TRACE(rename ? "rename" : "delete");
    MainWindow& f =
        StartWith({QStringLiteral("Сети"), QStringLiteral("Базы"), QStringLiteral("Пустой")},
                  {{1, QStringLiteral("сокет"), QString(), QString()},
                   {2, QStringLiteral("запрос"), QString(), QString()}});
    Select(QStringLiteral("Пустой"));
    // The widget is sorted "Базы", "Пустой", "Сети", so Up from "Пустой" highlights "Базы", which
    // is index 1 in master order.
    PressKey(*f.sectionList, Qt::Key_Up);
    ASSERT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), QStringLiteral("Базы"));
    EXPECT_EQ(f.selection().CurrentSection(), 1);
    EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Базы"));
    // Moving the highlight also lists the subsections of the highlighted section.
    EXPECT_EQ(ListedNames(), QStringList{QStringLiteral("запрос")});

    if (rename) {
      dialogs.AnswerYes();
      MouseClick(*f.renameSectionButton);
      // Entering the rename keeps the current name in the field, and Retype then replaces it.
      EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Базы"));
      Retype(*f.sectionNameField, QStringLiteral("Базы данных"));
      MouseClick(*f.renameSectionButton);
      // One confirmation box only, naming the highlighted section rather than the one selected
      // with the mouse.
      EXPECT_EQ(
          dialogs.TakeBoxes(),
          (std::vector<Box>{{BoxKind::Confirmation, RenameQuestion(QStringLiteral("Базы"))}}));
      // The rename replaces the name in place, keeping the section's position in the master list.
      EXPECT_EQ(ReadStoredBase().sections,
                (QStringList{QStringLiteral("Сети"), QStringLiteral("Базы данных"),
                             QStringLiteral("Пустой")}));
    } else {
      dialogs.AnswerYes();
      MouseClick(*f.deleteSectionButton);
      // The warning names the highlighted section and counts its one subsection.
      EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Warning, DeleteWarning(QStringLiteral("Базы"), 1)}));
      EXPECT_EQ(ReadStoredBase().sections,
                (QStringList{QStringLiteral("Сети"), QStringLiteral("Пустой")}));
    }
    ExpectWindowMatchesFile();
  }
}

// ---------------------------------------------------------------------------
// Adding

TEST_F(SectionsTest, FirstSectionOfANewBaseGivesTheFileItsFullShape) {
  // StartWindow without writing a base first gives a new, empty base whose file is only the
  // 80-byte header.
  MainWindow& f = StartWindow();
  const std::string header = FileBytes();
  ASSERT_EQ(header.size(), 80u);

  // The first press only enters the adding mode; the button caption switches and Cancel appears.
  MouseClick(*f.addSectionButton);
  EXPECT_EQ(f.mode(), ui::Mode::AddingSection);
  EXPECT_EQ(Caption(*f.addSectionButton), QStringLiteral("Принять"));
  EXPECT_TRUE(Visible(f.cancelSectionButton));
  EXPECT_EQ(EnabledInLockGroup(), kAddEditing);
  EXPECT_EQ(QApplication::focusWidget(), f.sectionNameField);
  EXPECT_TRUE(FileBytes() == header) << "the first press writes nothing";

  // Type adds to the empty field; the surrounding blanks must be trimmed before the name is
  // stored.
  Type(*f.sectionNameField, QStringLiteral("  Алгебра  "));
  MouseClick(*f.addSectionButton);

  const std::string bytes = FileBytes();
  // Seven letters plus CR LF give 9 bytes, which shows the list is stored one byte a character.
  const int32_t listLength = 9;  // "Алгебра" and CR LF, one byte a character
  // The file grows from 80 to 84 header bytes, a further 4-byte field at offset 80, plus the
  // 9-byte list.
  ASSERT_EQ(bytes.size(), 84u + listLength);
  // Compared with EXPECT_TRUE so a mismatch does not print binary bytes.
  EXPECT_TRUE(bytes.substr(0, 68) == header.substr(0, 68)) << "signature, date, key and title";
  EXPECT_EQ(Fixed32At(bytes, 68), 1);  // sectionCount
  EXPECT_EQ(Fixed32At(bytes, 72), 0);  // recordCount
  EXPECT_EQ(Fixed32At(bytes, 76), 0);  // the list length held before the rewrite
  // The new list length is at offset 80, while offset 76 still holds the previous length, 0.
  EXPECT_EQ(Fixed32At(bytes, 80), listLength);
  EXPECT_EQ(ReadStoredBase().sections, QStringList{QStringLiteral("Алгебра")});
  EXPECT_EQ(f.catalog().Header().sectionCount, 1);
  EXPECT_EQ(f.catalog().Header().listLength, listLength);
  EXPECT_EQ(f.sectionsCaption->text(), QStringLiteral("Список разделов[1]:"));
  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Алгебра"));
  // After the add is accepted the name field shows the new name but is no longer editable.
  EXPECT_FALSE(Enabled(f.sectionNameField));
  // The first section gets master index 0 and, as the only entry, widget row 0.
  EXPECT_EQ(f.selection().CurrentSection(), 0);
  EXPECT_EQ(f.sectionList->CurrentRow(), 0);
  // Only checks that the adding mode was left, without naming the mode that follows.
  EXPECT_NE(f.mode(), ui::Mode::AddingSection);
  EXPECT_EQ(Caption(*f.addSectionButton), QStringLiteral("Добавить"));
  EXPECT_FALSE(Visible(f.cancelSectionButton));
  EXPECT_EQ(EnabledInLockGroup(), kIdle);
  ExpectWindowMatchesFile();
}

TEST_F(SectionsTest, AddTakesANewNameAndRefusesAnExistingOne) {
  // Added appends the name, Refused keeps the adding mode, Cancelled leaves it without a write.
  enum class Outcome { Added, Refused, Cancelled };
  struct Case {
    const char* what;
    QString typed;
    Via via;
    Outcome outcome;
    // For a refused case this is the existing section's name, which is also the trimmed field
    // text.
    QString name;  // as taken, or the existing section highlighted
  };
  // The first case shows the duplicate check is case-sensitive: a lower-case variant of "Раздел"
  // is a new section.
  const Case cases[] = {
      {"a case variant is another section", QStringLiteral("раздел"), Via::Mouse, Outcome::Added,
       QStringLiteral("раздел")},
      {"blanks are trimmed", QStringLiteral("  Гамма  "), Via::Enter, Outcome::Added,
       QStringLiteral("Гамма")},
      {"an existing name", QStringLiteral("Раздел"), Via::Enter, Outcome::Refused,
       QStringLiteral("Раздел")},
      {"an existing name with blanks", QStringLiteral("  Бета "), Via::Mouse, Outcome::Refused,
       QStringLiteral("Бета")},
      {"Esc drops the name", QStringLiteral("Гамма"), Via::Esc, Outcome::Cancelled, QString()},
  };
  const QStringList sections = {QStringLiteral("Раздел"), QStringLiteral("Бета")};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + ViaName(c.via));
    // Each case gets a new window on the same two sections, so an earlier add cannot turn a later
    // name into a duplicate.
    MainWindow& f = StartWith(sections);
    const std::string before = FileBytes();
    QString fieldAtTheBox;
    // Captures the field at the moment a box is shown, to show the text is trimmed before the
    // refusal appears.
    dialogs.onBox = [&](const Box&) { fieldAtTheBox = f.sectionNameField->text(); };

    Add(c.typed, c.via);

    switch (c.outcome) {
      case Outcome::Added:
        EXPECT_TRUE(dialogs.TakeBoxes().empty());
        // A new name is appended at the end of the master list, giving it index 2 after the two
        // existing sections.
        EXPECT_EQ(ReadStoredBase().sections, QStringList(sections) << c.name);
        EXPECT_EQ(f.selection().CurrentSection(), 2);
        EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), c.name);
        EXPECT_EQ(f.sectionNameField->text(), c.name);
        EXPECT_EQ(f.catalog().Header().sectionCount, 3);
        EXPECT_EQ(f.sectionsCaption->text(), QStringLiteral("Список разделов[3]:"));
        EXPECT_EQ(EnabledInLockGroup(), kIdle);
        EXPECT_EQ(f.mode(), ui::Mode::Idle);
        EXPECT_EQ(Caption(*f.addSectionButton), QStringLiteral("Добавить"));
        EXPECT_FALSE(Visible(f.cancelSectionButton));
        ExpectWindowMatchesFile();
        break;
      case Outcome::Refused:
        EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Message, kExists}));
        // The box sees the trimmed text, so " Бета" with blanks is already "Бета" when refused.
        EXPECT_EQ(fieldAtTheBox, c.name) << "the field is normalised before the box";
        // Back in the add mode with the refused text, the existing one highlighted.
        EXPECT_EQ(f.sectionNameField->text(), c.name);
        EXPECT_EQ(f.mode(), ui::Mode::AddingSection);
        EXPECT_EQ(Caption(*f.addSectionButton), QStringLiteral("Принять"));
        EXPECT_TRUE(Visible(f.cancelSectionButton));
        EXPECT_EQ(EnabledInLockGroup(), kAddEditing);
        EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), c.name);
        // The existing section becomes current: its master index, 0 for "Раздел" or 1 for "Бета",
        // from sections.indexOf.
        EXPECT_EQ(f.selection().CurrentSection(), sections.indexOf(c.name));
        EXPECT_TRUE(FileBytes() == before);
        break;
      case Outcome::Cancelled:
        // Esc shows no box, empties the field and writes nothing.
        EXPECT_TRUE(dialogs.TakeBoxes().empty());
        EXPECT_EQ(f.sectionNameField->text(), QString());
        EXPECT_EQ(f.mode(), ui::Mode::Idle);
        EXPECT_FALSE(Visible(f.cancelSectionButton));
        EXPECT_EQ(EnabledInLockGroup(), kIdle);
        EXPECT_EQ(MemorySections(), sections);
        EXPECT_TRUE(FileBytes() == before);
        break;
    }
  }
}

TEST_F(SectionsTest, AddAfterASelection) {
  MainWindow& f = StartWith({QStringLiteral("Бета"), QStringLiteral("Гамма")},
                            {{2, QStringLiteral("г-один"), QString(), QString()},
                             {2, QStringLiteral("г-два"), QString(), QString()}});
  // Selecting "Гамма" lists its two subsections and puts its name in the field.
  Select(QStringLiteral("Гамма"));
  const QStringList subsections = ListedNames();

  // Accepting the selected section's name unchanged is refused.
  MouseClick(*f.addSectionButton);
  // The add mode starts from the selected section's name instead of an empty field.
  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Гамма"));
  PressKey(*f.sectionNameField, Qt::Key_Return);
  EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Message, kExists}));
  // The refused name stays highlighted and current, and its subsections stay listed.
  EXPECT_EQ(f.sectionList->Item(f.sectionList->CurrentRow()), QStringLiteral("Гамма"));
  EXPECT_EQ(f.selection().CurrentSection(), 1);
  EXPECT_EQ(ListedNames(), subsections);
  // The subsection list is disabled while the add is still open.
  EXPECT_FALSE(Enabled(f.subsectionList));
  // Esc after the refusal clears the selection as well, leaving the idle state.
  PressKey(*f.sectionNameField, Qt::Key_Escape);
  EXPECT_EQ(f.selection().CurrentSection(), -1);
  EXPECT_EQ(f.sectionList->CurrentRow(), -1);
  EXPECT_EQ(EnabledInLockGroup(), kIdle);

  // A new section goes last in the master list, wherever it sorts; the
  // subsection side is emptied, and its count says so.
  Select(QStringLiteral("Гамма"));
  // "Альфа" sorts first but is appended last in the master list.
  Add(QStringLiteral("Альфа"));
  EXPECT_EQ(MemorySections(), (QStringList{QStringLiteral("Бета"), QStringLiteral("Гамма"),
                                           QStringLiteral("Альфа")}));
  // Master index 2, while the sorted widget shows it in row 0.
  EXPECT_EQ(f.selection().CurrentSection(), 2);
  EXPECT_EQ(f.sectionList->CurrentRow(), 0);
  // The subsection side is emptied both in the selection model and in the widget.
  EXPECT_EQ(static_cast<int>(f.selection().Listed().size()), 0);
  EXPECT_EQ(f.subsectionList->Count(), 0);
  EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[0]:"));
  ExpectWindowMatchesFile();
  Select(QStringLiteral("Альфа"));
  EXPECT_EQ(static_cast<int>(f.selection().Listed().size()), 0);
  // Its master index plus one equals the section count, so it is the last section in the list.
  EXPECT_EQ(f.selection().CurrentSection() + 1, static_cast<int>(MemorySections().size()))
      << "its number is the count";
}

// The section list is stored as lines: a pasted line break would split the
// name into two sections at the next start, moving every later section's
// records to the wrong section.
TEST_F(SectionsTest, ANameWithALineBreakIsRefused) {
  // Refusal shown when the name contains a line break, for both add and rename.
  const QString refusal =
      QStringLiteral("Название раздела не может содержать перевод строки, введите другое название");
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "rename" : "add");
    MainWindow& f = StartWith({QStringLiteral("Раздел")});
    const std::string before = FileBytes();
    // The same button enters the edit and accepts it, for either action.
    QPushButton* button = rename ? f.renameSectionButton : f.addSectionButton;
    if (rename) {
      Select(QStringLiteral("Раздел"));
      // The question comes on the first rename click, so its answer is scripted before it.
      dialogs.AnswerYes();
    }
    MouseClick(*button);
    // The line break comes in through the clipboard; Ctrl+A selects all first so the paste
    // replaces the field text.
    ui::SetClipboardText(QStringLiteral("Новый\nраздел"));
    PressKey(*f.sectionNameField, Qt::Key_A, Qt::ControlModifier);
    PressKey(*f.sectionNameField, Qt::Key_V, Qt::ControlModifier);
    // Without the line break in the field the test would prove nothing, so it stops here.
    ASSERT_TRUE(f.sectionNameField->text().contains(u'\n')) << "the paste kept the line break";
    MouseClick(*button);

    // Rename shows its question first and then the refusal; add shows only the refusal.
    std::vector<Box> expected;
    if (rename)
      expected.push_back({BoxKind::Confirmation, RenameQuestion(QStringLiteral("Раздел"))});
    expected.push_back({BoxKind::Message, refusal});
    EXPECT_EQ(dialogs.TakeBoxes(), expected);
    // The refusal returns to the editing mode of the action rather than ending it.
    EXPECT_EQ(f.mode(), rename ? ui::Mode::RenamingSection : ui::Mode::AddingSection)
        << "back to editing";
    EXPECT_EQ(EnabledInLockGroup(), rename ? kRenameEditing : kAddEditing);
    EXPECT_EQ(MemorySections(), QStringList{QStringLiteral("Раздел")});
    EXPECT_TRUE(FileBytes() == before);
  }
}

// ---------------------------------------------------------------------------
// Renaming

TEST_F(SectionsTest, RenameAfterYes) {
  MainWindow& f =
      StartWith({QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")},
                {{2, QStringLiteral("б-один"), QStringLiteral("текст"), QString()},
                 {3, QStringLiteral("г-один"), QString(), QString()},
                 {2, QStringLiteral("б-два"), QString(), QStringLiteral("пример")}});
  // Records taken from the file before the rename, to show the rename leaves them alone.
  const std::vector<FixtureRecord> records = ReadStoredBase().records;
  Select(QStringLiteral("Бета"));
  // The section-selected state, used later to show the rename returns to the same lists and
  // captions.
  const Snapshot selected = Take();

  dialogs.AnswerYes();
  // Runs while the question is open: the mode and the Cancel button must still be those of the
  // selection.
  dialogs.onBox = [&](const Box&) {
    EXPECT_EQ(f.mode(), ui::Mode::SectionSelected);
    EXPECT_FALSE(Visible(f.cancelSectionButton)) << "nothing changes while the question is open";
  };
  MouseClick(*f.renameSectionButton);
  // Removed so later boxes in this test are not checked against the selection state.
  dialogs.onBox = nullptr;
  EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Confirmation, RenameQuestion(QStringLiteral("Бета"))}));
  EXPECT_EQ(Caption(*f.renameSectionButton), QStringLiteral("Принять"));
  EXPECT_TRUE(Visible(f.cancelSectionButton));
  EXPECT_EQ(EnabledInLockGroup(), kRenameEditing);
  EXPECT_EQ(QApplication::focusWidget(), f.sectionNameField);
  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Бета"));

  // Leading and trailing blanks are trimmed before the name is stored.
  Retype(*f.sectionNameField, QStringLiteral(" Аврора "));
  PressKey(*f.sectionNameField, Qt::Key_Return);

  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  // Renamed in place: the section keeps master index 1 and its subsections keep their section
  // number.
  EXPECT_EQ(MemorySections(), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Аврора"),
                                           QStringLiteral("Гамма")}));
  EXPECT_EQ(f.selection().CurrentSection(), 1);
  // The sorted widget puts "Аврора" before "Альфа", so the renamed section moves to row 0.
  EXPECT_EQ(Items(*f.sectionList), (QStringList{QStringLiteral("Аврора"), QStringLiteral("Альфа"),
                                                QStringLiteral("Гамма")}));
  EXPECT_EQ(f.sectionList->CurrentRow(), 0);
  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Аврора"));
  // Only checks that the renaming mode was left; the lock bits below give the state that follows.
  EXPECT_NE(f.mode(), ui::Mode::RenamingSection);
  EXPECT_EQ(Caption(*f.renameSectionButton), QStringLiteral("Изменить"));
  EXPECT_FALSE(Visible(f.cancelSectionButton));
  // The section-selected state again, with the same subsections on show.
  EXPECT_EQ(EnabledInLockGroup(), kSectionSelected);
  EXPECT_EQ(ListedNames(), selected.subsections);
  EXPECT_EQ(Items(*f.subsectionList), selected.subsectionsShown);
  EXPECT_EQ(f.sectionsCaption->text(), selected.sectionCaption);
  EXPECT_EQ(f.subsectionsCaption->text(), selected.subsectionCaption);
  EXPECT_EQ(f.catalog().Header().sectionCount, 3);
  EXPECT_EQ(ReadStoredBase().records, records) << "no record changes";
  ExpectWindowMatchesFile();

  // From here the section can be deleted at once.
  dialogs.AnswerCancel();
  MouseClick(*f.deleteSectionButton);
  EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Warning, DeleteWarning(QStringLiteral("Аврора"), 2)}));
}

TEST_F(SectionsTest, RenameOutcomes) {
  enum class Outcome { Renamed, Refused, Cancelled };
  struct Case {
    const char* what;
    QString typed;
    Via via;
    Outcome outcome;
    QString name;  // as taken, or as the field shows it after the refusal
  };
  // A case variant of its own name is accepted, but the unchanged name is refused like any other
  // existing name.
  const Case cases[] = {
      {"its own case variant", QStringLiteral("бета"), Via::Mouse, Outcome::Renamed,
       QStringLiteral("бета")},
      {"its own name unchanged", QStringLiteral("Бета"), Via::Mouse, Outcome::Refused,
       QStringLiteral("Бета")},
      {"another section's name, with blanks", QStringLiteral(" Альфа "), Via::Enter,
       Outcome::Refused, QStringLiteral("Альфа")},
      {"Esc drops the name", QStringLiteral("Новое"), Via::Esc, Outcome::Cancelled, QString()},
  };
  const QStringList sections = {QStringLiteral("Альфа"), QStringLiteral("Бета")};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + ViaName(c.via));
    // One subsection under "Бета", so the rename has a record whose section must not change.
    MainWindow& f = StartWith(sections, {{2, QStringLiteral("б-один"), QString(), QString()}});
    const std::string before = FileBytes();
    Select(QStringLiteral("Бета"));

    Rename(c.typed, c.via);

    // The first box is always the question; the rest depends on the case.
    std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), (Box{BoxKind::Confirmation, RenameQuestion(QStringLiteral("Бета"))}));
    boxes.erase(boxes.begin());
    switch (c.outcome) {
      case Outcome::Renamed:
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ReadStoredBase().sections, (QStringList{QStringLiteral("Альфа"), c.name}));
        EXPECT_EQ(EnabledInLockGroup(), kSectionSelected);
        ExpectWindowMatchesFile();
        break;
      case Outcome::Refused:
        EXPECT_EQ(boxes, (std::vector<Box>{{BoxKind::Message, kExists}}));
        EXPECT_EQ(f.sectionNameField->text(), c.name);
        // A refusal keeps the renaming mode with the trimmed text and the section still current.
        EXPECT_EQ(f.mode(), ui::Mode::RenamingSection);
        EXPECT_EQ(Caption(*f.renameSectionButton), QStringLiteral("Принять"));
        EXPECT_TRUE(Visible(f.cancelSectionButton));
        EXPECT_EQ(EnabledInLockGroup(), kRenameEditing);
        EXPECT_EQ(f.selection().CurrentSection(), 1);
        EXPECT_TRUE(FileBytes() == before);
        // Still editing, without a second question: another name goes through.
        Retype(*f.sectionNameField, QStringLiteral("Вега"));
        MouseClick(*f.renameSectionButton);
        EXPECT_TRUE(dialogs.TakeBoxes().empty());
        EXPECT_EQ(ReadStoredBase().sections,
                  (QStringList{QStringLiteral("Альфа"), QStringLiteral("Вега")}));
        ExpectWindowMatchesFile();
        break;
      case Outcome::Cancelled:
        EXPECT_TRUE(boxes.empty());
        // Esc after the question empties the field, clears the selection and writes nothing.
        EXPECT_EQ(f.sectionNameField->text(), QString());
        EXPECT_EQ(f.selection().CurrentSection(), -1);
        EXPECT_EQ(EnabledInLockGroup(), kIdle);
        EXPECT_TRUE(FileBytes() == before);
        break;
    }
  }
}

TEST_F(SectionsTest, RenameDeclinedLeavesNoSectionSelected) {
  MainWindow& f = StartWith({QStringLiteral("Альфа"), QStringLiteral("Бета")},
                            {{2, QStringLiteral("б-один"), QString(), QString()}});
  const std::string before = FileBytes();
  Select(QStringLiteral("Бета"));

  // Declining the question ends the action and also deselects the section.
  dialogs.AnswerCancel();
  MouseClick(*f.renameSectionButton);

  EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Confirmation, RenameQuestion(QStringLiteral("Бета"))}));
  EXPECT_EQ(f.selection().CurrentSection(), -1);
  EXPECT_EQ(f.sectionList->CurrentRow(), -1);
  EXPECT_EQ(f.sectionNameField->text(), QString());
  // With no section current, rename and delete are disabled.
  EXPECT_FALSE(Enabled(f.renameSectionButton));
  EXPECT_FALSE(Enabled(f.deleteSectionButton));
  EXPECT_EQ(EnabledInLockGroup(), kIdle);
  EXPECT_NE(f.mode(), ui::Mode::RenamingSection);
  EXPECT_EQ(Caption(*f.renameSectionButton), QStringLiteral("Изменить"));
  EXPECT_FALSE(Visible(f.cancelSectionButton));
  EXPECT_TRUE(FileBytes() == before);
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(SectionsTest, DeleteRenumbersTheSectionsBehindAndKeepsTheirSubsections) {
  struct Case {
    const char* what;
    QStringList sections;
    std::vector<FixtureRecord> records;
    QString target;
  };
  // kFourSections and kFourRecords are fixtures shared with other tests; the other cases cover a
  // section with no subsections and the only section.
  const Case cases[] = {
      {"the second of four", kFourSections, kFourRecords, QStringLiteral("Второй")},
      {"the last of four", kFourSections, kFourRecords, QStringLiteral("Четвёртый")},
      {"one without subsections",
       {QStringLiteral("Один"), QStringLiteral("Пусто"), QStringLiteral("Три")},
       {{1, QStringLiteral("о"), QStringLiteral("д"), QString()},
        {3, QStringLiteral("т"), QString(), QStringLiteral("п")}},
       QStringLiteral("Пусто")},
      {"the only section",
       {QStringLiteral("Один")},
       {{1, QStringLiteral("а"), QStringLiteral("д"), QStringLiteral("п")},
        {1, QStringLiteral("б"), QString(), QString()}},
       QStringLiteral("Один")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindow& f = StartWith(c.sections, c.records);
    // What every section lists when selected, before the deletion.
    std::map<QString, QStringList> listed;
    // Selects each section in turn to record its listed subsections before anything is deleted.
    for (const QString& s : c.sections) {
      Select(s);
      listed[s] = ListedNames();
    }
    // Taken from the file before deletion, minus the target; every other section's records must
    // come back unchanged.
    std::map<QString, std::vector<FixtureRecord>> expected = StoredSubsections();
    expected.erase(c.target);
    QStringList remaining = c.sections;
    remaining.removeOne(c.target);
    // The number of subsections the warning must report and the record count must lose.
    const int dropped = static_cast<int>(listed[c.target].size());
    const int32_t recordsBefore = f.catalog().Header().recordCount;

    Select(c.target);
    dialogs.AnswerYes();
    MouseClick(*f.deleteSectionButton);

    EXPECT_EQ(TakeOneBox(), (Box{BoxKind::Warning, DeleteWarning(c.target, dropped)}));
    EXPECT_EQ(MemorySections(), remaining);
    // After the deletion nothing is current, in the model or in the widget.
    EXPECT_EQ(f.selection().CurrentSection(), -1);
    EXPECT_EQ(f.sectionList->CurrentRow(), -1);
    EXPECT_EQ(EnabledInLockGroup(), kIdle);
    EXPECT_EQ(f.sectionNameField->text(), QString());
    EXPECT_EQ(static_cast<int>(f.selection().Listed().size()), 0);
    EXPECT_EQ(f.subsectionList->Count(), 0);
    EXPECT_EQ(f.descriptionPane->Text(), QString());
    EXPECT_EQ(f.sectionsCaption->text(),
              QStringLiteral("Список разделов[%1]:").arg(remaining.size()));
    // The emptied subsection list counts what it shows.
    EXPECT_EQ(f.subsectionsCaption->text(), QStringLiteral("Список подразделов[0]:"));
    // The header's section count keeps its old value even though the list got shorter.
    EXPECT_EQ(f.catalog().Header().sectionCount, c.sections.size()) << "never lowered";
    // The record count drops by exactly the deleted section's subsections.
    EXPECT_EQ(f.catalog().Header().recordCount, recordsBefore - dropped);
    const std::string bytes = FileBytes();
    // Equal old and new list lengths at offsets 76 and 80 show the header was written again after
    // the list changed.
    EXPECT_EQ(Fixed32At(bytes, 76), Fixed32At(bytes, 80)) << "the header was written again";
    ExpectWindowMatchesFile();
    // Names, texts and positions of the remaining sections' records match the file before
    // deletion.
    EXPECT_EQ(StoredSubsections(), expected) << "names, texts and positions kept";

    // A new window on the same directory lists the same subsections.
    StartWindow();
    for (const QString& s : remaining) {
      SCOPED_TRACE(s.toStdString());
      Select(s);
      EXPECT_EQ(ListedNames(), listed[s]);
    }
    ExpectWindowMatchesFile();
  }
}

// After the second of four sections is gone, the third section's subsection
// whose description is empty sits in the slot that held a described record.
TEST_F(SectionsTest, EmptyTextsStayEmptyInTheirNewSlots) {
  MainWindow& f = StartWith(kFourSections, kFourRecords);
  Select(QStringLiteral("Второй"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSectionButton);
  // Drains the warning so it is not counted later.
  dialogs.TakeBoxes();

  Select(QStringLiteral("Третий"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("т-бэ"));
  // "т-бэ" is the second record now; its empty description must not pick up the text of the record
  // that held this slot before.
  EXPECT_EQ(f.selection().CurrentRecord(), 2);
  EXPECT_EQ(f.descriptionPane->Text(), QString());
  // The example pane holds text at the same time, so a cleared or swapped pane would show here.
  EXPECT_EQ(f.examplePane->Text(), QStringLiteral("пример т-бэ"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("т-а"));
  EXPECT_EQ(f.descriptionPane->Text(), QStringLiteral("описание т-а"));
  EXPECT_EQ(f.examplePane->Text(), QString());
}

TEST_F(SectionsTest, DeleteThatDoesNothing) {
  struct Case {
    const char* what;
    bool select;
  };
  // Declining the warning and pressing with no section current must both leave everything
  // untouched.
  for (const Case& c : {Case{"the warning declined", true}, Case{"no current section", false}}) {
    SCOPED_TRACE(c.what);
    MainWindow& f = StartWith(kFourSections, kFourRecords);
    if (c.select) {
      Select(QStringLiteral("Третий"));
      // The warning will appear and be declined.
      dialogs.AnswerCancel();
    }
    const Snapshot before = Take();

    MouseClick(*f.deleteSectionButton);
    // With no current section the model has nothing to delete either.
    if (!c.select) {
      EXPECT_EQ(f.catalog().DeleteSection(-1), Refusal::NoSection);
    }

    // One warning when a section was selected and declined, no box at all without a current
    // section.
    EXPECT_EQ(dialogs.TakeBoxes().size(), c.select ? 1u : 0u);
    ExpectUnchanged(before);
  }
}

TEST_F(SectionsTest, SectionCountIsNeverLowered) {
  MainWindow& f = StartWith({QStringLiteral("Старый")});
  // Three adds take the count from 1 to 4.
  for (const char* name : {"Один", "Два", "Три"}) Add(QString::fromUtf8(name));
  Select(QStringLiteral("Два"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSectionButton);
  dialogs.TakeBoxes();

  EXPECT_EQ(static_cast<int>(MemorySections().size()), 3);
  // After one deletion memory holds 3 sections while the header count, in memory and in the file,
  // stays 4.
  EXPECT_EQ(f.catalog().Header().sectionCount, 4);
  EXPECT_EQ(ReadStoredBase().hat.sectionCount, 4);
  ExpectWindowMatchesFile();
}

// ---------------------------------------------------------------------------
// Failed writes

const Fault kSaveFaults[] = {
    {"open", io::Op::Open, 1}, {"write", io::Op::Write, 1}, {"short write", io::Op::Write, 1, 30},
    {"sync", io::Op::Sync, 1}, {"close", io::Op::Close, 1}, {"rename", io::Op::Rename, 1},
};

// Each save fault is tried for both add and rename on a new window with the same base.
TEST_F(SectionsTest, FailedAddOrRenameIsUndone) {
  for (const bool rename : {false, true}) {
    for (const Fault& fault : kSaveFaults) {
      SCOPED_TRACE(std::string(rename ? "rename, " : "add, ") + fault.what);
      MainWindow& f = StartWith(kFourSections, kFourRecords);
      if (rename) Select(QStringLiteral("Второй"));
      // Taken after the selection and before the edit, so a failed rename must return exactly
      // here.
      const Snapshot before = Take();
      QPushButton& button = rename ? *f.renameSectionButton : *f.addSectionButton;
      if (rename) dialogs.AnswerYes();
      MouseClick(button);
      Retype(*f.sectionNameField, QStringLiteral("Новый"));
      {
        // Armed only around the accepting click, so the retry below runs with a working disk.
        const auto armed = Arm(fault);
        MouseClick(button);
        // Shows the fault point was really reached; otherwise the checks below would test a
        // successful save.
        ASSERT_TRUE(armed->Fired());
      }

      std::vector<Box> boxes = dialogs.TakeBoxes();
      // Rename shows the question and then the error; add shows only the error.
      ASSERT_EQ(boxes.size(), rename ? 2u : 1u);
      EXPECT_EQ(boxes.back().kind, BoxKind::Error);
      EXPECT_TRUE(boxes.back().text.startsWith(kSaveFailed)) << boxes.back().text.toStdString();
      ExpectWindowMatchesFile();
      EXPECT_EQ(MemorySections(), before.master);
      EXPECT_EQ(f.catalog().Header().sectionCount, before.sectionCount);
      // Even a short write leaves the base file byte-identical, so the save does not land in the
      // base file until it is complete.
      EXPECT_TRUE(FileBytes() == before.file);
      EXPECT_FALSE(Visible(f.cancelSectionButton));
      EXPECT_NE(f.mode(), rename ? ui::Mode::RenamingSection : ui::Mode::AddingSection);
      if (rename) {
        // The section-selected state on the old name.
        ExpectUnchanged(before);
      } else {
        // A failed add leaves the idle state with nothing current, not the adding mode.
        EXPECT_EQ(f.selection().CurrentSection(), -1);
        EXPECT_EQ(f.sectionList->CurrentRow(), -1);
        EXPECT_EQ(EnabledInLockGroup(), kIdle);
      }

      // The same again, with the disk working, goes through.
      if (rename) dialogs.AnswerYes();
      // The retry repeats the whole edit: enter the mode, type, accept.
      MouseClick(button);
      Retype(*f.sectionNameField, QStringLiteral("Новый"));
      MouseClick(button);
      dialogs.TakeBoxes();
      EXPECT_TRUE(MemorySections().contains(QStringLiteral("Новый")));
      ExpectWindowMatchesFile();
    }
  }
}

// The directory flush comes after the new file is in place: the save is done.
TEST_F(SectionsTest, AFailedFlushOfTheDirectoryDoesNotUndoTheAdd) {
  MainWindow& f = StartWith({QStringLiteral("Раздел")});
  MouseClick(*f.addSectionButton);
  Retype(*f.sectionNameField, QStringLiteral("Новый"));
  {
    // The second sync of the save; the file has already been replaced by then.
    const auto armed = Arm({"directory sync", io::Op::Sync, 2});
    MouseClick(*f.addSectionButton);
    ASSERT_TRUE(armed->Fired());
  }
  // No error box: the add counts as done, and memory and file both hold the new section.
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  EXPECT_EQ(ReadStoredBase().sections,
            (QStringList{QStringLiteral("Раздел"), QStringLiteral("Новый")}));
  ExpectWindowMatchesFile();
}

TEST_F(SectionsTest, FailedDeleteKeepsTheSectionInBothOrDropsItFromBoth) {
  enum class Outcome { Kept, Deleted };
  struct Case {
    Fault fault;
    Outcome outcome;
  };
  // The labels give the order of the delete's steps: save, header rewrite, reload; a fault in the
  // save keeps the section, later faults find it already gone from the file.
  const Case cases[] = {
      {{"save: open", io::Op::Open, 1}, Outcome::Kept},
      {{"save: write", io::Op::Write, 1}, Outcome::Kept},
      {{"save: short write", io::Op::Write, 1, 50}, Outcome::Kept},
      {{"save: sync", io::Op::Sync, 1}, Outcome::Kept},
      {{"save: rename", io::Op::Rename, 1}, Outcome::Kept},
      {{"header: open", io::Op::Open, 2}, Outcome::Deleted},
      {{"header: short write", io::Op::Write, 2, 78}, Outcome::Deleted},
      {{"header: sync", io::Op::Sync, 3}, Outcome::Deleted},
      {{"reload: open, once", io::Op::Open, 3}, Outcome::Deleted},
      {{"reload: read, once", io::Op::Read, 1}, Outcome::Deleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.what);
    MainWindow& f = StartWith(kFourSections, kFourRecords);
    Select(QStringLiteral("Второй"));
    const Snapshot before = Take();
    dialogs.AnswerYes();
    {
      const auto armed = Arm(c.fault);
      MouseClick(*f.deleteSectionButton);
      ASSERT_TRUE(armed->Fired());
    }

    std::vector<Box> boxes = dialogs.TakeBoxes();
    // The warning and then the error, in that order.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].kind, BoxKind::Error);
    // A single failure in any step leaves the file usable.
    EXPECT_TRUE(f.catalog().File().Usable());
    ExpectWindowMatchesFile();
    if (c.outcome == Outcome::Kept) {
      EXPECT_TRUE(boxes[1].text.startsWith(kSaveFailed)) << boxes[1].text.toStdString();
      // The kept case is checked against the section-selected snapshot, then deleted again with a
      // working disk.
      ExpectUnchanged(before);  // still the section-selected state
      // Deleting again, with the disk working, goes through.
      dialogs.AnswerYes();
      MouseClick(*f.deleteSectionButton);
      dialogs.TakeBoxes();
    } else {
      // The deleted case tells the user the section is gone from the base and returns to the idle
      // state.
      EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Раздел «Второй» удалён из базы.\n")))
          << boxes[1].text.toStdString();
      EXPECT_EQ(EnabledInLockGroup(), kIdle);
    }
    EXPECT_FALSE(MemorySections().contains(QStringLiteral("Второй")));
    // 5 records after either path: the kept case was deleted on the retry.
    EXPECT_EQ(f.catalog().Header().recordCount, 5);
    ExpectWindowMatchesFile();

    // A later rewrite keeps every other section's records.
    Add(QStringLiteral("Пятый"));
    EXPECT_EQ(ReadStoredBase().records.size(), 5u);
    ExpectWindowMatchesFile();
  }
}

// When the base cannot be read back after the file lost the section, memory
// cannot be brought to match it: the window refuses every later write.
TEST_F(SectionsTest, DeleteWhoseReloadKeepsFailingStopsAllWrites) {
  MainWindow& f = StartWith(kFourSections, kFourRecords);
  Select(QStringLiteral("Второй"));
  dialogs.AnswerYes();
  {
    // from set to true makes every open from the third one fail, so each reload attempt fails.
    const auto armed = Arm({"every reload open", io::Op::Open, 3, 0, true});
    MouseClick(*f.deleteSectionButton);
    ASSERT_TRUE(armed->Fired());
  }

  const std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("Раздел «Второй» удалён из базы.\n")));
  EXPECT_TRUE(boxes[1].text.contains(kRestart)) << boxes[1].text.toStdString();
  // Memory could not be reloaded, so the file is marked unusable.
  EXPECT_FALSE(f.catalog().File().Usable());
  EXPECT_EQ(MemorySections(), (QStringList{QStringLiteral("Первый"), QStringLiteral("Третий"),
                                           QStringLiteral("Четвёртый")}));
  const StoredBase stored = ReadStoredBase();
  // The file already lost the section, and memory lost it too, so the two still agree.
  EXPECT_EQ(stored.sections, MemorySections());
  EXPECT_EQ(stored.records.size(), 5u);
  const std::string file = FileBytes();

  // Any later write is refused with the restart error, leaving memory and file as they were.
  Add(QStringLiteral("Пятый"));
  const Box refusal = TakeOneBox();
  EXPECT_EQ(refusal.kind, BoxKind::Error);
  EXPECT_TRUE(refusal.text.contains(kRestart)) << refusal.text.toStdString();
  EXPECT_EQ(static_cast<int>(MemorySections().size()), 3);
  EXPECT_TRUE(FileBytes() == file);

  // A restart reads the file as it is: the section is gone, the rest intact.
  StartWindow();
  EXPECT_TRUE(Form().catalog().File().Usable());
  ExpectWindowMatchesFile();
  // The restart keeps the 5 records of the three remaining sections.
  EXPECT_EQ(MemoryRecords().size(), 5u);
}

}  // namespace
}  // namespace solvir::uitest

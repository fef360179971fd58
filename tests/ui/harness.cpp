/*
 * Implements the window test fixture. ScriptedDialogs stands in for the window's dialogs: it
 * records every box and answers each kind of question from its own first-in, first-out queue. Base
 * helpers write and read base files with the store's own scrambling and section-list routines.
 * SetUp gives each test a fresh temporary working directory and configuration folder, and
 * StartWindow drives a real MainWindow with real Qt mouse and key events. TearDown closes the
 * window, fails the test for unused answers or untaken boxes, then restores the environment and
 * the working directory.
 */
#include "tests/ui/harness.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QTest>

#include <array>
#include <fstream>
#include <iterator>
#include <map>

#include "store/basefile.h"
#include "store/codepage.h"
#include "store/section_list.h"

namespace solvir::uitest {
namespace {

// LockBitsOf sets each name's '1' at that name's index here, while LockBits writes its bits in
// ModeControls order, so the two can only be compared while both orders agree.
constexpr std::array<const char*, 15> kLockGroupNames = {
    "sEdit1",     "sListBox3",  "sBitBtn3", "sBitBtn4", "sBitBtn7",
    "sEdit2",     "sListBox4",  "sBitBtn5", "sBitBtn6", "sBitBtn8",
    "sRichEdit1", "sRichEdit2", "sBitBtn2", "sBitBtn9", "sBitBtn10"};

// The "?" at the end is reached only by a value outside the listed enumerators, such as an integer
// cast to BoxKind.
const char* KindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Confirmation:
      return "Confirmation";
    case BoxKind::Warning:
      return "Warning";
    case BoxKind::Message:
      return "Message";
    case BoxKind::Error:
      return "Error";
    case BoxKind::SaveFile:
      return "SaveFile";
    case BoxKind::ChooseSection:
      return "ChooseSection";
    case BoxKind::Parameters:
      return "Parameters";
  }
  return "?";
}

std::u16string U16(const QString& text) {
  return text.toStdU16String();
}
QString Q(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// Text is converted to the base's text form before CryptText is applied with the header.
// Unscramble runs the same CryptText on the stored bytes before decoding, using it as its own
// inverse for that header.
BaseText Scramble(const QString& text, const BaseHeader& hat) {
  return CryptText(ToBaseText(U16(text)), hat);
}
QString Unscramble(std::string_view text, const BaseHeader& hat) {
  return Q(FromBaseText(CryptText(text, hat)));
}

}  // namespace

// ---------------------------------------------------------------------------
// ScriptedDialogs

void PrintTo(const Box& box, std::ostream* os) {
  *os << KindName(box.kind) << " box \"" << box.text.toStdString() << "\"";
}

// The box is stored before onBox runs, so a callback that reads Boxes() already sees it.
void ScriptedDialogs::Record(Box box) {
  boxes_.push_back(box);
  if (onBox) onBox(box);
}

int ScriptedDialogs::MessageDlg(const QString& text, ui::MsgDlgType type) {
  // Every type other than Warning is recorded as a Confirmation.
  Record({type == ui::MsgDlgType::Warning ? BoxKind::Warning : BoxKind::Confirmation, text});
  if (answers_.empty()) {
    ADD_FAILURE() << "No scripted answer for the question \"" << text.toStdString() << "\"";
    // Answering Cancel lets the window go on, so the test reports the missing answer instead of
    // stopping.
    return ui::mrCancel;
  }
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedDialogs::ShowMessage(const QString& text) {
  Record({BoxKind::Message, text});
}

void ScriptedDialogs::ShowError(const QString& text) {
  Record({BoxKind::Error, text});
}

QString ScriptedDialogs::AskSaveFileName(const QString& caption, const QString& filters,
                                         QString* selectedFilter) {
  Record({BoxKind::SaveFile, caption});
  if (files_.empty()) {
    ADD_FAILURE() << "No scripted file name for \"" << caption.toStdString() << "\"";
    return {};
  }
  // The pair is copied out before pop_front, so path and filter stay valid once the queue entry is
  // gone.
  const auto [path, filter] = files_.front();
  files_.pop_front();
  // An empty scripted filter picks the text before the first ';', e.g. "Bases (*.dat);;All (*)"
  // gives "Bases (*.dat)".
  if (selectedFilter) *selectedFilter = filter.isEmpty() ? filters.section(u';', 0, 0) : filter;
  return path;
}

QString ScriptedDialogs::AskOpenFileName(const QString& caption, const QString& filters) {
  // An open-file question is recorded as a SaveFile box and uses the same files_ queue.
  return AskSaveFileName(caption, filters);
}

QStringList Items(const ui::CatalogList& list) {
  QStringList texts;
  for (int row = 0; row < list.Count(); ++row) texts.append(list.Item(row));
  return texts;
}

// QStringList::indexOf gives -1 when no row matches.
int IndexOf(const ui::CatalogList& list, const QString& text) {
  return static_cast<int>(Items(list).indexOf(text));
}

QString ClipboardText() {
  return QGuiApplication::clipboard()->text();
}

int ScriptedDialogs::ChooseSection(const QString& title, const QStringList& sections) {
  // The offered sections are stored before Record, so onBox can read them, and they are kept even
  // when no answer is queued.
  offered_ = sections;
  Record({BoxKind::ChooseSection, title});
  if (sections_.empty()) {
    ADD_FAILURE() << "No scripted section for \"" << title.toStdString() << "\"";
    return -1;
  }
  const QString name = sections_.front();
  sections_.pop_front();
  // A name that is not among the offered sections also gives -1, the same result as a cancel.
  return name.isEmpty() ? -1 : static_cast<int>(sections.indexOf(name));
}

bool ScriptedDialogs::AskParameters(const QString& title, const QStringList& names,
                                    QStringList& values) {
  // The names and prefilled values are kept before any answer is checked, so a test can inspect
  // them even after a failure.
  askedNames_ = names;
  prefilled_ = values;
  Record({BoxKind::Parameters, title});
  if (parameters_.empty()) {
    ADD_FAILURE() << "No scripted values for \"" << title.toStdString() << "\"";
    return false;
  }
  const std::optional<QStringList> answer = parameters_.front();
  parameters_.pop_front();
  // On std::nullopt the caller's values are left untouched and false reports a cancel.
  if (!answer) return false;
  values = *answer;
  return true;
}

// The swap leaves boxes_ empty, so each box is handed over only once.
std::vector<Box> ScriptedDialogs::TakeBoxes() {
  std::vector<Box> taken;
  taken.swap(boxes_);
  return taken;
}

void ScriptedDialogs::Reset() {
  answers_.clear();
  files_.clear();
  sections_.clear();
  offered_.clear();
  parameters_.clear();
  askedNames_.clear();
  prefilled_.clear();
  boxes_.clear();
  // Clearing onBox stops a callback that captured one test's locals from running later.
  onBox = nullptr;
}

// ---------------------------------------------------------------------------
// Bases

void PrintTo(const FixtureRecord& r, std::ostream* os) {
  *os << "{section " << r.section << ", position " << r.position << ", \"" << r.name.toStdString()
      << "\", \"" << r.description.toStdString() << "\", \"" << r.example.toStdString() << "\"}";
}

void UiTest::WriteBase(const QStringList& sections, const std::vector<FixtureRecord>& records,
                       const std::string& file) {
  BaseStore store;
  NewBaseHeader(store.header, kToday);
  store.header.sectionCount = static_cast<int32_t>(sections.size());
  store.header.recordCount = static_cast<int32_t>(records.size());
  store.AllocateTable();
  std::map<int32_t, int32_t> lastPosition;
  for (size_t i = 0; i < records.size(); ++i) {
    const FixtureRecord& plain = records[i];
    // Records go into slots 1..N of the table; slot 0 is not filled here.
    SubsectionRecord& rec = store.table[i + 1];
    rec.section = plain.section;
    // A position of 0 continues from the last position in the same section. With kFourRecords,
    // п-один gets 1 and п-два gets 2. An explicit 5 followed by a 0 gives 6.
    rec.position = plain.position != 0 ? plain.position : lastPosition[plain.section] + 1;
    lastPosition[plain.section] = rec.position;
    rec.name = Scramble(plain.name, store.header);
    rec.description = Scramble(plain.description, store.header);
    rec.example = Scramble(plain.example, store.header);
  }
  std::vector<std::u16string> names;
  for (const QString& s : sections) names.push_back(U16(s));
  SaveBase(file, MakeSectionListText(names, store.header), store.table, store.header, -1, -1);
}

// Writes a fresh header, dated kToday, with no section list or records.
void UiTest::WriteHeaderOnlyBase(const std::string& file) {
  BaseHeader hat{};
  NewBaseHeader(hat, kToday);
  WriteBaseHeader(file, hat);
}

StoredBase UiTest::ReadStoredBase(const std::string& file) {
  StoredBase stored;
  // If parsing throws, the test fails and whatever was filled in before the throw is returned.
  try {
    ParsedBase parsed = ParseBaseFile(file);
    stored.hat = parsed.hat;
    stored.headerListLength = parsed.headerListLength;
    for (const std::u16string& name : ReadSectionListText(parsed.listText, parsed.hat))
      stored.sections.append(Q(name));
    for (const SubsectionRecord& rec : parsed.records)
      stored.records.push_back({rec.section, Unscramble(rec.name, parsed.hat),
                                Unscramble(rec.description, parsed.hat),
                                Unscramble(rec.example, parsed.hat), rec.position});
  } catch (const std::exception& e) {
    ADD_FAILURE() << "The base " << file << " cannot be read: " << e.what();
  }
  return stored;
}

// A missing file leaves the stream failed, which yields an empty string.
std::string UiTest::FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void UiTest::WriteFileBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Set-up and working directories

void UiTest::SetUp() {
  // The previous directory is saved first so TearDown can return to it before deleting dir_.
  oldDir_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "solvir-ui-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself. A failed ASSERT returns from SetUp and
  // leaves the later fields unset.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  std::filesystem::current_path(dir_);
  // The window remembers its size, zoom and recent bases in the user's
  // configuration folder: each test gets an empty one of its own, never the
  // real one, and not beside the base, whose folder tests look at.
  std::string configPattern =
      (std::filesystem::temp_directory_path() / "solvir-config-XXXXXX").string();
  ASSERT_NE(::mkdtemp(configPattern.data()), nullptr);
  configDir_ = configPattern;
  // Whether the variable existed is recorded, so TearDown can unset it rather than set it to an
  // empty value.
  hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  oldConfig_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(configDir_.string())));
  // Fixes the store's date for the whole test; TearDown passes -1 to SetTodayForTesting.
  SetTodayForTesting(kToday);
  ui::SetApplicationTitle(QString());
}

void UiTest::TearDown() {
  // The window closes first, so boxes it shows while closing are counted by the checks below.
  CloseWindow();
  if (dialogs.PendingAnswers() != 0)
    ADD_FAILURE() << dialogs.PendingAnswers() << " scripted answer(s) were never asked for";
  for (const Box& box : dialogs.TakeBoxes())
    ADD_FAILURE() << "The test did not expect this box: " << ::testing::PrintToString(box);
  dialogs.Reset();
  SetTodayForTesting(-1);
  if (hadConfig_)
    qputenv("XDG_CONFIG_HOME", oldConfig_);
  else
    qunsetenv("XDG_CONFIG_HOME");
  // The test leaves dir_ before deleting it. The error_code overloads report failures instead of
  // throwing during teardown.
  std::filesystem::current_path(oldDir_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  std::filesystem::remove_all(configDir_, ignored);
}

std::filesystem::path UiTest::MakeDirectory(const std::string& name) const {
  const std::filesystem::path dir = dir_ / name;
  std::filesystem::create_directory(dir);
  return dir;
}

void UiTest::ChangeDirectory(const std::filesystem::path& dir) const {
  std::filesystem::current_path(dir);
}

// ---------------------------------------------------------------------------
// The window

ui::MainWindow& UiTest::StartWindow() {
  // Any earlier window is destroyed first, so only one exists at a time.
  CloseWindow();
  form_ = std::make_unique<ui::MainWindow>(dialogs);
  form_->show();
  form_->activateWindow();
  // EXPECT rather than ASSERT, so the test still gets the window if activation times out.
  EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get())) << "the window never became active";
  return *form_;
}

ui::MainWindow& UiTest::Form() const {
  // Calling this before StartWindow throws std::logic_error instead of dereferencing a null
  // pointer.
  if (!form_) throw std::logic_error("StartWindow() first");
  return *form_;
}

void UiTest::CloseWindow() {
  if (!form_) return;
  form_->close();
  form_.reset();
  // Lets queued events run once the window is gone, before the test's next step.
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// User input

void UiTest::ReleaseMouseOver(ui::CatalogList& list, int row, Qt::MouseButton button,
                              Qt::KeyboardModifiers modifiers) {
  const QModelIndex item = list.model()->index(row, 0);
  // The index is invalid for a row outside the model. The ASSERT then returns only from this
  // helper.
  ASSERT_TRUE(item.isValid()) << "no entry " << row << " in " << list.objectName().toStdString();
  // Scrolling first puts the item's visualRect inside the viewport, where the click lands.
  list.scrollTo(item);
  const QPoint at = list.visualRect(item).center();
  QTest::mousePress(list.viewport(), button, modifiers, at);
  QTest::mouseRelease(list.viewport(), button, modifiers, at);
}

void UiTest::ReleaseMouseOver(ui::CatalogList& list, const QString& entry, Qt::MouseButton button,
                              Qt::KeyboardModifiers modifiers) {
  const int row = IndexOf(list, entry);
  ASSERT_GE(row, 0) << "no entry \"" << entry.toStdString() << "\" in "
                    << list.objectName().toStdString();
  ReleaseMouseOver(list, row, button, modifiers);
}

void UiTest::ReleaseMouseOverEmptyPart(ui::CatalogList& list, Qt::MouseButton button) {
  // The point is two pixels above the viewport's bottom edge, in the middle. It is empty only
  // while the rows end above it.
  const QPoint at(list.viewport()->width() / 2, list.viewport()->height() - 2);
  ASSERT_FALSE(list.indexAt(at).isValid()) << "the list has no empty part left";
  QTest::mouseRelease(list.viewport(), button, Qt::NoModifier, at);
}

void UiTest::MouseClick(QWidget& control) {
  QWidget* window = control.window();
  const QPoint inWindow = control.mapTo(window, control.rect().center());
  // childAt skips hidden widgets and returns disabled ones, so a hidden control lets the click
  // through and a disabled one takes it.
  QWidget* target = window->childAt(inWindow);
  if (!target) target = window;
  // The point is mapped back from window coordinates into the target's own coordinates.
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, inWindow));
}

void UiTest::Type(QWidget& field, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    QString ch(text[i]);
    // A surrogate pair is sent as one event whose text holds both halves.
    if (text[i].isHighSurrogate() && i + 1 < text.size()) ch += text[++i];
    // Qt's key code of a letter is its capital; the text carries the letter.
    const auto key = static_cast<Qt::Key>(ch[0].toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, &field, key, ch, Qt::NoModifier);
  }
}

void UiTest::PressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(&widget, key, modifiers);
}

// ---------------------------------------------------------------------------
// State

std::string UiTest::LockBits() const {
  std::string bits;
  // isEnabledTo(&Form()) reflects the control's own state and that of its ancestors up to the
  // form, not whether the form itself is enabled.
  for (QWidget* control : Form().ModeControls()) bits += control->isEnabledTo(&Form()) ? '1' : '0';
  return bits;
}

std::string UiTest::EnabledInLockGroup() const {
  std::string names;
  for (QWidget* control : Form().ModeControls()) {
    if (!control->isEnabledTo(&Form())) continue;
    if (!names.empty()) names += ' ';
    names += control->objectName().toStdString();
  }
  return names;
}

std::string LockBitsOf(const std::vector<std::string>& enabledNames) {
  // Every control starts as '0'. A name given twice only sets its bit again.
  std::string bits(kLockGroupNames.size(), '0');
  for (const std::string& name : enabledNames) {
    bool found = false;
    for (size_t i = 0; i < kLockGroupNames.size(); ++i) {
      if (name == kLockGroupNames[i]) {
        bits[i] = '1';
        found = true;
      }
    }
    // A name not in kLockGroupNames fails the test, and the remaining names are still applied.
    if (!found) ADD_FAILURE() << name << " is not in the lock group";
  }
  return bits;
}

void UiTest::Retype(QLineEdit& field, const QString& text) {
  // Ctrl+A selects the whole text so that Delete clears it before typing.
  PressKey(field, Qt::Key_A, Qt::ControlModifier);
  PressKey(field, Qt::Key_Delete);
  Type(field, text);
}

std::vector<FixtureRecord> UiTest::MemoryRecords() const {
  const Catalog& c = Form().catalog();
  std::vector<FixtureRecord> records;
  // Slots run 1..RecordCount, the same numbering WriteBase fills.
  for (int32_t j = 1; j <= c.RecordCount(); ++j)
    records.push_back({c.Record(j).section, Q(c.Name(j)), Q(c.Description(j)), Q(c.Example(j)),
                       c.Record(j).position});
  return records;
}

QStringList UiTest::MemorySections() const {
  QStringList names;
  for (const std::u16string& name : Form().catalog().Sections()) names.append(Q(name));
  return names;
}

QStringList UiTest::ListedNames() const {
  const Catalog& c = Form().catalog();
  QStringList names;
  // Listed gives table slots, which are turned into names through the catalog.
  for (int32_t slot : Form().selection().Listed()) names.append(Q(c.Name(slot)));
  return names;
}

const QStringList kFourSections = {QStringLiteral("Первый"), QStringLiteral("Второй"),
                                   QStringLiteral("Третий"), QStringLiteral("Четвёртый")};
// With position 0 throughout, these get п-один 1, в-один 1, т-бэ 1, в-два 2, т-а 2, ч-один 1 and
// п-два 2.
const std::vector<FixtureRecord> kFourRecords = {
    {1, QStringLiteral("п-один"), QStringLiteral("описание п-один"),
     QStringLiteral("пример п-один")},
    {2, QStringLiteral("в-один"), QStringLiteral("описание в-один"),
     QStringLiteral("пример в-один")},
    {3, QStringLiteral("т-бэ"), QString(), QStringLiteral("пример т-бэ")},
    {2, QStringLiteral("в-два"), QStringLiteral("описание в-два"), QStringLiteral("пример в-два")},
    {3, QStringLiteral("т-а"), QStringLiteral("описание т-а"), QString()},
    {4, QStringLiteral("ч-один"), QString(), QString()},
    {1, QStringLiteral("п-два"), QString(), QStringLiteral("x")},
};

}  // namespace solvir::uitest

// The window's modes: which controls each enables, which button accepts and
// which cancel button shows; Enter and Esc in the two name fields; the two
// cancel buttons.
#include <QLabel>
#include <QPushButton>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

// What a mode leaves open for editing: the name field of a side, or the
// texts. Its cancel button shows, Esc leaves it, and Ctrl+Z belongs to it.
enum class Open { Nothing, SectionName, SubsectionName, Texts };

struct ModeRow {
  Mode mode;
  // One per control of ModeControls(), in its order: section name, section
  // list, add, rename, delete section; subsection name, subsection list,
  // add, rename, delete subsection; description, example, copy, edit
  // texts, switch.
  std::array<bool, kModeControls> enabled;
  Open open;
  // A full table leaves the add button to accept again with nothing open.
  bool addRefused = false;
};

// "0" and "1" per control, written in three groups of five as the table
// reads; a row of the wrong length does not compile.
template <size_t N>
constexpr std::array<bool, kModeControls> Bits(const char (&text)[N]) {
  static_assert(N == kModeControls + 1, "one 0 or 1 per control");
  std::array<bool, kModeControls> bits{};
  for (size_t i = 0; i < kModeControls; ++i) bits[i] = text[i] == '1';
  return bits;
}

constexpr ModeRow kModes[] = {
    {Mode::NoBase,
     Bits("01000"
          "00000"
          "00000"),
     Open::Nothing},
    {Mode::Idle,
     Bits("01100"
          "00000"
          "00000"),
     Open::Nothing},
    {Mode::SectionSelected,
     Bits("01111"
          "01100"
          "00000"),
     Open::Nothing},
    {Mode::AddingSection,
     Bits("10100"
          "00000"
          "00000"),
     Open::SectionName},
    {Mode::RenamingSection,
     Bits("10010"
          "00000"
          "00000"),
     Open::SectionName},
    {Mode::ChoosingSubsection,
     Bits("01000"
          "01100"
          "00000"),
     Open::Nothing},
    {Mode::SubsectionSelected,
     Bits("01000"
          "01111"
          "11111"),
     Open::Nothing},
    {Mode::SubsectionGone,
     Bits("01000"
          "01100"
          "11101"),
     Open::Nothing},
    {Mode::AddingSubsection,
     Bits("00000"
          "10100"
          "00000"),
     Open::SubsectionName},
    {Mode::RenamingSubsection,
     Bits("00000"
          "10010"
          "00000"),
     Open::SubsectionName},
    {Mode::AddRefused,
     Bits("00000"
          "00100"
          "00000"),
     Open::Nothing, true},
    {Mode::EditingTexts,
     Bits("00000"
          "00000"
          "11010"),
     Open::Texts},
};

// Every mode has its row, at the place of its number: looking one up is an
// index, and a mode added without a row does not compile.
constexpr bool EveryModeInItsPlace() {
  for (size_t i = 0; i < std::size(kModes); ++i)
    if (static_cast<size_t>(kModes[i].mode) != i) return false;
  return std::size(kModes) == static_cast<size_t>(Mode::EditingTexts) + 1;
}
static_assert(EveryModeInItsPlace(), "kModes has one row per Mode, in Mode's order");

constexpr const ModeRow& RowOf(Mode mode) {
  return kModes[static_cast<size_t>(mode)];
}

// Captions with their Alt+letter: no two buttons one mode enables share a
// letter, and only one button at a time says "Принять".
const QString kAcceptCaption = QStringLiteral("&Принять");
const QString kAddSectionCaption = QStringLiteral("&Добавить");
const QString kRenameSectionCaption = QStringLiteral("&Изменить");
const QString kAddSubsectionCaption = QStringLiteral("До&бавить");
const QString kRenameSubsectionCaption = QStringLiteral("Из&менить");
const QString kEditTextsCaption = QStringLiteral("Изм&енить");

}  // namespace

void MainWindow::OnCancelKey() {
  switch (RowOf(mode_).open) {
    case Open::SectionName:
      OnCancelSectionName();
      sectionList->setFocus();
      break;
    case Open::SubsectionName:
      OnCancelSubsectionName();
      subsectionList->setFocus();
      break;
    case Open::Texts:
      OnCancelTextEdit();
      break;
    case Open::Nothing:
      break;
  }
}

bool Editing(Mode mode) {
  return RowOf(mode).open != Open::Nothing || RowOf(mode).addRefused;
}

PlainText TrimField(QLineEdit& field) {
  const PlainText name = Catalog::TrimName(ToPlainText(field.text()));
  field.setText(FromPlainText(name));
  return name;
}

void MainWindow::SetMode(Mode mode) {
  QWidget* const focused = focusWidget();
  mode_ = mode;
  const ModeRow& row = RowOf(mode);
  const std::array<QWidget*, kModeControls> controls = ModeControls();
  for (size_t i = 0; i < controls.size(); ++i) controls[i]->setEnabled(row.enabled[i]);

  // The button that accepts the mode says so; every other shows what it starts.
  addSectionButton->setText(mode == Mode::AddingSection ? kAcceptCaption : kAddSectionCaption);
  renameSectionButton->setText(mode == Mode::RenamingSection ? kAcceptCaption
                                                             : kRenameSectionCaption);
  addSubsectionButton->setText(
      mode == Mode::AddingSubsection || row.addRefused ? kAcceptCaption : kAddSubsectionCaption);
  renameSubsectionButton->setText(mode == Mode::RenamingSubsection ? kAcceptCaption
                                                                   : kRenameSubsectionCaption);
  editTextsButton->setText(row.open == Open::Texts ? kAcceptCaption : kEditTextsCaption);
  cancelSectionButton->setVisible(row.open == Open::SectionName);
  cancelSubsectionButton->setVisible(row.open == Open::SubsectionName);
  descriptionPane->setReadOnly(row.open != Open::Texts);
  examplePane->setReadOnly(row.open != Open::Texts);
  NameButtons();
  UpdateKeys();
  RefocusAfter(focused);
}

void MainWindow::NameButtons() {
  auto name = [](QPushButton* button, bool accepting, const char* start, const char* accept) {
    button->setAccessibleName(QString::fromUtf8(accepting ? accept : start));
  };
  name(addSectionButton, mode_ == Mode::AddingSection, "Добавить раздел", "Принять новый раздел");
  name(renameSectionButton, mode_ == Mode::RenamingSection, "Переименовать раздел",
       "Принять новое название раздела");
  name(addSubsectionButton, mode_ == Mode::AddingSubsection || mode_ == Mode::AddRefused,
       "Добавить подраздел", "Принять новый подраздел");
  name(renameSubsectionButton, mode_ == Mode::RenamingSubsection, "Переименовать подраздел",
       "Принять новое название подраздела");
  name(editTextsButton, mode_ == Mode::EditingTexts, "Изменить описание и пример",
       "Принять описание и пример");
  name(switchTextButton, exampleSwitched_, "Показать пример", "Показать описание");
}

void MainWindow::ShowDescription() {
  ShowPaneCaption(false);
  descriptionPane->setVisible(true);
  examplePane->setVisible(false);
  // The switch names the text it shows next: with the description on
  // screen, that is the example.
  exampleSwitched_ = false;
  switchTextButton->setText(QStringLiteral("&Пример"));
  NameButtons();
}

void MainWindow::ShowPaneCaption(bool example) {
  ShowCaption(*paneCaption, (example ? kExample : kDescription) + u':');
  paneCaption->setBuddy(example ? examplePane : descriptionPane);
}

// The key is only looked at, so the field goes on to handle it as usual.
void MainWindow::OnSectionNameKey(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (mode_ == Mode::AddingSection)
      OnAddSection();
    else if (mode_ == Mode::RenamingSection)
      OnRenameSection();
  }
  if (key == Qt::Key_Escape) OnCancelSectionName();
}

void MainWindow::OnSubsectionNameKey(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (mode_ == Mode::AddingSubsection)
      OnAddSubsection();
    else if (mode_ == Mode::RenamingSubsection)
      OnRenameSubsection();
  }
  if (key == Qt::Key_Escape) OnCancelSubsectionName();
}

// Leaves the section add or rename mode; the typed name is dropped and no
// section stays current.
void MainWindow::OnCancelSectionName() {
  sectionNameField->clear();
  selection_.ClearSection();
  sectionList->ClearSelection();
  SetMode(Mode::Idle);
}

// Leaves the subsection add or rename mode; the section stays current.
void MainWindow::OnCancelSubsectionName() {
  subsectionNameField->clear();
  selection_.ClearSubsection();
  subsectionList->ClearSelection();
  descriptionPane->clear();
  examplePane->clear();
  SetMode(Mode::ChoosingSubsection);
}

}  // namespace solvir::ui

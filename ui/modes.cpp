// The window's modes: which controls each enables, which button accepts and
// which cancel button shows; Enter and Esc in the two name fields; the two
// cancel buttons.
#include <QLabel>
#include <QPushButton>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

struct ModeRow {
  Mode mode;
  // One character per control of ModeControls(), in its order, '1' enabled:
  // section name, section list, add, rename, delete section; subsection name,
  // subsection list, add, rename, delete subsection; description, example,
  // copy, edit texts, switch.
  const char* enabled;
};

constexpr ModeRow kModes[] = {
    {Mode::NoBase, /*              */ "01000"
                                      "00000"
                                      "00000"},
    {Mode::Idle, /*                */ "01100"
                                      "00000"
                                      "00000"},
    {Mode::SectionSelected, /*     */ "01111"
                                      "01100"
                                      "00000"},
    {Mode::AddingSection, /*       */ "10100"
                                      "00000"
                                      "00000"},
    {Mode::RenamingSection, /*     */ "10010"
                                      "00000"
                                      "00000"},
    {Mode::ChoosingSubsection, /*  */ "01000"
                                      "01100"
                                      "00000"},
    {Mode::SubsectionSelected, /*  */ "01000"
                                      "01111"
                                      "11111"},
    {Mode::SubsectionGone, /*      */ "01000"
                                      "01100"
                                      "11101"},
    {Mode::AddingSubsection, /*    */ "00000"
                                      "10100"
                                      "00000"},
    {Mode::RenamingSubsection, /*  */ "00000"
                                      "10010"
                                      "00000"},
    {Mode::AddRefused, /*          */ "00000"
                                      "00100"
                                      "00000"},
    {Mode::EditingTexts, /*        */ "00000"
                                      "00000"
                                      "11010"},
};

// Captions with their Alt+letter: no two buttons one mode enables share a
// letter, and only one button at a time says "Принять".
const QString kAcceptCaption = QStringLiteral("&Принять");
const QString kAddSectionCaption = QStringLiteral("&Добавить");
const QString kRenameSectionCaption = QStringLiteral("&Изменить");
const QString kAddSubsectionCaption = QStringLiteral("До&бавить");
const QString kRenameSubsectionCaption = QStringLiteral("Из&менить");
const QString kEditTextsCaption = QStringLiteral("Изм&енить");

const ModeRow& RowOf(Mode mode) {
  for (const ModeRow& row : kModes)
    if (row.mode == mode) return row;
  return kModes[0];
}

}  // namespace

bool Editing(Mode mode) {
  switch (mode) {
    case Mode::AddingSection:
    case Mode::RenamingSection:
    case Mode::AddingSubsection:
    case Mode::RenamingSubsection:
    case Mode::AddRefused:
    case Mode::EditingTexts:
      return true;
    default:
      return false;
  }
}

PlainText TrimField(QLineEdit& field) {
  const PlainText name = Catalog::TrimName(ToPlainText(field.text()));
  field.setText(FromPlainText(name));
  return name;
}

void MainWindow::SetMode(Mode mode) {
  QWidget* const focused = focusWidget();
  mode_ = mode;
  const char* enabled = RowOf(mode).enabled;
  const std::array<QWidget*, 15> controls = ModeControls();
  for (size_t i = 0; i < controls.size(); ++i) controls[i]->setEnabled(enabled[i] == '1');

  // The button that accepts the mode says so; every other shows what it starts.
  addSectionButton->setText(mode == Mode::AddingSection ? kAcceptCaption : kAddSectionCaption);
  renameSectionButton->setText(mode == Mode::RenamingSection ? kAcceptCaption
                                                             : kRenameSectionCaption);
  addSubsectionButton->setText(mode == Mode::AddingSubsection || mode == Mode::AddRefused
                                   ? kAcceptCaption
                                   : kAddSubsectionCaption);
  renameSubsectionButton->setText(mode == Mode::RenamingSubsection ? kAcceptCaption
                                                                   : kRenameSubsectionCaption);
  editTextsButton->setText(mode == Mode::EditingTexts ? kAcceptCaption : kEditTextsCaption);
  cancelSectionButton->setVisible(mode == Mode::AddingSection || mode == Mode::RenamingSection);
  cancelSubsectionButton->setVisible(mode == Mode::AddingSubsection ||
                                     mode == Mode::RenamingSubsection);
  descriptionPane->setReadOnly(mode != Mode::EditingTexts);
  examplePane->setReadOnly(mode != Mode::EditingTexts);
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

// The window's modes: which controls each enables, which button accepts and
// which cancel button shows; Enter and Esc in the two name fields; the two
// cancel buttons.
#include <QLabel>
#include <QPushButton>

#include "main_window.h"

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

const ModeRow& RowOf(Mode mode) {
  for (const ModeRow& row : kModes)
    if (row.mode == mode) return row;
  return kModes[0];
}

}  // namespace

void MainWindow::SetMode(Mode mode) {
  mode_ = mode;
  const char* enabled = RowOf(mode).enabled;
  const std::array<QWidget*, 15> controls = ModeControls();
  for (size_t i = 0; i < controls.size(); ++i) controls[i]->setEnabled(enabled[i] == '1');

  // The button that accepts the mode says so; every other shows what it starts.
  addSectionButton->setText(mode == Mode::AddingSection ? kAccept : kAdd);
  renameSectionButton->setText(mode == Mode::RenamingSection ? kAccept : kChange);
  addSubsectionButton->setText(mode == Mode::AddingSubsection || mode == Mode::AddRefused ? kAccept
                                                                                          : kAdd);
  renameSubsectionButton->setText(mode == Mode::RenamingSubsection ? kAccept : kChange);
  editTextsButton->setText(mode == Mode::EditingTexts ? kAccept : kChange);
  cancelSectionButton->setVisible(mode == Mode::AddingSection || mode == Mode::RenamingSection);
  cancelSubsectionButton->setVisible(mode == Mode::AddingSubsection ||
                                     mode == Mode::RenamingSubsection);
  descriptionPane->setReadOnly(mode != Mode::EditingTexts);
  examplePane->setReadOnly(mode != Mode::EditingTexts);
}

void MainWindow::ShowDescription() {
  ShowCaption(*paneCaption, kDescription + u':');
  descriptionPane->setVisible(true);
  examplePane->setVisible(false);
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
  catalog_.ClearSection();
  sectionList->ClearSelection();
  SetMode(Mode::Idle);
}

// Leaves the subsection add or rename mode; the section stays current.
void MainWindow::OnCancelSubsectionName() {
  subsectionNameField->clear();
  catalog_.ClearSubsection();
  subsectionList->ClearSelection();
  descriptionPane->clear();
  examplePane->clear();
  SetMode(Mode::ChoosingSubsection);
}

}  // namespace solvir::ui

// Sections: selecting a section, adding and renaming sections, deleting a
// section with its subsections.
#include <QLabel>

#include "store/codepage.h"
#include "ui/main_window.h"

namespace solvir::ui {
namespace {

// Questions name the section they act on: it is the highlighted one.
const QString kRenameQuestion = QStringLiteral("Изменить название раздела?\nРаздел: %1");
const QString kSectionExists =
    QStringLiteral("Такой раздел уже существует, введите другое название");
// The section list is stored as lines, so a name with a line break in it (a
// paste can bring one) would come back from the file as two sections.
const QString kOneLineOnly =
    QStringLiteral("Название раздела не может содержать перевод строки, введите другое название");
const QString kNameTooLong =
    QStringLiteral("Название длиннее %1 знаков, введите название короче").arg(MaxNameLength);
const QString kDeleteWarning =
    QStringLiteral("Удалить раздел с его подразделами!?\nРаздел: %1\nВ разделе подразделов: %2");

const QString& RefusalMessage(Refusal refusal) {
  return refusal == Refusal::LineBreak     ? kOneLineOnly
         : refusal == Refusal::NameTooLong ? kNameTooLong
                                           : kSectionExists;
}

}  // namespace

void MainWindow::ShowSectionCount() {
  ShowCaption(*sectionsCaption,
              QStringLiteral("Список разделов[%1]:").arg(catalog_->Sections().size()));
}

// The name as stored, which is what the field shows outside an edit.
void MainWindow::ShowCurrentSectionName() {
  sectionNameField->setText(
      FromPlainText(catalog_->Sections()[static_cast<size_t>(selection_.CurrentSection())]));
}

void MainWindow::HighlightCurrentSection() {
  sectionList->SetCurrentRow(sections_->RowOf(selection_.CurrentSection()));
}

// A left-button release over the section list makes the highlighted section
// the current one; a press that moved the highlight has done so already.
void MainWindow::OnSectionReleased(Qt::MouseButton button) {
  if (button != Qt::LeftButton || sectionList->HighlightMovedSincePress()) return;
  const int row = sectionList->CurrentRow();
  if (row < 0) return;
  ShowSection(sections_->PlaceAt(row));
}

void MainWindow::ShowSection(int index) {
  selection_.SelectSection(index, catalog_->ListSection(index));
  HighlightCurrentSection();
  ShowDescription();
  SetMode(Mode::SectionSelected);
  subsectionNameField->clear();
  ClearMatches();
  descriptionPane->clear();
  examplePane->clear();
  ShowCurrentSectionName();
  subsections_->Reload(selection_.Listed());
  ShowSubsectionCount();
}

// First press: open the name field for the new name. Second press (or Enter):
// refuse a name some section has, else add the section.
void MainWindow::OnAddSection() {
  const PlainText name = TrimField(*sectionNameField);
  if (mode_ != Mode::AddingSection) {
    ShowDescription();
    SetMode(Mode::AddingSection);
    sectionNameField->setFocus();
    // What the field holds is the current section's name: typing replaces it.
    sectionNameField->selectAll();
    return;
  }

  if (catalog_->FindSection(name) < 0 && AskAboutUnheld({name}) == Unheld::Declined) {
    sectionNameField->setFocus();
    return;
  }
  Outcome added;
  try {
    added = catalog_->AddSection(name);
  } catch (...) {
    // The file keeps the old list; no section is current any more.
    selection_.PointAtSection(-1);
    SetMode(Mode::Idle);
    sections_->Reload();
    throw;
  }
  if (added.refusal != Refusal::None) {
    // Back to editing, with the name kept; a taken name shows its section,
    // whose listing stays as it was until it is clicked.
    if (added.refusal == Refusal::NameTaken) {
      selection_.PointAtSection(added.id);
      HighlightCurrentSection();
    }
    dialogs_.ShowMessage(RefusalMessage(added.refusal));
    sectionNameField->setFocus();
    return;
  }
  selection_.SelectSection(added.id, {});
  SetMode(Mode::Idle);
  sections_->Reload();
  HighlightCurrentSection();
  ShowCurrentSectionName();
  subsections_->Clear();
  descriptionPane->clear();
  examplePane->clear();
  ShowSectionCount();
  // No section's subsections are listed: the count says so.
  ShowSubsectionCount();
}

// First press: ask, then open the name field on the current name. Second press
// (or Enter): refuse a name some section has, the section's own included, else
// rename the section.
void MainWindow::OnRenameSection() {
  const PlainText name = TrimField(*sectionNameField);
  if (mode_ != Mode::RenamingSection) {
    ShowDescription();
    const int index = selection_.CurrentSection();
    const QString current =
        index >= 0 ? FromPlainText(catalog_->Sections()[static_cast<size_t>(index)]) : QString();
    if (dialogs_.MessageDlg(kRenameQuestion.arg(current), MsgDlgType::Confirmation) != mrYes) {
      OnCancelSectionName();
      return;
    }
    SetMode(Mode::RenamingSection);
    sectionNameField->setFocus();
    return;
  }

  if (catalog_->FindSection(name) < 0 && AskAboutUnheld({name}) == Unheld::Declined) {
    sectionNameField->setFocus();
    return;
  }
  const int index = selection_.CurrentSection();
  const PlainText oldName = catalog_->Sections()[static_cast<size_t>(index)];
  Refusal refusal;
  try {
    refusal = catalog_->RenameSection(index, name);
  } catch (...) {
    // The section-selected state, on the name the file still has.
    SetMode(Mode::SectionSelected);
    sections_->Reload();
    HighlightCurrentSection();
    sectionNameField->setText(FromPlainText(oldName));
    throw;
  }
  if (refusal != Refusal::None) {
    dialogs_.ShowMessage(RefusalMessage(refusal));
    sectionNameField->setFocus();
    return;
  }
  SetMode(Mode::SectionSelected);
  sections_->Reload();
  HighlightCurrentSection();
  ShowCurrentSectionName();
}

// Deletes the current section with all its subsections after a warning. The
// sections behind it move down one number.
void MainWindow::OnDeleteSection() {
  const int index = selection_.CurrentSection();
  // With no current section there is nothing to delete.
  if (index < 0) return;
  const QString name = FromPlainText(catalog_->Sections()[static_cast<size_t>(index)]);
  if (dialogs_.MessageDlg(kDeleteWarning.arg(name).arg(selection_.Listed().size()),
                          MsgDlgType::Warning) != mrYes)
    return;

  auto showDeleted = [this] {
    selection_.ClearSection();
    ShowDescription();
    SetMode(Mode::Idle);
    sections_->Reload();
    sectionNameField->clear();
    subsections_->Clear();
    descriptionPane->clear();
    examplePane->clear();
    ShowSectionCount();
    ShowSubsectionCount();
  };
  const uint64_t before = catalog_->Generation();
  try {
    catalog_->DeleteSection(index);
  } catch (...) {
    if (catalog_->Generation() == before) {
      // Nothing changed in the file: the section is still there, and current.
      sections_->Reload();
      HighlightCurrentSection();
    } else {
      showDeleted();
    }
    throw;
  }
  showDeleted();
}

}  // namespace solvir::ui

// Subsections: selecting a subsection and showing its texts, adding and
// renaming subsections, deleting a subsection.
#include <QLabel>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

// Questions name the subsection they act on: it is the highlighted one.
const QString kRenameQuestion = QStringLiteral("Изменить название подраздела?\nПодраздел: %1");
const QString kSubsectionExists =
    QStringLiteral("Такой подраздел уже существует, введите другое название");
const QString kNameTooLong =
    QStringLiteral("Название длиннее %1 знаков, введите название короче").arg(MaxNameLength);
const QString kDeleteWarning =
    QStringLiteral("Удалить!? подраздел в месте с его описанием и примером?\nПодраздел: %1");
const QString kSelectSubsectionFirst = QStringLiteral("Сначала выберите подраздел в списке.");

}  // namespace

void MainWindow::ShowSubsectionCount() {
  ShowCaption(*subsectionsCaption,
              QStringLiteral("Список подразделов[%1]:").arg(selection_.Listed().size()));
}

void MainWindow::HighlightSelectedSubsection() {
  subsectionList->SetCurrentRow(subsections_->RowOf(selection_.SelectedSubsection()));
}

// The name as stored, which is what the field shows outside an edit.
void MainWindow::ShowSelectedSubsectionName() {
  const int32_t slot = selection_.Listed()[static_cast<size_t>(selection_.SelectedSubsection())];
  subsectionNameField->setText(FromPlainText(catalog_->Name(slot)));
}

// The subsection list anew from the catalog's listing, the selected one
// highlighted.
void MainWindow::ShowListing() {
  subsections_->Reload(selection_.Listed());
  HighlightSelectedSubsection();
}

// A left-button release over the subsection list makes the highlighted
// subsection the current one; a press that moved the highlight has done so
// already.
void MainWindow::OnSubsectionReleased(Qt::MouseButton button) {
  if (button != Qt::LeftButton || subsectionList->HighlightMovedSincePress()) return;
  const int row = subsectionList->CurrentRow();
  if (row < 0) return;
  ShowSubsection(subsections_->PlaceAt(row));
}

void MainWindow::ShowSubsection(int place) {
  if (place < 0 || static_cast<size_t>(place) >= selection_.Listed().size()) return;
  selection_.SelectSubsection(place);
  HighlightSelectedSubsection();
  ShowSelectedSubsectionName();
  ShowDescription();
  SetMode(Mode::SubsectionSelected);
  if (exampleSwitched_) OnSwitchText();  // back to the description
  ShowTexts(selection_.CurrentRecord());
}

void MainWindow::ShowRecord(int32_t slot) {
  ShowSection(catalog_->Record(slot).section - 1);
  ShowSubsection(selection_.PlaceOf(slot));
}

// First press: open the name field for the new name. Second press (or Enter):
// refuse a name the section already has, or a full record table; else add
// the subsection.
void MainWindow::OnAddSubsection() {
  const PlainText name = TrimField(*subsectionNameField);
  auto openField = [this] {
    descriptionPane->clear();
    examplePane->clear();
    ShowDescription();
    SetMode(Mode::AddingSubsection);
    subsectionNameField->setFocus();
  };
  if (mode_ != Mode::AddingSubsection) {
    openField();
    // What the field holds is the current subsection's name: typing replaces it.
    subsectionNameField->selectAll();
    return;
  }

  const PlainText description = ToPlainText(descriptionPane->Text());
  const PlainText example = ToPlainText(examplePane->Text());
  if (catalog_->FindSubsection(selection_.CurrentSection(), name) == 0 &&
      AskAboutUnheld({name, description, example}) == Unheld::Declined) {
    subsectionNameField->setFocus();
    return;
  }
  Outcome added;
  try {
    added = catalog_->AddSubsection(selection_.CurrentSection(), name, description, example);
  } catch (...) {
    // The file does not hold the record, and neither does the list.
    selection_.ClearSubsection();
    SetMode(Mode::ChoosingSubsection);
    ShowListing();
    throw;
  }
  const Refusal refusal = added.refusal;
  if (refusal == Refusal::NameTooLong) {
    // Still adding, with the name and the typed texts kept.
    dialogs_.ShowMessage(kNameTooLong);
    subsectionNameField->setFocus();
    return;
  }
  if (refusal == Refusal::NameTaken) {
    selection_.HighlightSubsection(selection_.PlaceOf(added.id));
    HighlightSelectedSubsection();
    dialogs_.ShowMessage(kSubsectionExists);
    openField();  // back into the add mode, with the refused name
    return;
  }
  if (refusal == Refusal::TableFull) {
    SetMode(Mode::AddRefused);
    dialogs_.ShowMessage(kTableFull);
    return;
  }
  if (refusal == Refusal::None) selection_.AddListed(added.id);
  SetMode(Mode::ChoosingSubsection);
  ShowListing();
  if (selection_.SelectedSubsection() >= 0) ShowSelectedSubsectionName();
  descriptionPane->clear();
  examplePane->clear();
  ShowSubsectionCount();
}

// First press: ask, then open the name field on the current name. Second press
// (or Enter): refuse a name the section has, the subsection's own included,
// else rename the subsection.
void MainWindow::OnRenameSubsection() {
  const PlainText name = TrimField(*subsectionNameField);
  if (mode_ != Mode::RenamingSubsection) {
    ShowDescription();
    // A selection gone stale is refused at the accept; the question still
    // names what the list shows highlighted.
    const QString currentName = selection_.CurrentRecordIsSelected()
                                    ? FromPlainText(catalog_->Name(selection_.CurrentRecord()))
                                    : subsectionList->Item(subsectionList->CurrentRow());
    if (dialogs_.MessageDlg(kRenameQuestion.arg(currentName), MsgDlgType::Confirmation) != mrYes) {
      OnCancelSubsectionName();
      return;
    }
    SetMode(Mode::RenamingSubsection);
    subsectionNameField->setFocus();
    return;
  }

  if (catalog_->FindSubsection(selection_.CurrentSection(), name) == 0 &&
      AskAboutUnheld({name}) == Unheld::Declined) {
    subsectionNameField->setFocus();
    return;
  }
  const int32_t slot = selection_.CurrentRecord();
  const QString oldName =
      catalog_->HoldsSlot(slot) ? FromPlainText(catalog_->Name(slot)) : QString();
  Refusal refusal = Refusal::NoSubsection;
  try {
    // The rename writes through the selected place and the current record
    // together; after a delete they no longer name the same subsection, if any.
    if (selection_.CurrentRecordIsSelected()) refusal = catalog_->RenameSubsection(slot, name);
  } catch (...) {
    // The file keeps the old name; so do the record and the list, and the
    // subsection stays selected under it.
    ShowDescription();
    SetMode(Mode::SubsectionSelected);
    ShowListing();
    subsectionNameField->setText(oldName);
    throw;
  }
  if (refusal == Refusal::NoSubsection) {
    dialogs_.ShowMessage(kSelectSubsectionFirst);
    OnCancelSubsectionName();
    return;
  }
  if (refusal == Refusal::NameTaken || refusal == Refusal::NameTooLong) {
    // Back to editing, without asking again.
    dialogs_.ShowMessage(refusal == Refusal::NameTaken ? kSubsectionExists : kNameTooLong);
    subsectionNameField->setFocus();
    return;
  }
  ShowDescription();
  SetMode(Mode::SubsectionSelected);
  ShowListing();
  ShowSelectedSubsectionName();
}

// Deletes the selected subsection with its texts after a warning; the section
// is listed anew.
void MainWindow::OnDeleteSubsection() {
  if (!selection_.CurrentRecordIsSelected()) {
    dialogs_.ShowMessage(kSelectSubsectionFirst);
    return;
  }
  const int32_t slot = selection_.CurrentRecord();
  const QString name = FromPlainText(catalog_->Name(slot));
  if (dialogs_.MessageDlg(kDeleteWarning.arg(name), MsgDlgType::Warning) != mrYes) return;

  auto showDeleted = [this] {
    // No subsection is selected now, and the current record's slot holds
    // whatever the reload put there: nothing may write through it.
    const int section = selection_.CurrentSection();
    selection_.SelectSection(section, catalog_->ListSection(section));
    selection_.ForgetCurrentRecord();
    subsectionNameField->clear();
    ShowListing();
    ShowSubsectionCount();
    descriptionPane->clear();
    examplePane->clear();
    SetMode(Mode::SubsectionGone);
  };
  const uint64_t before = catalog_->Generation();
  try {
    catalog_->DeleteSubsection(slot);
  } catch (...) {
    // A rewrite that failed left the subsection in the file, and selected.
    if (catalog_->Generation() != before) showDeleted();
    throw;
  }
  showDeleted();
}

}  // namespace solvir::ui

// Description and example: switching the pane, editing and accepting both
// texts, copying the shown text.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include "text/line_breaks.h"
#include "ui/main_window.h"

namespace solvir::ui {
namespace {

const QString kSelectSubsectionFirst = QStringLiteral("Сначала выберите подраздел в списке.");
const QString kDropEditQuestion =
    QStringLiteral("Отменить правку описания и примера?\nНабранный текст не сохранится.");

}  // namespace

void MainWindow::ShowTexts(int32_t slot) {
  ClearMatches();
  // Texts of many megabytes take a moment even in pieces: say so.
  constexpr size_t kBusyAbove = 4 << 20;
  const SubsectionRecord& record = catalog_->Record(slot);
  const bool busy = record.description.size() + record.example.size() > kBusyAbove;
  if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  descriptionPane->ShowText(FromPlainText(catalog_->Description(slot)));
  examplePane->ShowText(FromPlainText(catalog_->Example(slot)));
  if (busy) QGuiApplication::restoreOverrideCursor();
}

// Shows the example, or back the description; texts, modes and the record
// stay as they are.
void MainWindow::OnSwitchText() {
  exampleSwitched_ = !exampleSwitched_;
  descriptionPane->setVisible(!exampleSwitched_);
  examplePane->setVisible(exampleSwitched_);
  ShowPaneCaption(exampleSwitched_);
  switchTextButton->setText(exampleSwitched_ ? QStringLiteral("&Описание")
                                             : QStringLiteral("&Пример"));
  NameButtons();
  currentMatch_ = -1;
  ShowMatches();
}

// Both panes writable, and the accept button; the shown pane stays shown.
void MainWindow::LockForTextEdit() {
  SetMode(Mode::EditingTexts);
  if (descriptionPane->isVisibleTo(this))
    descriptionPane->setFocus();
  else
    examplePane->setFocus();
}

// First press: asks, then unlocks both panes for editing. Second press: stores
// both texts into the selected subsection.
void MainWindow::OnEditTexts() {
  if (mode_ != Mode::EditingTexts) {
    // An edit begun without a selected subsection could only be stored into
    // the wrong one.
    if (!selection_.CurrentRecordIsSelected()) {
      dialogs_.ShowMessage(kSelectSubsectionFirst);
      return;
    }
    const bool exampleShown = examplePane->isVisibleTo(this);
    const QString question =
        exampleShown ? QStringLiteral("Изменить пример?") : QStringLiteral("Изменить описание?");
    if (dialogs_.MessageDlg(question, MsgDlgType::Confirmation) != mrYes) return;
    // The marks of a search stand on the text as stored; typing would move
    // the text under them. They go, and F3 has nothing to select until
    // another result is opened.
    ClearMatches();
    // The text shown is the one edited; the other pane stays hidden.
    if (!exampleShown) ShowDescription();
    LockForTextEdit();
    return;
  }

  const PlainText description = ToPlainText(descriptionPane->Text());
  const PlainText example = ToPlainText(examplePane->Text());
  const Unheld unheld = AskAboutUnheld({description, example});
  if (unheld == Unheld::Declined) {
    LockForTextEdit();
    return;
  }
  Refusal refusal = Refusal::NoSubsection;
  try {
    // The accept never writes into a record other than the one the user sees.
    if (selection_.CurrentRecordIsSelected())
      refusal = catalog_->SetTexts(selection_.CurrentRecord(), description, example);
  } catch (...) {
    // The file still holds the old texts; the typed ones stay in the panes
    // for another accept.
    LockForTextEdit();
    throw;
  }
  if (refusal != Refusal::None) {
    // No subsection is selected any more: nothing may be stored, and the
    // panes keep what they show, read-only, so typed text can still be copied.
    selection_.ForgetCurrentRecord();
    selection_.ClearSubsection();
    subsectionList->ClearSelection();
    subsectionNameField->clear();
    SetMode(Mode::SubsectionGone);
    dialogs_.ShowMessage(kSelectSubsectionFirst);
    return;
  }
  SetMode(Mode::SubsectionSelected);
  // What became '?' shows as '?', and the copy button gives what is stored.
  if (unheld == Unheld::Accepted) ShowTexts(selection_.CurrentRecord());
}

// Leaves a text edit without storing: the panes show the stored texts again,
// on the pane that was being edited.
void MainWindow::OnCancelTextEdit() {
  if (mode_ != Mode::EditingTexts) return;
  // Typed text is thrown away only when the user says so.
  const bool selected = selection_.CurrentRecordIsSelected();
  const int32_t slot = selection_.CurrentRecord();
  const bool typed = selected
                         ? text::WithLineFeeds(ToPlainText(descriptionPane->Text())) !=
                                   text::WithLineFeeds(catalog_->Description(slot)) ||
                               text::WithLineFeeds(ToPlainText(examplePane->Text())) !=
                                   text::WithLineFeeds(catalog_->Example(slot))
                         : !descriptionPane->Text().isEmpty() || !examplePane->Text().isEmpty();
  if (typed && dialogs_.MessageDlg(kDropEditQuestion, MsgDlgType::Warning) != mrYes) {
    ShownPane()->setFocus();
    return;
  }
  if (selected) {
    ShowTexts(selection_.CurrentRecord());
    SetMode(Mode::SubsectionSelected);
    return;
  }
  // Nothing to go back to: as after an accept that found no subsection.
  selection_.ForgetCurrentRecord();
  selection_.ClearSubsection();
  subsectionList->ClearSelection();
  subsectionNameField->clear();
  descriptionPane->clear();
  examplePane->clear();
  SetMode(Mode::SubsectionGone);
}

// The whole text of the shown pane, whatever part of it is selected.
void MainWindow::OnCopy() {
  SetClipboardText(examplePane->isVisibleTo(this) ? examplePane->Text() : descriptionPane->Text());
}

}  // namespace solvir::ui

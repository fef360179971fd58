// Description and example: switching the pane, editing and accepting both
// texts, copying the shown text.
#include "form1.h"

namespace solvir::ui {
namespace {

const QString kSelectSubsectionFirst = QStringLiteral("Сначала выберите подраздел в списке.");

// The text edit as its first press leaves it: of the lock group only the two
// panes, writable, and the accept button. The shown pane is left as it is.
void LockForTextEdit(TForm1& f) {
  for (QWidget* control : f.LockGroup()) control->setEnabled(false);
  f.sRichEdit2->SetReadOnly(false);
  f.sRichEdit1->SetReadOnly(false);
  f.sRichEdit1->SetEnabled(true);
  f.sRichEdit2->SetEnabled(true);
  f.sBitBtn9->SetEnabled(true);
  f.sBitBtn9->Tag = 1;
  f.sBitBtn9->SetCaption(kAccept);
  if (f.sRichEdit1->Visible())
    f.sRichEdit1->setFocus();
  else
    f.sRichEdit2->setFocus();
}

// No subsection is selected, as after a subsection delete: the section stays
// current, a subsection can be selected or added, and nothing offers to edit.
// The panes keep what they show, read-only, so typed text can still be copied.
void LeaveWithoutSubsection(TForm1& f) {
  f.Store.CurrentRecord = 0;
  f.sListBox2->ClearSelection();
  f.sListBox4->ClearSelection();
  f.sEdit2->Clear();
  for (QWidget* control : f.LockGroup()) control->setEnabled(false);
  for (QWidget* control :
       std::initializer_list<QWidget*>{f.sListBox3, f.sListBox4, f.sBitBtn5, f.sRichEdit1,
                                       f.sRichEdit2, f.sBitBtn2, f.sBitBtn10})
    control->setEnabled(true);
  f.sRichEdit1->SetReadOnly(true);
  f.sRichEdit2->SetReadOnly(true);
  f.sBitBtn9->Tag = 0;
  f.sBitBtn9->SetCaption(kChange);
}

}  // namespace

// Shows the example, or back the description; texts, states and the record
// stay as they are.
void TForm1::sBitBtn10Click(QObject* /*Sender*/) {
  sBitBtn10->Tag = sBitBtn10->Tag == 0 ? 1 : 0;
  const bool example = sBitBtn10->Tag == 1;
  sRichEdit1->SetVisible(!example);
  sRichEdit2->SetVisible(example);
  sLabelFX3->SetCaption((example ? kExample : kDescription) + u':');
  sBitBtn10->SetCaption(example ? kDescription : kExample);
}

// First press: asks, then unlocks both panes for editing. Second press: stores
// both texts into the selected subsection's record and rewrites the base.
void TForm1::sBitBtn9Click(QObject* /*Sender*/) {
  sBitBtn9->Tag = sBitBtn9->Tag == 0 ? 1 : 0;

  if (sBitBtn9->Tag == 1) {
    // After a delete CurrentRecord may name some other record; an edit begun
    // there could only be stored into the wrong subsection.
    if (!CurrentRecordIsSelected()) {
      sBitBtn9->Tag = 0;
      Dlg().ShowMessage(kSelectSubsectionFirst);
      return;
    }
    const bool exampleShown = sRichEdit2->Visible();
    const QString question =
        exampleShown ? QStringLiteral("Изменить пример?") : QStringLiteral("Изменить описание?");
    if (Dlg().MessageDlg(question, MsgDlgType::Confirmation) != mrYes) {
      sBitBtn9->Tag = 0;
      return;
    }
    EnableControls(false);
    if (exampleShown) {
      // The view tag and sBitBtn10's caption already say the example is shown.
      sRichEdit1->SetVisible(false);
      sRichEdit2->SetVisible(true);
      sLabelFX3->SetCaption(kExample + u':');
    }
    LockForTextEdit(*this);
    return;
  }

  // The accept never writes into a record other than the one the user sees.
  if (!CurrentRecordIsSelected()) {
    LeaveWithoutSubsection(*this);
    Dlg().ShowMessage(kSelectSubsectionFirst);
    return;
  }

  for (QWidget* control :
       std::initializer_list<QWidget*>{sListBox3, sListBox4, sBitBtn5, sBitBtn6, sBitBtn8,
                                       sRichEdit1, sRichEdit2, sBitBtn2, sBitBtn9, sBitBtn10})
    control->setEnabled(true);
  sRichEdit1->SetReadOnly(true);
  sRichEdit2->SetReadOnly(true);
  sBitBtn9->SetCaption(kChange);

  SubsectionRecord& record = Store.table[static_cast<size_t>(Store.CurrentRecord)];
  const SubsectionRecord oldRecord = record;
  const double oldDate = Store.header.savedDate;
  try {
    Store.header.savedDate = TodayDate();
    // Both texts are stored, whichever pane was edited.
    record.description = ToStoredText(sRichEdit1->Text());
    record.example = ToStoredText(sRichEdit2->Text());
    SaveWholeBase();
  } catch (...) {
    // The file still holds the old texts; memory goes back to agree with it,
    // and the typed texts stay in the panes for another accept.
    record = oldRecord;
    Store.header.savedDate = oldDate;
    LockForTextEdit(*this);
    throw;
  }
}

// The whole text of the shown pane, whatever part of it is selected.
void TForm1::sBitBtn2Click(QObject* /*Sender*/) {
  SetClipboardText(sRichEdit2->Visible() ? sRichEdit2->Text() : sRichEdit1->Text());
}

// "Копировать все": copies even while the copy button is locked by an edit.
void TForm1::r1Click(QObject* /*Sender*/) {
  sBitBtn2->Click();
}

}  // namespace solvir::ui

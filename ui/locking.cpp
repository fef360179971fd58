// The group lock of the working controls, Enter and Esc in the two name
// fields, and the two cancel buttons of the add and rename modes.
#include "form1.h"

namespace solvir::ui {

void TForm1::EnableControls(bool Enable) {
  for (QWidget* control : LockGroup()) control->setEnabled(Enable);
  // Locked or not, the description pane is left showing, and read-only.
  sLabelFX3->SetCaption(kDescription + u':');
  sRichEdit1->SetVisible(true);
  sRichEdit2->SetVisible(false);
  sRichEdit1->SetReadOnly(true);
  sRichEdit2->SetReadOnly(true);
}

// The key is only read, so the field goes on to handle it as usual.
void TForm1::sEdit1KeyDown(QObject* /*Sender*/, uint16_t& Key, Qt::KeyboardModifiers /*Shift*/) {
  if (Key == VK_RETURN) {
    if (sBitBtn3->Enabled())
      sBitBtn3->Click();
    else if (sBitBtn4->Enabled())
      sBitBtn4->Click();
  }
  if (Key == VK_ESCAPE) sBitBtn1->Click();
}

void TForm1::sEdit2KeyDown(QObject* /*Sender*/, uint16_t& Key, Qt::KeyboardModifiers /*Shift*/) {
  if (Key == VK_RETURN) {
    if (sBitBtn5->Enabled())
      sBitBtn5->Click();
    else if (sBitBtn6->Enabled())
      sBitBtn6->Click();
  }
  if (Key == VK_ESCAPE) sBitBtn11->Click();
}

// Leaves the section add or rename mode; the typed name is dropped and no
// section stays selected.
void TForm1::sBitBtn1Click(QObject* /*Sender*/) {
  sBitBtn3->SetCaption(kAdd);
  sBitBtn4->SetCaption(kChange);
  sEdit1->SetEnabled(false);
  sBitBtn3->SetEnabled(true);
  sBitBtn4->SetEnabled(false);
  sBitBtn3->Tag = 0;
  sBitBtn4->Tag = 0;
  sEdit1->Clear();
  sListBox3->SetEnabled(true);
  sBitBtn1->SetVisible(false);
  sListBox1->ClearSelection();
  sListBox3->ClearSelection();
}

// Leaves the subsection add or rename mode; the section stays the current one.
void TForm1::sBitBtn11Click(QObject* /*Sender*/) {
  sBitBtn5->SetCaption(kAdd);
  sBitBtn6->SetCaption(kChange);
  sBitBtn5->SetEnabled(true);
  sBitBtn6->SetEnabled(false);
  sBitBtn5->Tag = 0;
  sBitBtn6->Tag = 0;
  sEdit2->Clear();
  sEdit2->SetEnabled(false);
  sListBox3->SetEnabled(true);
  sListBox4->SetEnabled(true);
  sBitBtn11->SetVisible(false);
  sListBox2->ClearSelection();
  sListBox4->ClearSelection();
  sRichEdit1->Clear();
  sRichEdit2->Clear();
}

}  // namespace solvir::ui

// Description and example: switching the pane, editing and accepting both
// texts, copying the shown text.
#include "form1.h"

namespace solvir::ui {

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

void TForm1::sBitBtn9Click(QObject* /*Sender*/) {
  // Filled in by the texts work.
}

void TForm1::sBitBtn2Click(QObject* /*Sender*/) {
  // Filled in by the texts work.
}

void TForm1::r1Click(QObject* /*Sender*/) {
  // Filled in by the texts work.
}

}  // namespace solvir::ui

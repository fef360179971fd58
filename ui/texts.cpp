// Description and example: switching the pane, editing and accepting both
// texts, copying the shown text.
#include "form1.h"

namespace solvir::ui {

void TForm1::sBitBtn10Click(QObject* /*Sender*/) {
  // Filled in by the texts work.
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

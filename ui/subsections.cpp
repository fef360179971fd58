// Subsections: selecting a subsection and showing its texts, adding and
// renaming subsections, deleting a subsection.
#include "form1.h"

namespace solvir::ui {

void TForm1::sListBox4MouseUp(QObject* /*Sender*/, Qt::MouseButton /*Button*/,
                              Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/) {
  // Filled in by the subsections work.
}

void TForm1::sBitBtn5Click(QObject* /*Sender*/) {
  // Filled in by the subsections work.
}

void TForm1::sBitBtn6Click(QObject* /*Sender*/) {
  // Filled in by the subsections work.
}

void TForm1::StoreNewSubsection() {
  // Filled in by the subsections work.
}

void TForm1::sBitBtn8Click(QObject* /*Sender*/) {
  // Filled in by the subsections work.
}

}  // namespace solvir::ui

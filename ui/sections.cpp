// Sections: selecting a section, adding and renaming sections, deleting a
// section with its subsections.
#include "form1.h"

namespace solvir::ui {

void TForm1::sListBox3MouseUp(QObject* /*Sender*/, Qt::MouseButton /*Button*/,
                              Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/) {
  // Filled in by the sections work.
}

void TForm1::sBitBtn3Click(QObject* /*Sender*/) {
  // Filled in by the sections work.
}

void TForm1::sBitBtn4Click(QObject* /*Sender*/) {
  // Filled in by the sections work.
}

void TForm1::sBitBtn7Click(QObject* /*Sender*/) {
  // Filled in by the sections work.
}

}  // namespace solvir::ui

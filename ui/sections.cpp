// Sections: selecting a section, adding and renaming sections, deleting a
// section with its subsections.
#include "form1.h"

namespace solvir::ui {

// A left-button release over the section list makes the highlighted section
// the current one and lists its subsections. The keyboard selects nothing.
void TForm1::sListBox3MouseUp(QObject* /*Sender*/, Qt::MouseButton Button,
                              Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/) {
  if (Button != Qt::LeftButton) return;
  if (sListBox3->ItemIndex() < 0) return;
  const QString shown = sListBox3->Item(sListBox3->ItemIndex());
  const int master = sListBox1->IndexOf(shown);
  if (master >= 0) sListBox1->SetItemIndex(master);

  EnableControls(false);
  for (QWidget* control : std::initializer_list<QWidget*>{sListBox3, sBitBtn3, sBitBtn4, sBitBtn7,
                                                          sListBox4, sBitBtn5})
    control->setEnabled(true);
  sListBox2->Clear();
  sEdit2->Clear();
  sRichEdit1->Clear();
  sRichEdit2->Clear();
  sEdit1->SetText(shown);
  ListSubsectionsOfCurrentSection();
  ShowSubsectionCount();
  CopySorted(*sListBox4, *sListBox2);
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

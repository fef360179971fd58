// Subsections: selecting a subsection and showing its texts, adding and
// renaming subsections, deleting a subsection.
#include "form1.h"

namespace solvir::ui {

// A left-button release over the subsection list makes the highlighted
// subsection the current one and shows its texts, on the description.
void TForm1::sListBox4MouseUp(QObject* /*Sender*/, Qt::MouseButton Button,
                              Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/) {
  if (Button != Qt::LeftButton) return;
  if (sListBox4->ItemIndex() >= 0) {
    const QString shown = sListBox4->Item(sListBox4->ItemIndex());
    const int master = sListBox2->IndexOf(shown);
    if (master >= 0) sListBox2->SetItemIndex(master);
    sEdit2->SetText(shown);
    EnableControls(true);
    for (QWidget* control :
         std::initializer_list<QWidget*>{sEdit1, sBitBtn3, sBitBtn4, sBitBtn7, sEdit2})
      control->setEnabled(false);
    if (sBitBtn9->Tag != 0) {  // an edit in progress is dropped
      sRichEdit1->SetReadOnly(true);
      sRichEdit2->SetReadOnly(true);
      sBitBtn9->Tag = 0;
      sBitBtn9->SetCaption(kChange);
    }
    if (sBitBtn10->Tag != 0) sBitBtn10->Click();
  }
  // Every match is visited, so with duplicates the last one in the table wins.
  const int32_t section = sListBox1->ItemIndex() + 1;
  const int32_t position = sListBox2->ItemIndex() + 1;
  for (int32_t j = 1; j <= Store.DataHat.recordCount; ++j) {
    const kbx_section& record = Store.Table[static_cast<size_t>(j)];
    if (record.section != section || record.position != position) continue;
    Store.CurrentRecord = j;
    sRichEdit1->SetText(FromStoredText(record.description));
    sRichEdit2->SetText(FromStoredText(record.example));
  }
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

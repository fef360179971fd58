// Sections: selecting a section, adding and renaming sections, deleting a
// section with its subsections.
#include <QScopeGuard>

#include <functional>

#include "form1.h"

namespace solvir::ui {
namespace {

const QString kRenameQuestion = QStringLiteral("Изменить название раздела?");
const QString kSectionExists =
    QStringLiteral("Такой раздел уже существует, введите другое название");
// The section list is stored as lines, so a name with a line break in it (a
// paste can bring one) would come back from the file as two sections.
const QString kOneLineOnly =
    QStringLiteral("Название раздела не может содержать перевод строки, введите другое название");
const QString kDeleteWarning =
    QStringLiteral("Удалить раздел с его подразделами!?\nРаздел: %1\nВ разделе подразделов: %2");
const QString kDeletedFirstLine = QStringLiteral("Раздел «%1» удалён из базы.");
const QString kMemoryBehindFile = QStringLiteral(
    "Базу не удалось перечитать после удаления раздела, и данные в памяти больше не совпадают с "
    "файлом. Изменения больше не записываются: перезапустите программу.");

// Highlights in sListBox3 the first entry equal to the selected entry of
// sListBox1, the current section.
void HighlightCurrentSection(TForm1& f) {
  const int master = f.sListBox1->ItemIndex();
  if (master < 0) return;
  const int shown = f.sListBox3->IndexOf(f.sListBox1->Item(master));
  if (shown >= 0) f.sListBox3->SetItemIndex(shown);
}

// The first phase of the add and rename buttons: the whole window locked but
// the name field and the button, which now accepts.
void OpenNameField(TForm1& f, Button& button) {
  f.EnableControls(false);
  f.sEdit1->SetEnabled(true);
  button.SetEnabled(true);
  f.sEdit1->setFocus();
  button.SetCaption(kAccept);
}

bool SpansLines(const QString& name) {
  return name.contains(u'\r') || name.contains(u'\n');
}

// A refused name: the reason in a plain box, then the button's own
// programmatic click, which goes back to editing with the name kept.
void RefuseName(TForm1& f, Button& button, const QString& reason) {
  f.Dlg().ShowMessage(reason);
  button.Click();
}

// Rewrites the base with the section list as sListBox1 now holds it, leaving
// out the records of `deletedSection` (-1 for none). A failed rewrite leaves
// the file holding the old list, so `undo` first puts the lists and the store
// back the way the file has them; then the error goes on to the guard.
void SaveSectionsOrUndo(TForm1& f, int32_t deletedSection, const std::function<void()>& undo) {
  try {
    f.SaveWholeBase(-1, deletedSection);
  } catch (...) {
    undo();
    throw;
  }
}

// The records the rewrite leaves out when it drops `section`: what the header
// must stop counting.
int32_t RecordsOfSection(const BaseStore& store, int32_t section) {
  int32_t n = 0;
  for (int32_t j = 1; j <= store.header.recordCount; ++j)
    if (store.table[static_cast<size_t>(j)].section == section) ++n;
  return n;
}

}  // namespace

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

// First press: open sEdit1 for the new name. Second press (or Enter): refuse
// a name some section has, else append the section and rewrite the base.
void TForm1::sBitBtn3Click(QObject* /*Sender*/) {
  NormalizeName(*sEdit1);
  sBitBtn3->Tag = sBitBtn3->Tag == 0 ? 1 : 0;
  if (sBitBtn3->Tag == 1) {
    OpenNameField(*this, *sBitBtn3);
    sBitBtn1->SetVisible(true);
    return;
  }

  const int shown = sListBox3->IndexOf(sEdit1->Text());
  if (shown >= 0) {
    Store.DuplicateFound = true;
    sListBox3->SetItemIndex(shown);
    const int master = sListBox1->IndexOf(sListBox3->Item(shown));
    if (master >= 0) sListBox1->SetItemIndex(master);
  }
  if (Store.DuplicateFound) {
    Store.DuplicateFound = false;
    RefuseName(*this, *sBitBtn3, kSectionExists);
    return;
  }
  if (SpansLines(sEdit1->Text())) {
    RefuseName(*this, *sBitBtn3, kOneLineOnly);
    return;
  }

  sBitBtn1->SetVisible(false);
  EnableControls(false);
  sListBox3->SetEnabled(true);
  sBitBtn3->SetEnabled(true);
  sBitBtn3->SetCaption(kAdd);
  ++Store.header.sectionCount;
  sListBox1->Add(sEdit1->Text());
  CopySorted(*sListBox3, *sListBox1);
  sListBox1->SetItemIndex(sListBox1->Count() - 1);
  HighlightCurrentSection(*this);
  SaveSectionsOrUndo(*this, -1, [this] {
    sListBox1->Delete(sListBox1->Count() - 1);
    --Store.header.sectionCount;
    CopySorted(*sListBox3, *sListBox1);
  });
  sListBox2->Clear();
  sListBox4->Clear();
  sRichEdit1->Clear();
  sRichEdit2->Clear();
  ShowSectionCount();
}

// First press: ask, then open sEdit1 on the current name; a return after a
// refused name asks nothing. Second press (or Enter): refuse a name some
// section has, the section's own included, else rename and rewrite the base.
void TForm1::sBitBtn4Click(QObject* /*Sender*/) {
  NormalizeName(*sEdit1);
  sBitBtn4->Tag = sBitBtn4->Tag == 0 ? 1 : 0;
  if (sBitBtn4->Tag == 1) {
    if (sBitBtn1->Visible()) {
      OpenNameField(*this, *sBitBtn4);
      return;
    }
    if (Dlg().MessageDlg(kRenameQuestion, MsgDlgType::Confirmation) == mrYes) {
      sBitBtn1->SetVisible(true);
      OpenNameField(*this, *sBitBtn4);
      return;
    }
    EnableControls(false);
    sBitBtn1->Click();
    return;
  }

  if (sListBox1->IndexOf(sEdit1->Text()) >= 0) Store.DuplicateFound = true;
  if (Store.DuplicateFound) {
    Store.DuplicateFound = false;
    RefuseName(*this, *sBitBtn4, kSectionExists);  // sBitBtn1 still shows: no question
    return;
  }
  if (SpansLines(sEdit1->Text())) {
    RefuseName(*this, *sBitBtn4, kOneLineOnly);
    return;
  }

  sBitBtn1->SetVisible(false);
  sBitBtn4->SetCaption(kChange);
  for (QWidget* control : std::initializer_list<QWidget*>{sListBox3, sBitBtn3, sBitBtn7})
    control->setEnabled(true);
  sEdit1->SetEnabled(false);
  sListBox4->SetEnabled(true);
  sBitBtn5->SetEnabled(true);
  const int index = sListBox1->ItemIndex();
  const QString oldName = sListBox1->Item(index);
  sListBox1->SetItem(index, sEdit1->Text());
  CopySorted(*sListBox3, *sListBox1);
  HighlightCurrentSection(*this);
  SaveSectionsOrUndo(*this, -1, [this, index, oldName] {
    // The section-selected state, on the name the file still has.
    sListBox1->SetItem(index, oldName);
    CopySorted(*sListBox3, *sListBox1);
    HighlightCurrentSection(*this);
    sEdit1->SetText(oldName);
  });
}

// Deletes the current section with all its subsections after a warning. The
// sections behind it move down one number, in the lists and in their records.
void TForm1::sBitBtn7Click(QObject* /*Sender*/) {
  const int index = sListBox1->ItemIndex();
  // With no current section there is nothing to delete; a marker of 0 would
  // renumber every record.
  if (index < 0) return;
  const QString name = sListBox1->Item(index);
  if (Dlg().MessageDlg(kDeleteWarning.arg(name).arg(sListBox2->Count()), MsgDlgType::Warning) !=
      mrYes)
    return;

  Store.DeletedSection = index + 1;
  // Whatever happens below, no later rewrite may drop another section's records.
  const auto clearMarker = qScopeGuard([this] { Store.DeletedSection = -1; });
  // The records the rewrite leaves out, counted in the table itself: the header
  // has to count exactly the records the file keeps.
  const int32_t dropped = RecordsOfSection(Store, Store.DeletedSection);
  sListBox1->Delete(index);
  CopySorted(*sListBox3, *sListBox1);
  SaveSectionsOrUndo(*this, Store.DeletedSection, [this, index, &name] {
    // Nothing changed in the file: the section is back, and still current.
    sListBox1->insertItem(index, name);
    sListBox1->SetItemIndex(index);
    CopySorted(*sListBox3, *sListBox1);
    HighlightCurrentSection(*this);
  });

  // The file is the new base from here on, so whatever fails now, memory has
  // to follow it: the lists already do, the table follows by the reload.
  Store.header.recordCount -= dropped;
  QString failure;
  try {
    RewriteHeader();
  } catch (...) {
    failure = CurrentExceptionText();
  }
  bool reloaded = false;
  for (int attempt = 0; attempt < 2 && !reloaded; ++attempt) {
    try {
      ReloadBase();
      reloaded = true;
    } catch (...) {
      if (failure.isEmpty()) failure = CurrentExceptionText();
    }
  }
  if (!reloaded) {
    MarkBaseUnusable(kMemoryBehindFile);
    failure += u'\n' + kMemoryBehindFile;
  }

  EnableControls(false);
  sListBox3->SetEnabled(true);
  sBitBtn3->SetEnabled(true);
  sEdit1->Clear();
  sListBox2->Clear();
  sListBox4->Clear();
  sRichEdit1->Clear();
  sRichEdit2->Clear();
  ShowSectionCount();
  if (!failure.isEmpty()) throw UiError(kDeletedFirstLine.arg(name) + u'\n' + failure);
}

void TForm1::MarkBaseUnusable(const QString& reason) {
  baseUsable_ = false;
  startError_ = reason;
}

}  // namespace solvir::ui

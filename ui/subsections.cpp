// Subsections: selecting a subsection and showing its texts, adding and
// renaming subsections, deleting a subsection.
#include <QScopeGuard>

#include <algorithm>

#include "form1.h"

namespace solvir::ui {
namespace {

const QString kRenameQuestion = QStringLiteral("Изменить название подраздела?");
const QString kSubsectionExists =
    QStringLiteral("Такой подраздел уже существует, введите другое название");
const QString kTableFull = QStringLiteral(
    "Это бета-версия программы базы данных.\n"
    "Вы достигли максимума добавлений подразделов,\n"
    " перезапустите программу.");
const QString kDeleteWarning =
    QStringLiteral("Удалить!? подраздел в месте с его описанием и примером?");
const QString kSelectSubsectionFirst = QStringLiteral("Сначала выберите подраздел в списке.");
const QString kDeletedFirstLine = QStringLiteral("Подраздел «%1» удалён из базы.");
const QString kNotReadBack = QStringLiteral(
    "Базу не удалось перечитать после удаления подраздела. Изменения больше не "
    "записываются: перезапустите программу.");

// The rename mode: the window locked but the name field and the button, which
// now accepts.
void OpenRenameField(TForm1& f) {
  f.EnableControls(false);
  f.sEdit2->SetEnabled(true);
  f.sBitBtn6->SetEnabled(true);
  f.sBitBtn6->SetCaption(kAccept);
  f.sEdit2->setFocus();
}

// Fills sListBox4 anew from sListBox2 and highlights the entry equal to the
// selected entry of sListBox2, if any.
void ShowSubsectionsSorted(TForm1& f) {
  TForm1::CopySorted(*f.sListBox4, *f.sListBox2);
  const int master = f.sListBox2->ItemIndex();
  if (master < 0) return;
  const int shown = f.sListBox4->IndexOf(f.sListBox2->Item(master));
  if (shown >= 0) f.sListBox4->SetItemIndex(shown);
}

}  // namespace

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
  for (int32_t j = 1; j <= Store.header.recordCount; ++j) {
    const SubsectionRecord& record = Store.table[static_cast<size_t>(j)];
    if (record.section != section || record.position != position) continue;
    Store.CurrentRecord = j;
    sRichEdit1->SetText(FromStoredText(record.description));
    sRichEdit2->SetText(FromStoredText(record.example));
  }
}

// First press: open sEdit2 for the new name. Second press (or Enter): refuse a
// name the section already has, or a full record table; else list the new
// subsection and append its record to the base.
void TForm1::sBitBtn5Click(QObject* /*Sender*/) {
  NormalizeName(*sEdit2);
  sEdit2->SetEnabled(!sEdit2->Enabled());
  sBitBtn5->Tag = sBitBtn5->Tag == 0 ? 1 : 0;

  if (sBitBtn5->Tag == 1) {
    sRichEdit1->Clear();
    sRichEdit2->Clear();
    sBitBtn5->SetCaption(kAccept);
    EnableControls(false);
    sEdit2->SetEnabled(true);
    sBitBtn5->SetEnabled(true);
    sBitBtn11->SetVisible(true);
    sEdit2->setFocus();
    return;
  }

  const int taken = sListBox2->IndexOf(sEdit2->Text());
  if (taken >= 0) {
    Store.DuplicateFound = true;
    sListBox2->SetItemIndex(taken);
    const int shown = sListBox4->IndexOf(sListBox2->Item(taken));
    if (shown >= 0) sListBox4->SetItemIndex(shown);
  }
  if (Store.DuplicateFound) {
    Store.DuplicateFound = false;
    Dlg().ShowMessage(kSubsectionExists);
    sBitBtn5->Click();  // back into the add mode, with the refused name
    return;
  }

  sBitBtn11->SetVisible(false);
  // The new record needs slot recordCount + 1, and the table never grows.
  if (Store.header.recordCount + 1 >= Store.TableCapacity) {
    Dlg().ShowMessage(kTableFull);
    return;
  }

  sBitBtn5->SetCaption(kAdd);
  EnableControls(false);
  for (QWidget* control : std::initializer_list<QWidget*>{sListBox3, sListBox4, sBitBtn5})
    control->setEnabled(true);
  sListBox2->Add(sEdit2->Text());
  sListBox2->SetItemIndex(sListBox2->Count() - 1);
  ShowSubsectionsSorted(*this);
  ++Store.header.recordCount;
  try {
    StoreNewSubsection();
  } catch (...) {
    // The file does not hold the record: the lists and the count follow it.
    --Store.header.recordCount;
    sListBox2->Delete(sListBox2->Count() - 1);
    ShowSubsectionsSorted(*this);
    throw;
  }
  sRichEdit1->Clear();
  sRichEdit2->Clear();
  ShowSubsectionCount();
}

// Fills slot recordCount with the subsection that sEdit2 names, last of the
// current section, and appends it to the base file.
void TForm1::StoreNewSubsection() {
  const auto slot = static_cast<size_t>(Store.header.recordCount);
  SubsectionRecord& record = Store.table.at(slot);
  record.section = sListBox1->ItemIndex() + 1;
  record.position = sListBox2->Count();
  record.name = ToStoredText(sEdit2->Text());
  record.description = ToStoredText(sRichEdit1->Text());
  record.example = ToStoredText(sRichEdit2->Text());
  try {
    AppendTableRecord(Store.header.recordCount);
  } catch (...) {
    record = SubsectionRecord{};
    throw;
  }
}

// First press: ask, then open sEdit2 on the current name; a return after a
// refused name asks nothing. Second press (or Enter): refuse a name the
// section has, the subsection's own included, else rename and rewrite the base.
void TForm1::sBitBtn6Click(QObject* /*Sender*/) {
  NormalizeName(*sEdit2);
  sBitBtn6->Tag = sBitBtn6->Tag == 0 ? 1 : 0;

  if (sBitBtn6->Tag == 1) {
    if (sBitBtn11->Visible()) {
      OpenRenameField(*this);
      return;
    }
    if (Dlg().MessageDlg(kRenameQuestion, MsgDlgType::Confirmation) == mrYes) {
      sBitBtn11->SetVisible(true);
      OpenRenameField(*this);
      return;
    }
    EnableControls(false);
    sBitBtn11->Click();
    return;
  }

  // The rename writes through the selected entry and CurrentRecord together;
  // after a delete they no longer name the same subsection, if any.
  if (!CurrentRecordIsSelected()) {
    Dlg().ShowMessage(kSelectSubsectionFirst);
    sBitBtn11->Click();
    return;
  }

  if (sListBox2->IndexOf(sEdit2->Text()) >= 0) Store.DuplicateFound = true;
  if (Store.DuplicateFound) {
    Store.DuplicateFound = false;
    Dlg().ShowMessage(kSubsectionExists);
    sBitBtn6->Click();  // back to editing, without asking again
    return;
  }

  sBitBtn11->SetVisible(false);
  sBitBtn6->SetCaption(kChange);
  EnableControls(true);
  for (QWidget* control :
       std::initializer_list<QWidget*>{sEdit1, sEdit2, sBitBtn3, sBitBtn4, sBitBtn7})
    control->setEnabled(false);
  const int place = sListBox2->ItemIndex();
  const QString oldName = sListBox2->Item(place);
  sListBox2->SetItem(place, sEdit2->Text());
  ShowSubsectionsSorted(*this);
  SubsectionRecord& record = Store.table[static_cast<size_t>(Store.CurrentRecord)];
  const BaseText oldStoredName = record.name;
  record.name = ToStoredText(sEdit2->Text());
  try {
    SaveWholeBase();
  } catch (...) {
    // The file keeps the old name; so do the record and the lists, and the
    // subsection stays selected under it.
    record.name = oldStoredName;
    sListBox2->SetItem(place, oldName);
    ShowSubsectionsSorted(*this);
    sEdit2->SetText(oldName);
    throw;
  }
}

// Deletes the selected subsection with its texts after a warning: the base is
// rewritten without its record and read back, so the records behind it move
// down one slot, and the section's list is rebuilt with fresh positions.
void TForm1::sBitBtn8Click(QObject* /*Sender*/) {
  // The delete writes through CurrentRecord; after an earlier delete that
  // index may name a record of some other subsection.
  if (!CurrentRecordIsSelected()) {
    Dlg().ShowMessage(kSelectSubsectionFirst);
    return;
  }
  if (Dlg().MessageDlg(kDeleteWarning, MsgDlgType::Warning) != mrYes) return;

  const QString name = sListBox2->Item(sListBox2->ItemIndex());
  const int32_t deleted = Store.CurrentRecord;
  sEdit2->Clear();
  sBitBtn6->SetEnabled(false);
  sBitBtn8->SetEnabled(false);
  {
    Store.SkipRecord = Store.CurrentRecord;
    // Whatever happens, no later rewrite may leave out a record for it.
    const auto clearSkip = qScopeGuard([this] { Store.SkipRecord = -1; });
    // A failure here leaves the old base in the file, and memory and lists as
    // they were.
    SaveWholeBase(Store.SkipRecord);
  }

  // The file is the new base from here on, so whatever fails now, memory has
  // to follow it: the lists right away, the table by the reload.
  sListBox2->Delete(sListBox2->ItemIndex());
  CopySorted(*sListBox4, *sListBox2);
  --Store.header.recordCount;
  QString failure;
  try {
    RewriteHeader();
  } catch (...) {
    failure = CurrentExceptionText();
  }
  ShowSubsectionCount();
  // A read-back that failed once is tried once more before the window gives up.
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
    // The rewrite wrote the table without the slot; closing the gap here shows
    // what the file holds, but a base that cannot be read back takes no more
    // writes in this run.
    const auto gap = Store.table.begin() + deleted;
    std::move(gap + 1, Store.table.end(), gap);
    Store.table.back() = SubsectionRecord{};
    MarkBaseUnusable(kNotReadBack);
    failure += u'\n' + kNotReadBack;
  }
  sListBox2->Clear();
  ListSubsectionsOfCurrentSection();
  sRichEdit1->Clear();
  sRichEdit2->Clear();
  // No subsection is selected now, and CurrentRecord names whatever record the
  // reload put in its slot: nothing may write through it.
  Store.CurrentRecord = 0;
  sBitBtn9->SetEnabled(false);
  if (!failure.isEmpty()) throw UiError(kDeletedFirstLine.arg(name) + u'\n' + failure);
}

}  // namespace solvir::ui

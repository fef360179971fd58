/*
 * Builds the main window at fixed positions, wires its buttons, fields and lists to the handler
 * methods, and opens the base file once everything is built. Every handler runs through guard_,
 * whose reporter shows any error in an error box. The base is opened under a lock, and a base that
 * cannot be locked, read or created leaves the window refusing all writes. Each write goes through
 * GuardedWrite. GuardedWrite checks that the base is usable and that the file is still the one
 * last read or written, then records the file's new identity for the next comparison.
 */
#include "form1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <vector>

#include "basefile.h"
#include "codepage.h"
#include "store_error.h"

namespace solvir::ui {
namespace {

// Six short lines; the label centres and wraps them.
const QString kCreditText = QStringLiteral(
    "Сольвир\n"
    "справочник\n"
    "по разделам\n"
    "описания\n"
    "и примеры\n"
    "2013");

// A skin bigger than this is not a style sheet; it is left alone.
constexpr qint64 kMaxSkinBytes = 1 << 20;

// The size is set in pixels rather than points, so it does not follow the font DPI setting.
QFont TahomaFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

// Lists, fields and panes: black text on white while enabled. A disabled one
// keeps the style's greyed look, so the user sees what is locked.
void PaintWhite(QWidget& widget) {
  QPalette palette = widget.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Text, Qt::black);
  }
  widget.setPalette(palette);
  widget.setFont(TahomaFont());
}

// Labels write in the system highlight colour.
void PaintHighlight(QWidget& widget) {
  // The highlight colour is read from the widget's current palette.
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  widget.setPalette(palette);
}

// Store messages are taken as UTF-8.
QString StoreMessage(const std::exception& e) {
  return QString::fromUtf8(e.what());
}

// Fills %1 in the window's messages about the base.
const QString kBaseName = QString::fromLatin1(BaseFileName);

// Leftovers of rewrites killed part-way are removed once they are this old; a
// younger one could still belong to a rewrite in progress.
constexpr int64_t kLeftoverAgeSeconds = 600;

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  // The reporter is set before anything runs under guard_, so an error in the creation handler
  // already reaches an error box.
  guard_.SetReporter([this](const QString& message) { dialogs_.ShowError(message); });
  setObjectName(QStringLiteral("Form1"));
  setFont(TahomaFont());
  setWindowIcon(QIcon(QStringLiteral(":/solvir/solvir.svg")));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, the window is centred in a 1024 by 768 area at the origin.
  const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                  QSize(kClientWidth, kClientHeight), desktop));
  // Handlers are bound only after every control exists. The skin comes last, so its style sheet
  // covers all of them.
  BuildControls();
  BindEvents();
  ApplySkin();
  // The creation handler runs once the whole window is built; an error in it
  // is shown and the window opens in the state reached.
  guard_.Run([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
  };

  sLabelFX1 = new Label(this, guard_);
  place(sLabelFX1, "sLabelFX1", 8, 10, 97, 19);
  sLabelFX1->SetCaption(QStringLiteral("Список разделов:"));
  sLabelFX1->SetAutoSize(true);

  sLabelFX3 = new Label(this, guard_);
  place(sLabelFX3, "sLabelFX3", 397, 8, 59, 19);
  sLabelFX3->SetCaption(kDescription + u':');
  sLabelFX3->SetAutoSize(true);

  sLabelFX5 = new Label(this, guard_);
  place(sLabelFX5, "sLabelFX5", 8, 118, 116, 19);
  sLabelFX5->SetCaption(QStringLiteral("Список подразделов:"));
  sLabelFX5->SetAutoSize(true);

  sLabelFX2 = new Label(this, guard_);
  place(sLabelFX2, "sLabelFX2", 316, 240, 75, 265);
  sLabelFX2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  sLabelFX2->setWordWrap(true);
  for (Label* label : {sLabelFX1, sLabelFX3, sLabelFX5, sLabelFX2}) PaintHighlight(*label);

  // sListBox1 stays hidden and keeps the sections in stored order: a section's number is its row
  // there plus one. The sorted sListBox3 at the same place is what the user sees.
  sListBox1 = new ListBox(this, guard_);
  place(sListBox1, "sListBox1", 8, 48, 302, 68);
  sListBox1->SetVisible(false);

  // The same pairing applies here: hidden sListBox2 holds subsections in position order, and
  // sListBox4 shows them sorted.
  sListBox2 = new ListBox(this, guard_);
  place(sListBox2, "sListBox2", 8, 156, 302, 357);
  sListBox2->SetVisible(false);

  // This is the read-only pane. sRichEdit2, at the same rectangle, is hidden and writable.
  sRichEdit1 = new TextPane(this, guard_);
  place(sRichEdit1, "sRichEdit1", 397, 29, 548, 484);
  sRichEdit1->SetEnabled(false);
  sRichEdit1->SetReadOnly(true);

  auto button = [&](const char* name, int left, int top, int width, int height,
                    const QString& caption, bool enabled) {
    auto* b = new Button(this, guard_);
    place(b, name, left, top, width, height);
    b->SetCaption(caption);
    b->SetEnabled(enabled);
    return b;
  };
  sBitBtn2 = button("sBitBtn2", 600, 8, 111, 21, QStringLiteral("Копировать"), false);
  sBitBtn3 = button("sBitBtn3", 316, 27, 75, 25, kAdd, true);
  sBitBtn4 = button("sBitBtn4", 316, 58, 75, 25, kChange, false);
  sBitBtn5 = button("sBitBtn5", 316, 138, 75, 25, kAdd, false);
  sBitBtn6 = button("sBitBtn6", 316, 164, 75, 25, kChange, false);
  sBitBtn7 = button("sBitBtn7", 316, 89, 75, 25, QStringLiteral("Удалить"), false);
  sBitBtn8 = button("sBitBtn8", 316, 195, 75, 25, QStringLiteral("Удалить"), false);
  sBitBtn9 = button("sBitBtn9", 834, 8, 111, 21, kChange, false);
  sBitBtn10 = button("sBitBtn10", 717, 8, 111, 21, kExample, false);

  sEdit1 = new Edit(this, guard_);
  place(sEdit1, "sEdit1", 8, 29, 302, 21);
  sEdit1->SetEnabled(false);

  sEdit2 = new Edit(this, guard_);
  place(sEdit2, "sEdit2", 8, 137, 302, 21);
  sEdit2->SetEnabled(false);

  sRichEdit2 = new TextPane(this, guard_);
  place(sRichEdit2, "sRichEdit2", 397, 29, 548, 484);
  sRichEdit2->SetVisible(false);
  sRichEdit2->SetEnabled(false);
  sRichEdit2->SetReadOnly(false);

  // These are two hidden cancel buttons, one at the right end of each name field.
  sBitBtn1 = button("sBitBtn1", 245, 30, 65, 20, QStringLiteral("отмена"), true);
  sBitBtn1->SetVisible(false);
  sBitBtn11 = button("sBitBtn11", 245, 138, 65, 20, QStringLiteral("отмена"), true);
  sBitBtn11->SetVisible(false);

  sListBox3 = new ListBox(this, guard_);
  place(sListBox3, "sListBox3", 8, 48, 302, 68);
  sListBox3->SetSorted(true);

  sListBox4 = new ListBox(this, guard_);
  place(sListBox4, "sListBox4", 8, 156, 302, 357);
  sListBox4->SetSorted(true);
  sListBox4->SetEnabled(false);

  for (QWidget* w : std::initializer_list<QWidget*>{sListBox1, sListBox2, sListBox3, sListBox4,
                                                    sEdit1, sEdit2, sRichEdit1, sRichEdit2})
    PaintWhite(*w);

  // One popup menu serves both text panes.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  r1 = PopupMenu1->addAction(QStringLiteral("Копировать все"));
  r1->setObjectName(QStringLiteral("r1"));
  sRichEdit1->SetPopupMenu(PopupMenu1);
  sRichEdit2->SetPopupMenu(PopupMenu1);
}

void TForm1::BindEvents() {
  sBitBtn2->OnClick([this](QObject* s) { sBitBtn2Click(s); });
  sBitBtn3->OnClick([this](QObject* s) { sBitBtn3Click(s); });
  sBitBtn4->OnClick([this](QObject* s) { sBitBtn4Click(s); });
  sBitBtn5->OnClick([this](QObject* s) { sBitBtn5Click(s); });
  sBitBtn6->OnClick([this](QObject* s) { sBitBtn6Click(s); });
  sBitBtn7->OnClick([this](QObject* s) { sBitBtn7Click(s); });
  sBitBtn8->OnClick([this](QObject* s) { sBitBtn8Click(s); });
  sBitBtn9->OnClick([this](QObject* s) { sBitBtn9Click(s); });
  sBitBtn10->OnClick([this](QObject* s) { sBitBtn10Click(s); });
  sBitBtn1->OnClick([this](QObject* s) { sBitBtn1Click(s); });
  sBitBtn11->OnClick([this](QObject* s) { sBitBtn11Click(s); });
  sEdit1->OnKeyDown([this](QObject* s, uint16_t& key, Qt::KeyboardModifiers shift) {
    sEdit1KeyDown(s, key, shift);
  });
  sEdit2->OnKeyDown([this](QObject* s, uint16_t& key, Qt::KeyboardModifiers shift) {
    sEdit2KeyDown(s, key, shift);
  });
  sListBox3->OnMouseUp([this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers shift, int x,
                              int y) { sListBox3MouseUp(s, b, shift, x, y); });
  sListBox4->OnMouseUp([this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers shift, int x,
                              int y) { sListBox4MouseUp(s, b, shift, x, y); });
  QObject::connect(r1, &QAction::triggered, this, [this] { guard_.Run([this] { r1Click(r1); }); });
}

void TForm1::ApplySkin() {
  // The skin is read from the current working directory. A missing or unreadable file leaves the
  // default look.
  QFile skin(QDir::current().filePath(kSkinFile));
  // kMaxSkinBytes is 1 << 20, that is 1048576 bytes. A larger file is skipped whole rather than
  // cut.
  if (!skin.open(QIODevice::ReadOnly) || skin.size() > kMaxSkinBytes) return;
  setStyleSheet(QString::fromUtf8(skin.read(kMaxSkinBytes)));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows come from the window system, such as restoring a minimised window. Only
  // shows the program itself causes run FormShow.
  if (!event->spontaneous()) guard_.Run([this] { FormShow(this); });
}

// ---------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate(QObject* /*Sender*/) {
  // Double buffering needs no switch: Qt paints every window through a buffer.
  setWindowTitle(kProgramName + QStringLiteral(" ") + kVersionText);
  // The title is set before OpenBase, because a refused base throws from there and the error box
  // takes its title from ApplicationTitle.
  SetApplicationTitle(kProgramName);
  sLabelFX2->SetCaption(kCreditText);
  OpenBase();
}

void TForm1::FormShow(QObject* /*Sender*/) {
  // Focus goes to the visible, sorted section list.
  sListBox3->setFocus();
}

void TForm1::OpenBase() {
  // An empty result means another copy holds the lock. Failing to make a lock at all throws
  // StoreError instead, which is caught below and leaves heldElsewhere false.
  bool heldElsewhere = false;
  try {
    lock_ = BaseLock::TryAcquire(BaseFileName);
    heldElsewhere = !lock_;
  } catch (const StoreError&) {
    // No lock file can be made here (a read-only folder, say): then no copy
    // of the program can write this base either, and the writes will say so.
  }
  // RefuseBase always throws, so a base held elsewhere is never read.
  if (heldElsewhere) {
    startError_ = QStringLiteral(
        "Её уже открыла другая копия программы. Эта копия ничего не запишет: "
        "закройте её и работайте в той, что открыта раньше.");
    RefuseBase(QStringLiteral("База %1 уже открыта.").arg(kBaseName));
  }
  bool exists = false;
  try {
    // False when there is no base file; control then falls through to creating one.
    exists = ReadBaseHeader(BaseFileName, Store.header);
    if (exists) {
      Store.AllocateTable();
      BaseText listText;
      LoadBase(BaseFileName, listText, Store.table, Store.header);
      // This identity, taken right after loading, is what RequireFileAsLastSeen compares every
      // later write against.
      lastSeen_ = IdentifyFile(BaseFileName);
      baseUsable_ = true;
      RemoveLeftoverFiles(BaseFileName, kLeftoverAgeSeconds);
      sListBox1->SetText(FromStoredText(listText));
      // The hidden master list is filled first, then copied into the sorted visible one.
      CopySorted(*sListBox3, *sListBox1);
      ShowSectionCount();
      return;
    }
  } catch (const std::exception& e) {
    startError_ = StoreMessage(e);
    // The UiError thrown from inside this catch leaves OpenBase. A file that exists but fails to
    // load is therefore never replaced by the new base below.
    RefuseBase(QStringLiteral("Не удалось открыть базу %1.").arg(kBaseName));
  }
  try {
    // Reached only when no base file exists: a fresh header dated today is written before the
    // table is allocated.
    NewBaseHeader(Store.header, TodayDate());
    WriteBaseHeader(BaseFileName, Store.header);
    lastSeen_ = IdentifyFile(BaseFileName);
    Store.AllocateTable();
    baseUsable_ = true;
  } catch (const std::exception& e) {
    startError_ = StoreMessage(e);
    RefuseBase(QStringLiteral("Не удалось создать базу %1.").arg(kBaseName));
  }
}

void TForm1::RefuseBase(const QString& firstLine) {
  // Nothing may write until a usable base exists: the file, damaged or not,
  // stays byte for byte as it was. Of the whole window only the (empty)
  // section list stays enabled.
  baseUsable_ = false;
  // startError_ becomes the caller's first line above the detail already stored. RequireUsableBase
  // repeats this text on every refused write.
  startError_ = firstLine + u'\n' + startError_;
  EnableControls(false);
  sBitBtn3->SetEnabled(false);
  sListBox3->SetEnabled(true);
  // Throws, so the caller's remaining steps never run; under guard_ the text reaches an error box.
  throw UiError(startError_);
}

// ---------------------------------------------------------------------------
// Base writes

void TForm1::RequireUsableBase() const {
  // baseUsable_ is true only after a base was loaded or created, and RefuseBase sets it back to
  // false.
  if (baseUsable_) return;
  throw UiError(QStringLiteral("Изменения в базу %1 не записываются.\n").arg(kBaseName) +
                startError_);
}

void TForm1::RequireFileAsLastSeen() const {
  // Any difference in the file's identity since the last read or write refuses the change before
  // the file is touched.
  if (IdentifyFile(BaseFileName) == lastSeen_) return;
  throw UiError(QStringLiteral("База %1 изменена вне программы с тех пор, как она её прочла.\n"
                               "Изменение не записано, чтобы не затереть чужие правки: "
                               "перезапустите программу.")
                    .arg(kBaseName));
}

template <class Write>
void TForm1::GuardedWrite(const QString& failure, Write write) {
  // Both checks run before write(), so a refused write leaves both the file and lastSeen_ as they
  // were.
  RequireUsableBase();
  RequireFileAsLastSeen();
  // Only a StoreError is turned into a UiError. `failure` must hold %1, which becomes the base
  // name.
  try {
    write();
  } catch (const StoreError& e) {
    // The store left the file as it was, or completed the write; either way
    // it is this window's own doing.
    lastSeen_ = IdentifyFile(BaseFileName);
    throw UiError(failure.arg(kBaseName) + u'\n' + StoreMessage(e));
  }
  // The new identity is recorded here; without it, the window's own next write would look like an
  // outside change.
  lastSeen_ = IdentifyFile(BaseFileName);
}

void TForm1::SaveWholeBase(int32_t skipRecord, int32_t deletedSection) {
  GuardedWrite(QStringLiteral("Не удалось записать базу %1."), [&] {
    // The section list text comes from the hidden sListBox1, in stored order.
    SaveBase(BaseFileName, SectionListText(), Store.table, Store.header, skipRecord,
             deletedSection);
  });
}

void TForm1::AppendTableRecord(int32_t slot) {
  RequireUsableBase();
  // The table is indexed from 1, and slot 0 is never used. With 101 entries, slots 1 to 100 pass;
  // 0 and 101 are refused.
  if (slot < 1 || static_cast<size_t>(slot) >= Store.table.size())
    throw UiError(QStringLiteral("Нет места в таблице записей для записи %1.").arg(slot));
  GuardedWrite(QStringLiteral("Не удалось дописать подраздел в базу %1."), [&] {
    AppendRecord(BaseFileName, Store.table[static_cast<size_t>(slot)], Store.header);
  });
}

void TForm1::RewriteHeader() {
  GuardedWrite(QStringLiteral("Не удалось записать заголовок базы %1."),
               [&] { WriteBaseHeader(BaseFileName, Store.header); });
}

// The reload may cut off what an interrupted append left, so it counts as a
// write too.
void TForm1::ReloadBase() {
  // scratch receives the section list text and is dropped. Only the table and header are
  // refreshed; the lists keep what they show.
  BaseText scratch;
  GuardedWrite(QStringLiteral("Не удалось перечитать базу %1."),
               [&] { LoadBase(BaseFileName, scratch, Store.table, Store.header); });
}

// ---------------------------------------------------------------------------
// Texts, lists and captions

BaseText TForm1::ToStoredText(const QString& windowText) const {
  // The QString's UTF-16 buffer is viewed in place for the duration of the call.
  const std::u16string_view view(reinterpret_cast<const char16_t*>(windowText.utf16()),
                                 static_cast<size_t>(windowText.size()));
  // The same CryptText call with the same header serves both directions. FromStoredText reading
  // back what this wrote relies on that call undoing itself.
  return CryptText(ToBaseText(view), Store.header);
}

QString TForm1::FromStoredText(const BaseText& stored) const {
  return QString::fromStdU16String(FromBaseText(CryptText(stored, Store.header)));
}

BaseText TForm1::SectionListText() const {
  return ToStoredText(sListBox1->Text());
}

void TForm1::CopySorted(ListBox& sorted, const ListBox& master) {
  // The sorted list is cleared first, so afterwards it holds exactly the master's items.
  sorted.Clear();
  sorted.AddItems(master);
}

void TForm1::NormalizeName(Edit& field) {
  const QString text = field.Text();
  // Code units 0 to 32, that is control characters and the space, are cut from both ends only. "
  // Имя\t" becomes "Имя", and an all-blank name becomes empty.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  field.SetText(text.mid(begin, end - begin));
}

void TForm1::ListSubsectionsOfCurrentSection() {
  // ItemIndex is zero-based and section numbers start at 1. With no row selected (-1), this looks
  // for section 0.
  const int32_t section = sListBox1->ItemIndex() + 1;
  // The names go into the list in one batch: added one by one, a section of
  // ten thousand subsections took a model insertion each.
  QStringList names;
  std::vector<SubsectionRecord*> listed;
  // Records live in slots 1 to recordCount.
  for (int32_t j = 1; j <= Store.header.recordCount; ++j) {
    SubsectionRecord& record = Store.table[static_cast<size_t>(j)];
    if (record.section != section) continue;
    names.append(FromStoredText(record.name));
    listed.push_back(&record);
  }
  // Positions continue from the rows already in the list. With an empty list and three matching
  // records, they become 1, 2 and 3: each record's position is its row in sListBox2 plus one.
  int32_t position = sListBox2->Count();
  for (SubsectionRecord* record : listed) record->position = ++position;
  sListBox2->AddTexts(names);
}

bool TForm1::CurrentRecordIsSelected() const {
  const int32_t current = Store.CurrentRecord;
  // A CurrentRecord outside 1..recordCount, or either list without a selection, means nothing is
  // selected.
  if (current < 1 || current > Store.header.recordCount) return false;
  if (sListBox1->ItemIndex() < 0 || sListBox2->ItemIndex() < 0) return false;
  const SubsectionRecord& record = Store.table[static_cast<size_t>(current)];
  // Example: section row 1 and subsection row 0 match a record with section 2 and position 1.
  return record.section == sListBox1->ItemIndex() + 1 &&
         record.position == sListBox2->ItemIndex() + 1;
}

void TForm1::ShowSectionCount() {
  // The count comes from the hidden master list, giving "Список разделов[12]:" for twelve
  // sections.
  sLabelFX1->SetCaption(QStringLiteral("Список разделов[%1]:").arg(sListBox1->Count()));
}

void TForm1::ShowSubsectionCount() {
  sLabelFX5->SetCaption(QStringLiteral("Список подразделов[%1]:").arg(sListBox2->Count()));
}

// The return type fixes the count at fifteen, so adding a control to the group means changing the
// size too.
std::array<QWidget*, 15> TForm1::LockGroup() const {
  return {sEdit1,   sListBox3, sBitBtn3,   sBitBtn4,   sBitBtn7, sEdit2,   sListBox4, sBitBtn5,
          sBitBtn6, sBitBtn8,  sRichEdit1, sRichEdit2, sBitBtn2, sBitBtn9, sBitBtn10};
}

}  // namespace solvir::ui

// The one window of the program: its controls, the base it works on, and every
// event handler. The handlers of one subsystem live in one source file:
//   form1.cpp       construction, start-up, the guard, the base writes
//   locking.cpp     EnableControls, Enter and Esc in the name fields, the cancel buttons
//   sections.cpp    selecting, adding, renaming and deleting sections
//   subsections.cpp selecting, adding, renaming and deleting subsections
//   texts.cpp       description and example: switch, edit, copy
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

#include "base.h"
#include "base_lock.h"
#include "dialogs.h"
#include "widgets.h"

class QAction;
class QMenu;

namespace solvir::ui {

// Texts of the window that more than one handler uses.
inline const QString kProgramName = QStringLiteral("База Сольвир");
inline const QString kFirstApplicationTitle = QStringLiteral("баздатая прога");
inline const QString kVersionText = QStringLiteral("(версия 1.4.2) 17.11.13г");
inline const QString kAccept = QStringLiteral("Принять");
inline const QString kAdd = QStringLiteral("Добавить");
inline const QString kChange = QStringLiteral("Изменить");
inline const QString kDescription = QStringLiteral("Описание");
inline const QString kExample = QStringLiteral("Пример");
// The skin: a Qt style sheet looked for in the current directory at start.
inline const QString kSkinFile = QStringLiteral("quilmar.qss");

// The client area the controls were placed for.
inline constexpr int kClientWidth = 954;
inline constexpr int kClientHeight = 520;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls, applies the skin and runs FormCreate, which opens or
  // creates the base in the current directory. Every question, message and
  // error box goes through `dialogs`, which must outlive the window.
  explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- Controls, in creation order, which is also their stacking order. ----
  Label* sLabelFX1 = nullptr;    // "Список разделов:" and the section count
  Label* sLabelFX3 = nullptr;    // "Описание:" or "Пример:" above the panes
  Label* sLabelFX5 = nullptr;    // "Список подразделов:" and the subsection count
  Label* sLabelFX2 = nullptr;    // the credit text
  ListBox* sListBox1 = nullptr;  // hidden master list of sections, in the order added
  ListBox* sListBox2 = nullptr;  // hidden master list of the section's subsections
  TextPane* sRichEdit1 = nullptr;  // description pane
  Button* sBitBtn2 = nullptr;      // copy the shown text
  Button* sBitBtn3 = nullptr;      // add a section (two-phase)
  Button* sBitBtn4 = nullptr;      // rename a section (two-phase)
  Button* sBitBtn5 = nullptr;      // add a subsection (two-phase)
  Button* sBitBtn6 = nullptr;      // rename a subsection (two-phase)
  Button* sBitBtn7 = nullptr;      // delete a section
  Button* sBitBtn8 = nullptr;      // delete a subsection
  Button* sBitBtn9 = nullptr;      // edit, then accept, description and example
  Button* sBitBtn10 = nullptr;     // switch between description and example
  Edit* sEdit1 = nullptr;          // section name
  Edit* sEdit2 = nullptr;          // subsection name
  TextPane* sRichEdit2 = nullptr;  // example pane
  Button* sBitBtn1 = nullptr;      // cancel the section add or rename
  Button* sBitBtn11 = nullptr;     // cancel the subsection add or rename
  ListBox* sListBox3 = nullptr;    // visible sorted copy of sListBox1
  ListBox* sListBox4 = nullptr;    // visible sorted copy of sListBox2
  QMenu* PopupMenu1 = nullptr;     // context menu of both panes
  QAction* r1 = nullptr;           // its one item, "Копировать все"

  // ---- The base of this run: header, record table and run-time state. ----
  BaseStore Store;

  // ---- Start-up (form1.cpp). ----
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);

  // ---- Locking, keys and cancel buttons (locking.cpp). ----
  void EnableControls(bool Enable);
  void sEdit1KeyDown(QObject* Sender, uint16_t& Key, Qt::KeyboardModifiers Shift);
  void sEdit2KeyDown(QObject* Sender, uint16_t& Key, Qt::KeyboardModifiers Shift);
  void sBitBtn1Click(QObject* Sender);
  void sBitBtn11Click(QObject* Sender);

  // ---- Sections (sections.cpp). ----
  void sListBox3MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                        int Y);
  void sBitBtn3Click(QObject* Sender);
  void sBitBtn4Click(QObject* Sender);
  void sBitBtn7Click(QObject* Sender);
  // Sections: after a delete whose file already holds the new base but whose
  // reload failed, memory no longer matches the file. From then on every
  // write of this run is refused with `reason`, which tells the user to
  // restart the program (sections.cpp).
  void MarkBaseUnusable(const QString& reason);

  // ---- Subsections (subsections.cpp). ----
  void sListBox4MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                        int Y);
  void sBitBtn5Click(QObject* Sender);
  void sBitBtn6Click(QObject* Sender);
  void StoreNewSubsection();
  void sBitBtn8Click(QObject* Sender);

  // ---- Description and example (texts.cpp). ----
  void sBitBtn10Click(QObject* Sender);
  void sBitBtn9Click(QObject* Sender);
  void sBitBtn2Click(QObject* Sender);
  void r1Click(QObject* Sender);

  // ---- Services for the handlers. ----

  // The questions and messages of the window.
  Dialogs& Dlg() const { return dialogs_; }

  // The fifteen controls EnableControls acts on, in its order.
  std::array<QWidget*, 15> LockGroup() const;

  // Base writes. Every write of the window goes through these four: each
  // first refuses with a UiError while no usable base is open (the start-up
  // failed), then calls the store on Quilmar_Base.kbf in the current directory.
  // A failing store call throws a UiError whose first line says, in Russian,
  // what could not be done, followed by the store's message; the store leaves
  // both the file and the memory it was given as they were.
  //
  // SaveBase with the section-list text of sListBox1, Store.table and
  // Store.header, leaving out slot `skipRecord` and the records of section
  // `deletedSection` (-1 for none). The file's header counts the records
  // written; Store.header.recordCount is left for the caller to lower.
  void SaveWholeBase(int32_t skipRecord = -1, int32_t deletedSection = -1);
  // AppendRecord of a copy of Store.table[slot]; the caller has raised
  // recordCount already.
  void AppendTableRecord(int32_t slot);
  // WriteBaseHeader of Store.header.
  void RewriteHeader();
  // LoadBase into Store.header and Store.table; the section-list text read
  // goes to a scratch text that is dropped.
  void ReloadBase();
  // Throws the refusal when no usable base is open; the four above call it.
  void RequireUsableBase() const;
  // False after a start-up that could neither open nor create the base.
  bool BaseUsable() const { return baseUsable_; }
  // Why the start-up failed (empty when it did not).
  const QString& StartError() const { return startError_; }

  // Window text into the base (code page 1251, then scrambled) and back.
  BaseText ToStoredText(const QString& windowText) const;
  QString FromStoredText(const BaseText& stored) const;
  // The scrambled section-list text of sListBox1: each name followed by CR LF.
  BaseText SectionListText() const;

  // Clears `sorted` and fills it with every entry of `master`, sorted.
  static void CopySorted(ListBox& sorted, const ListBox& master);
  // Name normalisation: removes the characters with codes 32 and below from
  // both ends of the field's text and writes the result back.
  static void NormalizeName(Edit& field);
  // Appends to sListBox2 the names of every record of the current section
  // (the selected entry of sListBox1), in table order, numbering their
  // positions 1, 2, 3 ... as they are listed.
  void ListSubsectionsOfCurrentSection();
  // True when CurrentRecord is a live record of the current section standing
  // at the place of sListBox2's selected entry: the pairing through which a
  // subsection rename, a subsection delete and a text accept write. A delete
  // or a reload breaks it, and then none of them may write.
  bool CurrentRecordIsSelected() const;
  // "Список разделов[n]:" for sListBox1, "Список подразделов[n]:" for sListBox2.
  void ShowSectionCount();
  void ShowSubsectionCount();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BindEvents();
  void ApplySkin();
  void OpenBase();
  [[noreturn]] void RefuseBase(const QString& firstLine);
  // Refuses a write when the file on disk is no longer the one this window
  // last read or wrote: something else changed it, and writing would lose
  // that change.
  void RequireFileAsLastSeen() const;
  // Runs one store write between the checks: the file must be as last seen
  // before, and afterwards (done or failed) it is what this window saw last.
  template <class Write>
  void GuardedWrite(const QString& failure, Write write);

  Dialogs& dialogs_;
  EventGuard guard_;
  bool baseUsable_ = false;
  QString startError_;
  // Held while this window has the base open: a second copy of the program
  // on the same base opens nothing for writing.
  std::unique_ptr<BaseLock> lock_;
  FileIdentity lastSeen_;
};

}  // namespace solvir::ui

// The one window of the program: a view of the open base (the Catalog), which
// it is given and shares. The window keeps which section and subsection the
// user has chosen (Selection) and no base data; its lists are models over the
// catalog, and every gesture becomes one catalog operation whose result the
// window shows.
//
// Source files, one per subsystem:
//   main_window.cpp  construction, start-up, the event guard
//   panels.cpp       the sections, subsections and texts panels
//   skin.cpp         the style sheet from the current directory, made harmless
//   bases.cpp        the main menu «База»: open, create, recent, switch, recover
//   keys.cpp         shortcuts, focus, pane fonts and zoom, remembered settings
//   modes.cpp        the mode table, Enter and Esc, the cancel buttons
//   sections.cpp     selecting, adding, renaming and deleting sections
//   subsections.cpp  selecting, adding, renaming and deleting subsections
//   texts.cpp        description and example: switch, edit, copy
//   undo.cpp         undo of this run's changes: Ctrl+Z and the lists' menus
//   export.cpp       the base to an HTML page or a Markdown file
//   organise.cpp     copy, move to another section, copy with parameters
//   matches.cpp      a search result opened, its matches marked, F3
// The search window itself is search_window.cpp.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <initializer_list>
#include <string_view>

#include "catalog/catalog.h"
#include "ui/dialogs.h"
#include "ui/list_models.h"
#include "ui/selection.h"
#include "search/search.h"
#include "ui/widgets.h"

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFont;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;

namespace solvir::ui {

class SearchWindow;

// Texts of the window that more than one place uses.
inline const QString kProgramName = QStringLiteral("База Сольвир");
inline const QString kFirstApplicationTitle = QStringLiteral("баздатая прога");
inline const QString kVersionText = QStringLiteral("(версия 1.4.2) 17.11.13г");
inline const QString kAccept = QStringLiteral("Принять");
inline const QString kAdd = QStringLiteral("Добавить");
inline const QString kChange = QStringLiteral("Изменить");
inline const QString kDescription = QStringLiteral("Описание");
inline const QString kExample = QStringLiteral("Пример");
// A full record table refuses an add, and a copy, which takes a slot as an
// add does.
inline const QString kTableFull = QStringLiteral(
    "Это бета-версия программы базы данных.\n"
    "Вы достигли максимума добавлений подразделов,\n"
    " перезапустите программу.");
// The skin: a Qt style sheet looked for in the current directory at start.
inline const QString kSkinFile = QStringLiteral("quilmar.qss");

// The client area the controls were placed for: the window's default and
// smallest size.
inline constexpr int kClientWidth = 954;
inline constexpr int kClientHeight = 520;

// Where the window keeps its size, place, splitter and pane zoom between runs:
// the user's configuration folder, never beside the base.
QString WindowSettingsPath();

// What the window is doing; each mode has one set of enabled controls, one
// accepting button and one visible cancel button (modes.cpp).
enum class Mode {
  NoBase,              // the start failed: only the section list reacts
  Idle,                // no section chosen (or one just added)
  SectionSelected,     // a section clicked: its subsections listed
  AddingSection,       // the section name field takes a new name
  RenamingSection,     // ... or the current section's new name
  ChoosingSubsection,  // a subsection add or rename ended: pick one
  SubsectionSelected,  // a subsection clicked: its texts shown
  SubsectionGone,      // the selected subsection was deleted; texts still readable
  AddingSubsection,    // the subsection name field takes a new name
  RenamingSubsection,  // ... or the selected subsection's new name
  AddRefused,          // the record table is full: the add button alone
  EditingTexts,        // both panes writable until the accept
};

// The controls the mode table governs (MainWindow::ModeControls).
inline constexpr size_t kModeControls = 15;

// True while a name or the texts are being edited: Ctrl+Z belongs to the
// field then, and nothing may change the base or the selection under the
// open edit.
bool Editing(Mode mode);

// The name in `field` without the characters 32 and below at either end,
// written back into the field, as every press of an add or rename button
// does.
PlainText TrimField(QLineEdit& field);

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls, applies the skin and opens (or creates) the base
  // `baseFile` in the current directory. Every question, message and error
  // box goes through `dialogs`, which must outlive the window.
  explicit MainWindow(Dialogs& dialogs, const std::string& baseFile = BaseFileName,
                      QWidget* parent = nullptr);
  // The same on a base made elsewhere (not yet opened: the window opens it
  // and reports a failure as a start does).
  MainWindow(Dialogs& dialogs, std::shared_ptr<Catalog> base, QWidget* parent = nullptr);
  ~MainWindow() override;

  // ---- Controls; each keeps its original object name (docs/ARCHITECTURE.md). ----
  QLabel* sectionsCaption = nullptr;        // "Список разделов[n]:"
  QLabel* paneCaption = nullptr;            // "Описание:" or "Пример:"
  QLabel* subsectionsCaption = nullptr;     // "Список подразделов[n]:"
  QLabel* creditLabel = nullptr;            // the credit text
  TextPane* descriptionPane = nullptr;      //
  QPushButton* copyButton = nullptr;        // copies the shown text
  QPushButton* addSectionButton = nullptr;  // two-phase: open the field, accept
  QPushButton* renameSectionButton = nullptr;
  QPushButton* addSubsectionButton = nullptr;
  QPushButton* renameSubsectionButton = nullptr;
  QPushButton* deleteSectionButton = nullptr;
  QPushButton* deleteSubsectionButton = nullptr;
  QPushButton* editTextsButton = nullptr;   // two-phase: unlock both panes, accept
  QPushButton* switchTextButton = nullptr;  // description <-> example
  NameField* sectionNameField = nullptr;
  NameField* subsectionNameField = nullptr;
  TextPane* examplePane = nullptr;
  QPushButton* cancelSectionButton = nullptr;     // leaves a section add or rename
  QPushButton* cancelSubsectionButton = nullptr;  // leaves a subsection add or rename
  CatalogList* sectionList = nullptr;             // sections, Russian order
  CatalogList* subsectionList = nullptr;          // the current section's subsections
  QMenu* paneMenu = nullptr;                      // context menu of both panes
  QAction* copyAllAction = nullptr;               // "Копировать все"
  QAction* undoAction = nullptr;                  // "Отменить: …", Ctrl+Z (undo.cpp)
  QAction* findAction = nullptr;                  // "Найти…", Ctrl+F: opens the search
  QAction* exportAction = nullptr;                // "Экспорт…" in the section list's menu
  QAction* fixedDescriptionAction = nullptr;      // the description in the fixed font too
  QSplitter* splitter = nullptr;                  // lists | pane
  // The main menu «База» (bases.cpp), above the form's client area.
  QMenuBar* menuBar = nullptr;
  QMenu* baseMenu = nullptr;
  QAction* openBaseAction = nullptr;  // «Открыть…», Ctrl+O
  QAction* newBaseAction = nullptr;   // «Создать…», Ctrl+Shift+N
  QMenu* recentMenu = nullptr;        // «Недавние»: the last bases opened
  QAction* quitAction = nullptr;      // «Выход»

  // ---- Keys. Each stands for a button and acts only while it is enabled. ----
  // In the section list (and the same in the subsection list): Ins or Ctrl+N,
  // F2, Delete. Enter in a list moves on to the subsections (to the text).
  QAction* addSectionAction = nullptr;
  QAction* renameSectionAction = nullptr;
  QAction* deleteSectionAction = nullptr;
  QAction* addSubsectionAction = nullptr;
  QAction* renameSubsectionAction = nullptr;
  QAction* deleteSubsectionAction = nullptr;
  // Anywhere in the window.
  QAction* editTextsAction = nullptr;    // Ctrl+E
  QAction* acceptTextsAction = nullptr;  // Ctrl+Enter
  QAction* cancelAction = nullptr;       // Esc: leaves an add, rename or text edit
  QAction* copyTextAction = nullptr;     // Ctrl+Shift+C
  QAction* switchTextAction = nullptr;   // Ctrl+Tab
  QAction* zoomInAction = nullptr;       // Ctrl+plus
  QAction* zoomOutAction = nullptr;      // Ctrl+minus
  QAction* zoomResetAction = nullptr;    // Ctrl+0
  // In the subsection list and its menu (organise.cpp).
  QAction* duplicateSubsectionAction = nullptr;  // «Создать копию», Ctrl+D
  QAction* moveSubsectionAction = nullptr;  // «Переместить в раздел…», F6
  // In the panes' menu, and anywhere in the window.
  QAction* copyWithParametersAction = nullptr;  // «Копировать с параметрами…», Ctrl+Alt+C

  // ---- The open base. ----
  Catalog& catalog() { return *catalog_; }
  const Catalog& catalog() const { return *catalog_; }
  const std::shared_ptr<Catalog>& base() const { return base_; }
  // What the user has chosen.
  Selection& selection() { return selection_; }
  const Selection& selection() const { return selection_; }
  Mode mode() const { return mode_; }
  // True while the example pane is the one the switch shows.
  bool exampleSwitched() const { return exampleSwitched_; }
  // Zoom steps of both panes; 0 is their own size.
  int paneZoom() const { return zoom_; }

  // The controls the mode table governs, in its column order.
  std::array<QWidget*, kModeControls> ModeControls() const;

  // ---- Selection, as a click makes it (also for search and the keyboard). ----
  // Makes section `index` (its place in the stored order) current and lists
  // its subsections.
  void ShowSection(int index);
  // Makes listed subsection `place` (its place in the catalog's listing)
  // current and shows its texts on the description.
  void ShowSubsection(int place);
  // Makes record `slot` (of a section in the list) current as clicks on its
  // section and then on it do.
  void ShowRecord(int32_t slot);

  // ---- Bases (bases.cpp). ----
  // Shows the base `path` instead of the one on show, as a start shows it;
  // an open edit ends first as Esc ends it. False when the user chose to
  // stay in the edit.
  bool OpenBaseFile(const std::string& path);
  // The bases opened last, newest first, as remembered between runs.
  QStringList RecentBases() const;

  // ---- Search (matches.cpp; the search window is search_window.cpp). ----
  void OpenSearch();
  // The search window, once opened; null before.
  SearchWindow* searchWindow() const { return search_; }
  // Makes record `slot` current as clicks on its section and subsection would,
  // shows the pane of the match and highlights the matches of `query` there.
  // Returns why nothing opened (an edit is open ...), empty when it did.
  QString OpenFound(int32_t slot, unsigned where, const search::Query& query);
  // Moves to the next (1) or previous (-1) match in the shown pane.
  void GoToMatch(int by);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // main_window.cpp
  void BuildControls();
  // panels.cpp: each panel's controls and layout; the two list panels give
  // their layouts to the left side of the splitter.
  QLayout* BuildSectionsPanel(QWidget* panel);
  QLayout* BuildSubsectionsPanel(QWidget* panel);
  void BuildTextsPanel(QWidget* panel);
  void BindEvents();
  void ApplySkin();
  void OpenBase();
  // Runs a handler of an event: an escaping exception ends the event and is
  // shown in an error box.
  template <class Handler>
  void Handle(Handler handler);
  // Before a name or a text is stored: when the base's code page cannot hold
  // some of its characters, says which will become '?' and asks whether to
  // store them so.
  enum class Unheld { None, Accepted, Declined };  // Declined: back to the edit
  Unheld AskAboutUnheld(std::initializer_list<std::u16string_view> texts);

  // keys.cpp
  void BuildKeys();
  // Enables each key with the button it stands for.
  void UpdateKeys();
  // A key's press of `button`, as a click would press it.
  void Press(QPushButton* button);
  void OnListEnter(CatalogList* list);
  // After a mode took the focused control away: focus to the list of its side.
  void RefocusAfter(QWidget* focused);
  void ZoomPanes(int steps);
  void ApplyPaneFonts();
  void RestoreSettings();
  void SaveSettings() const;

  // modes.cpp
  void SetMode(Mode mode);
  // Esc: leaves whatever the mode has open.
  void OnCancelKey();
  // Shows the description pane, read-only, as every change of the lists does.
  void ShowDescription();
  void OnSectionNameKey(int key);
  void OnSubsectionNameKey(int key);
  void OnCancelSectionName();
  void OnCancelSubsectionName();
  // The accessible names of the two-phase buttons follow their captions.
  void NameButtons();

  // sections.cpp
  void OnSectionReleased(Qt::MouseButton button);
  void OnAddSection();
  void OnRenameSection();
  void OnDeleteSection();
  void ShowSectionCount();
  void HighlightCurrentSection();
  void ShowCurrentSectionName();

  // subsections.cpp
  void OnSubsectionReleased(Qt::MouseButton button);
  void OnAddSubsection();
  void OnRenameSubsection();
  void OnDeleteSubsection();
  void ShowSubsectionCount();
  void ShowListing();
  void HighlightSelectedSubsection();
  void ShowSelectedSubsectionName();

  // matches.cpp
  TextPane* ShownPane() const;
  const std::vector<search::Span>& ShownMatches() const;
  void ShowMatches();
  void ClearMatches();

  // bases.cpp
  void BuildBaseMenu();
  void OnOpenBase();
  void OnNewBase();
  void ShowRecent();
  void RememberBase();
  void SwitchTo(std::shared_ptr<Catalog> base);
  void OfferRecovery();

  // export.cpp
  void OnExport();

  // organise.cpp: copying a subsection and moving it to another section
  void BuildOrganise();
  void UpdateOrganiseKeys();
  void OnDuplicateSubsection();
  void OnMoveSubsection();
  void MoveSubsectionTo(int32_t slot, int index);
  // A subsection dragged over the section list: `drop` false while it only
  // hovers. True when the event was one of these.
  bool OnSubsectionDrag(QDropEvent* event, bool drop);
  // The shown text with its placeholders filled in, to the clipboard.
  void OnCopyWithParameters();

  // undo.cpp
  void BuildUndo();
  // Follows the base's changes: the undo label, a backup warning.
  void ListenToBase();
  void ShowUndoLabel();
  void OnUndo();
  void ShowUndone();

  // texts.cpp
  void OnSwitchText();
  void OnEditTexts();
  void OnCopy();
  void ShowTexts(int32_t slot);
  void LockForTextEdit();
  void OnCancelTextEdit();
  // The pane caption names the pane shown, and is its label.
  void ShowPaneCaption(bool example);

  Dialogs& dialogs_;
  EventGuard guard_;
  std::shared_ptr<Catalog> base_;
  Catalog* catalog_;  // base_.get(): the base the window shows
  Selection selection_;
  int changeListener_ = -1;
  SectionListModel* sections_ = nullptr;
  SubsectionListModel* subsections_ = nullptr;
  Mode mode_ = Mode::Idle;
  bool exampleSwitched_ = false;
  SearchWindow* search_ = nullptr;
  // The matches of the last opened search result, and the one gone to.
  search::TextSpans found_;
  int currentMatch_ = -1;
  int zoom_ = 0;
};

// The window's font, and the font of its lists, fields and panes.
QFont TahomaFont();

// Lists, fields and panes: black text on white while enabled. A disabled one
// keeps the style's greyed look, so the user sees what is locked.
void PaintWhite(QWidget& widget);

// Sets a caption label's text; the label widens to show all of it, never
// narrower than it was placed.
void ShowCaption(QLabel& label, const QString& caption);

}  // namespace solvir::ui

// The one window of the program: a view of the open base (the Catalog). The
// window holds no base data; its lists are models over the catalog, and every
// gesture becomes one catalog operation whose result the window shows.
//
// Source files, one per subsystem:
//   main_window.cpp  construction, placement, start-up, the event guard
//   modes.cpp        the mode table, Enter and Esc in the name fields, cancel
//   sections.cpp     selecting, adding, renaming and deleting sections
//   subsections.cpp  selecting, adding, renaming and deleting subsections
//   texts.cpp        description and example: switch, edit, copy
//   undo.cpp         undo of this run's changes: Ctrl+Z and the lists' menus
//   export.cpp       the base to an HTML page or a Markdown file
#pragma once

#include <QString>
#include <QWidget>

#include <array>

#include "catalog.h"
#include "dialogs.h"
#include "list_models.h"
#include "search.h"
#include "widgets.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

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
// The skin: a Qt style sheet looked for in the current directory at start.
inline const QString kSkinFile = QStringLiteral("quilmar.qss");

// The client area the controls were placed for.
inline constexpr int kClientWidth = 954;
inline constexpr int kClientHeight = 520;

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

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls, applies the skin and opens (or creates) the base
  // `baseFile` in the current directory. Every question, message and error
  // box goes through `dialogs`, which must outlive the window.
  explicit MainWindow(Dialogs& dialogs, const std::string& baseFile = BaseFileName,
                      QWidget* parent = nullptr);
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

  // ---- The open base. ----
  Catalog& catalog() { return catalog_; }
  const Catalog& catalog() const { return catalog_; }
  Mode mode() const { return mode_; }
  // True while the example pane is the one the switch shows.
  bool exampleSwitched() const { return exampleSwitched_; }

  // The controls the mode table governs, in its column order.
  std::array<QWidget*, 15> ModeControls() const;

  // ---- Selection, as a click makes it (also for search and the keyboard). ----
  // Makes section `index` (its place in the stored order) current and lists
  // its subsections.
  void ShowSection(int index);
  // Makes listed subsection `place` (its place in the catalog's listing)
  // current and shows its texts on the description.
  void ShowSubsection(int place);

  // ---- Search (search_window.cpp). ----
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

 private:
  // main_window.cpp
  void BuildControls();
  void BindEvents();
  void ApplySkin();
  void OpenBase();
  // Runs a handler of an event: an escaping exception ends the event and is
  // shown in an error box.
  template <class Handler>
  void Handle(Handler handler);

  // modes.cpp
  void SetMode(Mode mode);
  // Shows the description pane, read-only, as every change of the lists does.
  void ShowDescription();
  void OnSectionNameKey(int key);
  void OnSubsectionNameKey(int key);
  void OnCancelSectionName();
  void OnCancelSubsectionName();

  // sections.cpp
  void OnSectionReleased(Qt::MouseButton button);
  void OnAddSection();
  void OnRenameSection();
  void OnDeleteSection();
  void ShowSectionCount();
  void HighlightCurrentSection();

  // subsections.cpp
  void OnSubsectionReleased(Qt::MouseButton button);
  void OnAddSubsection();
  void OnRenameSubsection();
  void OnDeleteSubsection();
  void ShowSubsectionCount();
  void ShowListing();
  void HighlightSelectedSubsection();

  // search_window.cpp
  TextPane* ShownPane() const;
  const std::vector<search::Span>& ShownMatches() const;
  void ShowMatches();
  void ClearMatches();

  // export.cpp
  void OnExport();

  // undo.cpp
  void BuildUndo();
  void ShowUndoLabel();
  void OnUndo();
  void ShowUndone();

  // texts.cpp
  void OnSwitchText();
  void OnEditTexts();
  void OnCopy();
  void ShowTexts(int32_t slot);
  void LockForTextEdit();

  Dialogs& dialogs_;
  EventGuard guard_;
  Catalog catalog_;
  SectionListModel* sections_ = nullptr;
  SubsectionListModel* subsections_ = nullptr;
  Mode mode_ = Mode::Idle;
  bool exampleSwitched_ = false;
  SearchWindow* search_ = nullptr;
  // The matches of the last opened search result, and the one gone to.
  search::TextSpans found_;
  int currentMatch_ = -1;
};

// Sets a caption label's text; the label widens to show all of it, never
// narrower than it was placed.
void ShowCaption(QLabel& label, const QString& caption);

}  // namespace solvir::ui

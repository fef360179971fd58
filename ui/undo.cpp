// Undo: one action, on Ctrl+Z while the user browses and in the two lists'
// context menus, whose text names the change it takes back. The catalog does
// the work; the window shows the base it brings back with nothing selected.
#include <QAction>
#include <QLabel>
#include <QTimer>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

const QString kUndo = QStringLiteral("Отменить");

}  // namespace

void MainWindow::BuildUndo() {
  undoAction = new QAction(kUndo, this);
  undoAction->setObjectName(QStringLiteral("undoAction"));
  undoAction->setShortcut(QKeySequence::Undo);
  undoAction->setShortcutContext(Qt::WindowShortcut);
  addAction(undoAction);
  for (CatalogList* list : {sectionList, subsectionList}) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->addAction(undoAction);
  }
  connect(undoAction, &QAction::triggered, this, [this] { guard_.Run([this] { OnUndo(); }); });
  ListenToBase();
}

void MainWindow::ListenToBase() {
  changeListener_ = catalog_->Listen([this] {
    ShowUndoLabel();
    // Said once the handler that wrote has shown its result: the change
    // itself went through.
    const std::string warning = catalog_->File().TakeBackupWarning();
    if (!warning.empty())
      QTimer::singleShot(
          0, this, [this, text = QString::fromStdString(warning)] { dialogs_.ShowMessage(text); });
  });
  ShowUndoLabel();
}

void MainWindow::ShowUndoLabel() {
  const std::string label = catalog_->UndoLabel();
  undoAction->setText(label.empty() ? kUndo
                                    : kUndo + QStringLiteral(": ") + QString::fromStdString(label));
  undoAction->setEnabled(!label.empty());
}

void MainWindow::OnUndo() {
  if (Editing(mode_) || catalog_->UndoLabel().empty()) return;
  // Whatever the undo brings back, nothing selected before may be written
  // through: the places and slots may mean other sections and records now.
  selection_.ClearSection();
  selection_.ForgetCurrentRecord();
  try {
    catalog_->Undo();
  } catch (...) {
    // Refused or not, memory is what the file holds (or held): show it.
    ShowUndone();
    throw;
  }
  ShowUndone();
}

// The base as the catalog now holds it, nothing selected, as after a start.
void MainWindow::ShowUndone() {
  selection_.ClearSection();
  selection_.ForgetCurrentRecord();
  ShowDescription();
  SetMode(Mode::Idle);
  sections_->Reload();
  sectionList->ClearSelection();
  subsections_->Clear();
  sectionNameField->clear();
  subsectionNameField->clear();
  descriptionPane->clear();
  examplePane->clear();
  ShowSectionCount();
  ShowCaption(*subsectionsCaption, QStringLiteral("Список подразделов:"));
  ShowUndoLabel();
}

}  // namespace solvir::ui

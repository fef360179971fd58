// Organising subsections: a copy of one in its own section, and a move to
// another section. Each gesture is one catalog operation; afterwards the
// subsection it made or moved is current, as clicks on its section and on it
// would make it.
#include <QAction>
#include <QDataStream>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSettings>

#include <map>

#include "text/placeholders.h"

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

const QString kChooseTarget = QStringLiteral("Переместить подраздел «%1» в раздел:");
const QString kParametersTitle = QStringLiteral("Значения параметров:");
// Where the last value given to each placeholder name is remembered.
const QString kParameterKey = QStringLiteral("parameters/%1");
const QString kAlreadyThere = QStringLiteral("В разделе «%1» уже есть подраздел «%2»");
// What a list model's drag carries: rows, columns and their data.
const QString kItemsMime = QStringLiteral("application/x-qabstractitemmodeldatalist");

// The first row a list model's drag carries; -1 for none.
int DraggedRow(const QMimeData& data) {
  QByteArray bytes = data.data(kItemsMime);
  QDataStream stream(&bytes, QIODevice::ReadOnly);
  int row = -1;
  int column = -1;
  QMap<int, QVariant> roles;
  stream >> row >> column >> roles;
  return stream.status() == QDataStream::Ok ? row : -1;
}

// Hands the section list's drag events to the window.
class SectionDrops final : public QObject {
 public:
  SectionDrops(std::function<bool(QDropEvent*, bool)> handler, QObject* parent)
      : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
        return handler_(static_cast<QDropEvent*>(event), false);
      case QEvent::Drop:
        return handler_(static_cast<QDropEvent*>(event), true);
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<bool(QDropEvent*, bool)> handler_;
};

}  // namespace

void MainWindow::BuildOrganise() {
  auto action = [this](const QString& text, const QKeySequence& key,
                       void (MainWindow::*handler)()) {
    auto* a = new QAction(text, subsectionList);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetShortcut);
    // The list shows its actions as its context menu.
    subsectionList->addAction(a);
    connect(a, &QAction::triggered, this,
            [this, handler] { guard_.Run([this, handler] { (this->*handler)(); }); });
    return a;
  };
  duplicateSubsectionAction =
      action(QStringLiteral("Создать копию"), QKeySequence(Qt::CTRL | Qt::Key_D),
             &MainWindow::OnDuplicateSubsection);
  duplicateSubsectionAction->setObjectName(QStringLiteral("duplicateSubsectionAction"));
  moveSubsectionAction = action(QStringLiteral("Переместить в раздел…"), QKeySequence(Qt::Key_F6),
                                &MainWindow::OnMoveSubsection);
  moveSubsectionAction->setObjectName(QStringLiteral("moveSubsectionAction"));

  copyWithParametersAction = new QAction(QStringLiteral("Копировать с параметрами…"), this);
  copyWithParametersAction->setObjectName(QStringLiteral("copyWithParametersAction"));
  copyWithParametersAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
  copyWithParametersAction->setShortcutContext(Qt::WindowShortcut);
  addAction(copyWithParametersAction);
  paneMenu->insertAction(paneMenu->actions().value(1), copyWithParametersAction);
  connect(copyWithParametersAction, &QAction::triggered, this,
          [this] { guard_.Run([this] { OnCopyWithParameters(); }); });

  // A drag starts only once the pointer moves with the button down: a click
  // selects on its release as before.
  subsectionList->setDragEnabled(true);
  subsectionList->setDragDropMode(QAbstractItemView::DragOnly);
  sectionList->setAcceptDrops(true);
  sectionList->viewport()->installEventFilter(new SectionDrops(
      [this](QDropEvent* event, bool drop) { return OnSubsectionDrag(event, drop); }, this));
  UpdateOrganiseKeys();
}

void MainWindow::UpdateOrganiseKeys() {
  // SetMode runs before these actions exist.
  if (!duplicateSubsectionAction) return;
  const bool canAct = !Editing(mode_) && selection_.CurrentRecordIsSelected();
  duplicateSubsectionAction->setEnabled(canAct);
  moveSubsectionAction->setEnabled(canAct);
}

void MainWindow::OnDuplicateSubsection() {
  if (Editing(mode_) || !selection_.CurrentRecordIsSelected()) return;
  const int32_t slot = selection_.CurrentRecord();
  Outcome copied;
  try {
    copied = catalog_->DuplicateSubsection(slot);
  } catch (...) {
    // Memory is what the file holds: the original, still there, shown anew.
    if (catalog_->HoldsSlot(slot)) ShowRecord(slot);
    throw;
  }
  if (copied.refusal == Refusal::TableFull) {
    dialogs_.ShowMessage(kTableFull);
    return;
  }
  if (copied.refusal != Refusal::None) return;
  ShowRecord(copied.id);
}

// Asks for the target among the other sections, in the list's order.
void MainWindow::OnMoveSubsection() {
  if (Editing(mode_) || !selection_.CurrentRecordIsSelected()) return;
  const int32_t slot = selection_.CurrentRecord();
  QStringList names;
  std::vector<int> places;
  for (int row = 0; row < sectionList->Count(); ++row) {
    const int place = sections_->PlaceAt(row);
    if (place == selection_.CurrentSection()) continue;
    names << sectionList->Item(row);
    places.push_back(place);
  }
  const int chosen =
      dialogs_.ChooseSection(kChooseTarget.arg(FromPlainText(catalog_->Name(slot))), names);
  if (chosen < 0 || static_cast<size_t>(chosen) >= places.size()) return;
  MoveSubsectionTo(slot, places[static_cast<size_t>(chosen)]);
}

void MainWindow::MoveSubsectionTo(int32_t slot, int index) {
  if (Editing(mode_) || !catalog_->HoldsSlot(slot)) return;
  if (catalog_->Record(slot).section == index + 1) return;
  Refusal refusal = Refusal::None;
  try {
    refusal = catalog_->MoveSubsection(slot, index);
  } catch (...) {
    if (catalog_->HoldsSlot(slot)) ShowRecord(slot);
    throw;
  }
  if (refusal == Refusal::NameTaken) {
    dialogs_.ShowMessage(
        kAlreadyThere.arg(FromPlainText(catalog_->Sections()[static_cast<size_t>(index)]),
                          FromPlainText(catalog_->Name(slot))));
    return;
  }
  if (refusal != Refusal::None) return;
  ShowRecord(slot);
}

void MainWindow::OnCopyWithParameters() {
  const QString shown = ShownPane()->Text();
  const PlainText text = ToPlainText(shown);
  const std::vector<std::u16string> placeholders = text::Placeholders(text);
  if (placeholders.empty()) {
    SetClipboardText(shown);
    return;
  }
  QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
  QStringList names;
  QStringList values;
  for (const std::u16string& name : placeholders) {
    names << FromPlainText(name);
    values << settings.value(kParameterKey.arg(names.back())).toString();
  }
  if (!dialogs_.AskParameters(kParametersTitle, names, values)) return;
  std::map<std::u16string, std::u16string> filled;
  for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
    settings.setValue(kParameterKey.arg(names[i]), values[i]);
    filled[ToPlainText(names[i])] = ToPlainText(values[i]);
  }
  SetClipboardText(FromPlainText(text::FillPlaceholders(text, filled).text));
}

bool MainWindow::OnSubsectionDrag(QDropEvent* event, bool drop) {
  // Only the window's own subsection list drags this kind of data; a file
  // dragged in goes on to the window, which opens it.
  if (!event->mimeData()->hasFormat(kItemsMime)) return false;
  if (event->source() && event->source() != subsectionList) return false;
  const int row = DraggedRow(*event->mimeData());
  const QModelIndex target = sectionList->indexAt(event->position().toPoint());
  const bool fits = !Editing(mode_) && row >= 0 && row < subsectionList->Count() &&
                    target.isValid() &&
                    sections_->PlaceAt(target.row()) != selection_.CurrentSection();
  if (!fits) {
    event->ignore();
    return true;
  }
  // The list model's drag offers a copy only; the drop takes what is offered,
  // so no drag ever removes rows from the subsection list's model.
  event->acceptProposedAction();
  if (!drop) return true;
  const int32_t slot = selection_.Listed()[static_cast<size_t>(subsections_->PlaceAt(row))];
  const int index = sections_->PlaceAt(target.row());
  guard_.Run([this, slot, index] { MoveSubsectionTo(slot, index); });
  return true;
}

}  // namespace solvir::ui

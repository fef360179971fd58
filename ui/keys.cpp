// The keyboard: shortcuts that press the buttons, Enter in the lists, Esc,
// where the focus goes when a mode takes it away; the panes' fonts and zoom;
// the size, place, splitter and zoom remembered between runs.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

#include <algorithm>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

// Zoom counts size steps added to the panes' base font size and is held to -4..24. Each step is
// one pixel when the font is sized in pixels, and one point otherwise.
constexpr int kMinZoom = -4;
constexpr int kMaxZoom = 24;
constexpr int kTabStopCharacters = 4;

// These keys live in the INI file at WindowSettingsPath. RestoreSettings reads them and
// SaveSettings writes them.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kSplitterKey = QStringLiteral("window/splitter");
const QString kZoomKey = QStringLiteral("panes/zoom");
const QString kFixedDescriptionKey = QStringLiteral("panes/fixedDescription");

// `proportional` is the font of the window's other controls.
QFont PaneFont(const QFont& proportional, bool fixed, int zoom) {
  // The fixed font comes from the system and takes nothing from `proportional`. Example: a 9-point
  // font at zoom -6 gives 3 and is raised to the 4-point floor; a 12-pixel font at zoom -8 gives 4
  // and is raised to 6.
  QFont font = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : proportional;
  if (font.pixelSize() > 0)
    font.setPixelSize(std::max(6, font.pixelSize() + zoom));
  else
    font.setPointSizeF(std::max(4.0, font.pointSizeF() + zoom));
  return font;
}

void SetPaneFont(TextPane& pane, const QFont& font) {
  pane.setFont(font);
  // Code is indented with tabs as often as with spaces: a tab is four characters.
  pane.setTabStopDistance(kTabStopCharacters * QFontMetricsF(font).horizontalAdvance(u' '));
}

}  // namespace

QString WindowSettingsPath() {
  // RestoreSettings and SaveSettings both build their path here, so they always use the same file.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/solvir/window.conf");
}

void MainWindow::BuildKeys() {
  // Builds an action owned by `owner` and binds its keys to it. A press runs `onTrigger` inside
  // guard_.Run, so keys pass through the same guard as the window's other events.
  auto action = [this](QWidget* owner, const QString& text,
                       std::initializer_list<QKeySequence> keys, auto onTrigger) {
    auto* a = new QAction(text, owner);
    a->setShortcuts(QList<QKeySequence>(keys));
    // A list's keys act on that list alone; the others anywhere in the window.
    a->setShortcutContext(owner == this ? Qt::WindowShortcut : Qt::WidgetShortcut);
    owner->addAction(a);
    connect(a, &QAction::triggered, this, [this, onTrigger] { guard_.Run(onTrigger); });
    return a;
  };
  // Press is called when the key fires, not when it is bound, so the button's state at that moment
  // decides whether anything happens.
  auto press = [this](QPushButton* button) { return [this, button] { Press(button); }; };

  // Insert, Ctrl+N, F2 and Delete are bound on both lists without clashing. Each binding is a
  // widget shortcut of its own list, so the focused list picks the section or subsection action.
  addSectionAction = action(sectionList, QStringLiteral("Добавить раздел"),
                            {Qt::Key_Insert, Qt::CTRL | Qt::Key_N}, press(addSectionButton));
  renameSectionAction = action(sectionList, QStringLiteral("Переименовать раздел"), {Qt::Key_F2},
                               press(renameSectionButton));
  deleteSectionAction = action(sectionList, QStringLiteral("Удалить раздел"), {Qt::Key_Delete},
                               press(deleteSectionButton));
  addSubsectionAction = action(subsectionList, QStringLiteral("Добавить подраздел"),
                               {Qt::Key_Insert, Qt::CTRL | Qt::Key_N}, press(addSubsectionButton));
  renameSubsectionAction = action(subsectionList, QStringLiteral("Переименовать подраздел"),
                                  {Qt::Key_F2}, press(renameSubsectionButton));
  deleteSubsectionAction = action(subsectionList, QStringLiteral("Удалить подраздел"),
                                  {Qt::Key_Delete}, press(deleteSubsectionButton));
  // Enter on a list comes through the list's own callback rather than through an action.
  sectionList->OnEnter([this] { OnListEnter(sectionList); });
  subsectionList->OnEnter([this] { OnListEnter(subsectionList); });

  // One button both starts the text edit and accepts it. Ctrl+E presses it only outside
  // EditingTexts, and Ctrl+Enter only inside, so neither key does the other's job.
  editTextsAction =
      action(this, QStringLiteral("Изменить описание и пример"), {Qt::CTRL | Qt::Key_E}, [this] {
        if (mode_ != Mode::EditingTexts) Press(editTextsButton);
      });
  acceptTextsAction = action(this, QStringLiteral("Принять описание и пример"),
                             {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}, [this] {
                               if (mode_ == Mode::EditingTexts) Press(editTextsButton);
                             });
  // UpdateKeys enables Esc only in the add, rename and edit modes; outside them Esc reaches the
  // focused control.
  cancelAction =
      action(this, QStringLiteral("Отменить"), {Qt::Key_Escape}, [this] { OnCancelKey(); });
  copyTextAction = action(this, QStringLiteral("Копировать показанный текст"),
                          {Qt::CTRL | Qt::SHIFT | Qt::Key_C}, press(copyButton));
  switchTextAction = action(this, QStringLiteral("Пример или описание"), {Qt::CTRL | Qt::Key_Tab},
                            press(switchTextButton));
  zoomInAction = action(this, QStringLiteral("Крупнее"),
                        {QKeySequence::ZoomIn, Qt::CTRL | Qt::Key_Equal}, [this] { ZoomPanes(1); });
  zoomOutAction =
      action(this, QStringLiteral("Мельче"), {QKeySequence::ZoomOut}, [this] { ZoomPanes(-1); });
  zoomResetAction = action(this, QStringLiteral("Обычный размер"), {Qt::CTRL | Qt::Key_0},
                           [this] { ZoomPanes(-zoom_); });

  // This toggle has no keys and no guard, so it is built apart from the helper. Toggling it
  // re-applies the fonts at once.
  fixedDescriptionAction = new QAction(QStringLiteral("Моноширинный шрифт в описании"), this);
  fixedDescriptionAction->setCheckable(true);
  connect(fixedDescriptionAction, &QAction::toggled, this, [this] { ApplyPaneFonts(); });
  paneMenu->addSeparator();
  paneMenu->addAction(fixedDescriptionAction);
  paneMenu->addSeparator();
  paneMenu->addActions({zoomInAction, zoomOutAction, zoomResetAction});
  // Zoom gestures on either pane feed the same clamped counter as the keys.
  for (TextPane* pane : {descriptionPane, examplePane})
    pane->OnZoom([this](int steps) { ZoomPanes(steps); });

  ApplyPaneFonts();
  UpdateKeys();
}

// Each key in the table mirrors its button's enabled state, so a key works exactly when a click
// would.
void MainWindow::UpdateKeys() {
  // SetMode runs once before the keys exist.
  if (!addSectionAction) return;
  const std::pair<QAction*, QPushButton*> standFor[] = {
      {addSectionAction, addSectionButton},
      {renameSectionAction, renameSectionButton},
      {deleteSectionAction, deleteSectionButton},
      {addSubsectionAction, addSubsectionButton},
      {renameSubsectionAction, renameSubsectionButton},
      {deleteSubsectionAction, deleteSubsectionButton},
      {copyTextAction, copyButton},
      {switchTextAction, switchTextButton},
  };
  // A disabled key goes on to the control that has the focus, as if unbound.
  for (const auto& [key, button] : standFor) key->setEnabled(button->isEnabled());
  // The edit key is on only while not editing, and the accept key only while editing.
  editTextsAction->setEnabled(editTextsButton->isEnabled() && mode_ != Mode::EditingTexts);
  acceptTextsAction->setEnabled(mode_ == Mode::EditingTexts);
  cancelAction->setEnabled(mode_ == Mode::AddingSection || mode_ == Mode::RenamingSection ||
                           mode_ == Mode::AddingSubsection || mode_ == Mode::RenamingSubsection ||
                           mode_ == Mode::EditingTexts);
  UpdateOrganiseKeys();
}

void MainWindow::Press(QPushButton* button) {
  // The same press as a click: the same handler, question and refusal, and
  // nothing while the mode leaves the button disabled or hidden.
  if (button->isEnabled() && button->isVisibleTo(this)) button->click();
}

// Enter moves on to what the entry holds: a section's subsections, a
// subsection's text.
void MainWindow::OnListEnter(CatalogList* list) {
  // With no selected entry, Enter does nothing.
  if (list->CurrentRow() < 0) return;
  // From the section list, focus goes to the subsections. From the subsection list, it goes to the
  // example pane when that is shown, else to the description.
  QWidget* next = list == sectionList              ? static_cast<QWidget*>(subsectionList)
                  : examplePane->isVisibleTo(this) ? static_cast<QWidget*>(examplePane)
                                                   : static_cast<QWidget*>(descriptionPane);
  // A disabled target keeps the focus where it is.
  if (next->isEnabled()) next->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::RefocusAfter(QWidget* focused) {
  // This is meant for the control that held the focus before a mode change. Nothing happens if
  // there was none, or if it is still enabled and shown.
  if (!focused || (focused->isEnabled() && focused->isVisibleTo(this))) return;
  // Back to the list of the side the control was on, else the nearest list.
  const bool sectionSide = focused == sectionNameField || focused == cancelSectionButton ||
                           focused == addSectionButton || focused == renameSectionButton ||
                           focused == deleteSectionButton;
  // Example: if the focused rename-section button is now hidden, focus goes to sectionList, or to
  // subsectionList when sectionList is disabled. If both are disabled, the focus stays put.
  QWidget* const candidates[] = {sectionSide ? sectionList : subsectionList,
                                 sectionSide ? subsectionList : sectionList};
  for (QWidget* w : candidates) {
    if (w->isEnabled()) {
      w->setFocus();
      return;
    }
  }
}

void MainWindow::ZoomPanes(int steps) {
  // Example: at zoom 23, +3 gives 26, clamped to 24. A further +1 at 24 stays 24, so the function
  // returns without re-applying fonts.
  const int zoom = std::clamp(zoom_ + steps, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  ApplyPaneFonts();
}

// The description pane follows the check box, while the example pane is always fixed-pitch. Both
// use the same zoom.
void MainWindow::ApplyPaneFonts() {
  SetPaneFont(*descriptionPane, PaneFont(font(), fixedDescriptionAction->isChecked(), zoom_));
  SetPaneFont(*examplePane, PaneFont(font(), true, zoom_));
}

void MainWindow::RestoreSettings() {
  // RestoreSettings uses fixedDescriptionAction and splitter, so BuildKeys must have run first.
  // Geometry and splitter are restored only if stored, so a first run keeps the default layout.
  const QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
  // A remembered size below the default is raised to it by the minimum size.
  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
  if (settings.contains(kSplitterKey))
    splitter->restoreState(settings.value(kSplitterKey).toByteArray());
  // A missing zoom gives 0, and an out-of-range stored value is clamped.
  zoom_ = std::clamp(settings.value(kZoomKey, 0).toInt(), kMinZoom, kMaxZoom);
  // setChecked emits toggled only when the state changes. The call below re-applies the fonts even
  // when it does not, since the zoom may still have changed.
  fixedDescriptionAction->setChecked(settings.value(kFixedDescriptionKey, false).toBool());
  ApplyPaneFonts();
}

void MainWindow::SaveSettings() const {
  QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kSplitterKey, splitter->saveState());
  settings.setValue(kZoomKey, zoom_);
  settings.setValue(kFixedDescriptionKey, fixedDescriptionAction->isChecked());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Settings are written on every close before the base class handles the event.
  SaveSettings();
  QWidget::closeEvent(event);
}

}  // namespace solvir::ui

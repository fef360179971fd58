// The window's controls: places and sizes at the default size, stacking
// where they overlap, tab order, and the state each starts in.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSplitter>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

// Decides how a row is checked: AutoLabel rows may be wider than given, and every other kind must
// match its size exactly.
enum class Kind { Label, AutoLabel, List, Edit, Pane, Button };

struct ControlRow {
  const char* name;
  Kind kind;
  QRect place;  // left, top, width, height in client pixels
  // Compared with isEnabledTo(&form), which ignores whether the form itself is enabled.
  bool enabled;
  // Compared with isVisible, so hidden controls such as the example pane and the cancel buttons
  // read false on a shown window.
  bool visible;
  QString caption;        // labels and buttons
  bool readOnly = false;  // panes
};

// In creation order, which is also the stacking order among controls that
// share a panel.
const ControlRow kControls[] = {
    {"sLabelFX1", Kind::AutoLabel, {8, 10, 97, 19}, true, true, QStringLiteral("Список разделов:")},
    {"sLabelFX3", Kind::AutoLabel, {397, 8, 59, 19}, true, true, QStringLiteral("Описание:")},
    {"sLabelFX5",
     Kind::AutoLabel,
     {8, 118, 116, 19},
     true,
     true,
     QStringLiteral("Список подразделов:")},
    {"sLabelFX2", Kind::Label, {316, 240, 75, 265}, true, true, {}},
    {"sRichEdit1", Kind::Pane, {397, 29, 548, 484}, false, true, {}, true},
    {"sBitBtn2", Kind::Button, {600, 8, 111, 21}, false, true, QStringLiteral("Копировать")},
    {"sBitBtn3", Kind::Button, {316, 27, 75, 25}, true, true, QStringLiteral("Добавить")},
    {"sBitBtn4", Kind::Button, {316, 58, 75, 25}, false, true, QStringLiteral("Изменить")},
    {"sBitBtn5", Kind::Button, {316, 138, 75, 25}, false, true, QStringLiteral("Добавить")},
    {"sBitBtn6", Kind::Button, {316, 164, 75, 25}, false, true, QStringLiteral("Изменить")},
    {"sBitBtn7", Kind::Button, {316, 89, 75, 25}, false, true, QStringLiteral("Удалить")},
    {"sBitBtn8", Kind::Button, {316, 195, 75, 25}, false, true, QStringLiteral("Удалить")},
    {"sBitBtn9", Kind::Button, {834, 8, 111, 21}, false, true, QStringLiteral("Изменить")},
    {"sBitBtn10", Kind::Button, {717, 8, 111, 21}, false, true, QStringLiteral("Пример")},
    {"sEdit1", Kind::Edit, {8, 29, 302, 21}, false, true, {}},
    {"sEdit2", Kind::Edit, {8, 137, 302, 21}, false, true, {}},
    {"sRichEdit2", Kind::Pane, {397, 29, 548, 484}, false, false, {}, true},
    {"sBitBtn1", Kind::Button, {245, 30, 65, 20}, true, false, QStringLiteral("отмена")},
    {"sBitBtn11", Kind::Button, {245, 138, 65, 20}, true, false, QStringLiteral("отмена")},
    {"sListBox3", Kind::List, {8, 48, 302, 68}, true, true, {}},
    {"sListBox4", Kind::List, {8, 156, 302, 357}, false, true, {}},
};

class ControlsTest : public UiTest {};

TEST_F(ControlsTest, EveryControlStartsAtItsPlaceInItsState) {
  ui::MainWindow& form = StartWindow();
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    // Found by object name anywhere below the form; isAncestorOf then confirms it belongs to this
    // form.
    auto* w = form.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(form.isAncestorOf(w));
    // InClient gives the position in the client area, as the table's places are.
    EXPECT_EQ(InClient(w), row.place.topLeft());
    if (row.kind == Kind::AutoLabel) {
      // Auto-sized labels widen to their caption but never shrink.
      EXPECT_EQ(w->height(), row.place.height());
      EXPECT_GE(w->width(), row.place.width());
      EXPECT_GE(w->width(), w->sizeHint().width());
    } else {
      EXPECT_EQ(w->size(), row.place.size());
    }
    EXPECT_EQ(w->isEnabledTo(&form), row.enabled);
    EXPECT_EQ(w->isVisible(), row.visible);

    switch (row.kind) {
      case Kind::Label:
      case Kind::AutoLabel:
        // Labels with a null caption, such as sLabelFX2, are not checked for text.
        if (!row.caption.isNull()) {
          EXPECT_EQ(static_cast<QLabel*>(w)->text(), row.caption);
        }
        break;
      case Kind::List: {
        // Both lists must start empty, single-selection and with uniform item sizes.
        auto* list = static_cast<ui::CatalogList*>(w);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_TRUE(list->uniformItemSizes());
        EXPECT_EQ(list->Count(), 0);
        break;
      }
      case Kind::Edit:
        EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), QString());
        break;
      case Kind::Pane: {
        auto* pane = static_cast<ui::TextPane*>(w);
        EXPECT_EQ(pane->isReadOnly(), row.readOnly);
        EXPECT_EQ(pane->Text(), QString());
        // Both panes share the form's one popup menu.
        EXPECT_EQ(pane->PopupMenu(), form.paneMenu);
        break;
      }
      case Kind::Button: {
        EXPECT_EQ(Caption(*static_cast<QPushButton*>(w)), row.caption);
        break;
      }
    }
  }
}

TEST_F(ControlsTest, MembersCarryTheirControlsNames) {
  ui::MainWindow& f = StartWindow();
  // Each member pointer must be the control with this name, so code that uses the members and
  // lookups by name reach the same widget.
  const std::pair<QObject*, const char*> members[] = {
      {f.sectionsCaption, "sLabelFX1"},
      {f.paneCaption, "sLabelFX3"},
      {f.subsectionsCaption, "sLabelFX5"},
      {f.creditLabel, "sLabelFX2"},
      {f.descriptionPane, "sRichEdit1"},
      {f.copyButton, "sBitBtn2"},
      {f.addSectionButton, "sBitBtn3"},
      {f.renameSectionButton, "sBitBtn4"},
      {f.addSubsectionButton, "sBitBtn5"},
      {f.renameSubsectionButton, "sBitBtn6"},
      {f.deleteSectionButton, "sBitBtn7"},
      {f.deleteSubsectionButton, "sBitBtn8"},
      {f.editTextsButton, "sBitBtn9"},
      {f.switchTextButton, "sBitBtn10"},
      {f.sectionNameField, "sEdit1"},
      {f.subsectionNameField, "sEdit2"},
      {f.examplePane, "sRichEdit2"},
      {f.cancelSectionButton, "sBitBtn1"},
      {f.cancelSubsectionButton, "sBitBtn11"},
      {f.sectionList, "sListBox3"},
      {f.subsectionList, "sListBox4"},
      {f.paneMenu, "PopupMenu1"},
      {f.copyAllAction, "r1"},
  };
  for (const auto& [member, name] : members) {
    ASSERT_NE(member, nullptr) << name;
    EXPECT_EQ(member->objectName(), QString::fromLatin1(name));
  }
  // The lists are views of the open base: no hidden list widget keeps a copy.
  for (const char* gone : {"sListBox1", "sListBox2"})
    EXPECT_EQ(f.findChild<QObject*>(QString::fromLatin1(gone)), nullptr) << gone;
}

TEST_F(ControlsTest, CreationOrderIsStackingOrder) {
  ui::MainWindow& form = StartWindow();
  QStringList expected;
  // The table gives the expected creation order of all named controls.
  for (const ControlRow& row : kControls) expected.append(QString::fromLatin1(row.name));
  // Within each panel the controls come in the table's order.
  for (QWidget* panel :
       std::initializer_list<QWidget*>{form.splitter->widget(0), form.splitter->widget(1)}) {
    // children() lists in creation order. Keeping only the table's names and comparing them with
    // the table filtered to the same names checks the relative order inside each splitter panel.
    QStringList created;
    for (QObject* child : panel->children())
      if (expected.contains(child->objectName())) created.append(child->objectName());
    QStringList inTableOrder = expected;
    inTableOrder.removeIf([&](const QString& n) { return !created.contains(n); });
    EXPECT_EQ(created, inTableOrder);
  }

  // Where controls overlap, the later one is on top.
  const std::pair<QWidget*, QWidget*> overlaps[] = {
      {form.sectionNameField, form.cancelSectionButton},
      {form.subsectionNameField, form.cancelSubsectionButton},
      {form.descriptionPane, form.examplePane},
      {form.sectionNameField, form.sectionList},
      {form.subsectionNameField, form.subsectionList}};
  for (const auto& [below, above] : overlaps) {
    SCOPED_TRACE(above->objectName().toStdString());
    // Hidden controls are shown so childAt can find them. Below is shown after above, so a control
    // shown later is not what puts it on top.
    above->show();
    below->show();
    // The middle of the strip where both lie.
    const QRect common = QRect(below->mapTo(&form, QPoint(0, 0)), below->size())
                             .intersected(QRect(above->mapTo(&form, QPoint(0, 0)), above->size()));
    ASSERT_FALSE(common.isEmpty());
    // childAt may return a child of above, such as a list's viewport, hence the ancestor check.
    QWidget* hit = form.childAt(common.center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == above || above->isAncestorOf(hit))
        << "not on top of " << below->objectName().toStdString();
  }
}

// The window's own tab order: the description and the buttons first, then
// the name fields, the example and the cancel buttons, the lists last.
const QStringList kTabOrder = {"sRichEdit1", "sBitBtn2", "sBitBtn3",   "sBitBtn4", "sBitBtn5",
                               "sBitBtn6",   "sBitBtn7", "sBitBtn8",   "sBitBtn9", "sBitBtn10",
                               "sEdit1",     "sEdit2",   "sRichEdit2", "sBitBtn1", "sBitBtn11",
                               "sListBox3",  "sListBox4"};

TEST_F(ControlsTest, TabOrderIsTheWindowsOwn) {
  ui::MainWindow& form = StartWindow();
  // Follows the focus chain from the description pane and keeps only the table's controls. It
  // stops when the chain comes round or has as many names as expected, so a chain that never
  // returns cannot loop forever.
  QStringList chain;
  QWidget* w = form.descriptionPane;
  do {
    if (kTabOrder.contains(w->objectName())) chain.append(w->objectName());
    w = w->nextInFocusChain();
  } while (w != form.descriptionPane && chain.size() < kTabOrder.size());
  EXPECT_EQ(chain, kTabOrder);
}

// Tab walks the controls a user can reach, in that order, and comes round;
// Shift+Tab walks back.
TEST_F(ControlsTest, TabWalksTheEnabledControlsInTheWindowsOrder) {
  // One section with one subsection, so selecting both enables the subsection buttons.
  WriteBase({QStringLiteral("Сети")}, {{1, QStringLiteral("TCP"), QStringLiteral("поток"), {}}});
  ui::MainWindow& form = StartWindow();
  ReleaseMouseOver(*form.sectionList, QStringLiteral("Сети"));
  ReleaseMouseOver(*form.subsectionList, QStringLiteral("TCP"));
  // A subsection selected: every control that can take the focus but the
  // name fields, the hidden example and the hidden cancel buttons.
  QStringList reachable = kTabOrder;
  // Drops every control that is disabled or hidden at this point; the assert then states which
  // nine remain.
  reachable.removeIf([&](const QString& name) {
    const auto* w = form.findChild<QWidget*>(name);
    return !w->isEnabled() || !w->isVisible();
  });
  ASSERT_EQ(reachable, (QStringList{"sRichEdit1", "sBitBtn2", "sBitBtn5", "sBitBtn6", "sBitBtn8",
                                    "sBitBtn9", "sBitBtn10", "sListBox3", "sListBox4"}));
  // Starts on the section list each time and presses the key once per reachable control, so a full
  // round ends where it began.
  const auto walk = [&](Qt::KeyboardModifiers modifiers) {
    QStringList visited;
    form.sectionList->setFocus();
    for (int step = 0; step < reachable.size(); ++step) {
      PressKey(*QApplication::focusWidget(), Qt::Key_Tab, modifiers);
      visited.append(QApplication::focusWidget()->objectName());
    }
    return visited;
  };
  // sListBox3 is at index 7, so Tab goes first to sListBox4 at index 8, wraps round to sRichEdit1,
  // and after 9 presses is back on the section list.
  EXPECT_EQ(walk(Qt::NoModifier), reachable.mid(8) + reachable.mid(0, 8));
  // Shift+Tab from sListBox3 goes back through the buttons to sRichEdit1, wraps to sListBox4, and
  // ends on sListBox3.
  EXPECT_EQ(walk(Qt::ShiftModifier),
            (QStringList{"sBitBtn10", "sBitBtn9", "sBitBtn8", "sBitBtn6", "sBitBtn5", "sBitBtn2",
                         "sRichEdit1", "sListBox4", "sListBox3"}));
}

TEST_F(ControlsTest, WindowIsCentredWithItsClientArea) {
  ui::MainWindow& form = StartWindow();
  EXPECT_EQ(form.size(), WindowSize(form));
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  // The window's centre must lie within 2 pixels (|dx| + |dy|) of the available desktop's centre,
  // which allows for halving odd sizes.
  const QPoint offset = form.geometry().center() - desktop.center();
  EXPECT_LE(offset.manhattanLength(), 2);
  EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST_F(ControlsTest, CreditLabelAndContextMenu) {
  ui::MainWindow& form = StartWindow();
  // The credit text is six lines separated by '\n'.
  EXPECT_EQ(form.creditLabel->text().split(u'\n').size(), 6);
  EXPECT_TRUE(form.creditLabel->wordWrap());
  EXPECT_TRUE(form.creditLabel->alignment() & Qt::AlignHCenter);
  ASSERT_FALSE(form.paneMenu->actions().isEmpty());
  // "Копировать все" must be the first action of the pane menu.
  EXPECT_EQ(form.paneMenu->actions().first(), form.copyAllAction);
  EXPECT_EQ(form.copyAllAction->text(), QStringLiteral("Копировать все"));
}

}  // namespace
}  // namespace solvir::uitest

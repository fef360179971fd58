// Undo in the window: Ctrl+Z while browsing and the lists' menu entry take
// the base back to before the last change and show it; an open edit keeps
// Ctrl+Z for itself; a base changed by something else is never undone over.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

// Takes the list by value and returns a sorted copy, so two lists can be compared for the same
// entries whatever order the window shows them in.
QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

class WindowUndoTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Every test here starts from the same written base of four sections and their records; each
    // test then calls StartWindow to open it.
    WriteBase(kFourSections, kFourRecords);
  }

  // Right-clicks `list` and picks the undo entry of the menu that opens;
  // returns the entry's text as the menu showed it.
  static QString UndoFromMenu(MainWindow& f, ui::CatalogList& list) {
    QString shown;
    // The callback is queued before the context-menu event is sent, so it can run while the menu
    // is showing and look it up as the active popup.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        ADD_FAILURE() << "no menu opened";
        return;
      }
      EXPECT_TRUE(menu->actions().contains(f.undoAction));
      // The text is read before the click, because taking the change back resets it to the bare
      // "Отменить", as the first test checks.
      shown = f.undoAction->text();
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.undoAction).center());
    });
    const QPoint at = list.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &event);
    // Stays empty when no menu opened, so the caller's comparison fails as well as the recorded
    // failure.
    return shown;
  }
};

TEST_F(WindowUndoTest, CtrlZTakesBackADeletedSectionAndShowsTheBaseAsItWas) {
  MainWindow& f = StartWindow();
  // The undo must bring back these exact bytes, not just equal content.
  const std::string before = FileBytes();
  EXPECT_FALSE(f.undoAction->isEnabled()) << "nothing was changed yet";
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Второй"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSectionButton);
  // Clears the boxes the delete raised, so the empty check after Ctrl+Z covers only the undo.
  dialogs.TakeBoxes();
  ASSERT_NE(FileBytes(), before);
  EXPECT_EQ(f.undoAction->text(), QStringLiteral("Отменить: удаление раздела «Второй»"));

  // Focus is on the list rather than an edit field, so the window's undo takes the key.
  PressKey(*f.sectionList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  EXPECT_TRUE(FileBytes() == before);
  EXPECT_EQ(Sorted(Items(*f.sectionList)), Sorted(kFourSections));
  EXPECT_EQ(f.sectionsCaption->text(), QStringLiteral("Список разделов[4]:"));
  EXPECT_EQ(f.mode(), ui::Mode::Idle);
  // After the undo nothing is selected, so the subsection list is empty too.
  EXPECT_EQ(f.sectionList->CurrentRow(), -1);
  EXPECT_EQ(f.subsectionList->Count(), 0);
  EXPECT_EQ(f.selection().CurrentSection(), -1);
  // The in-memory sections are restored as well as the file.
  EXPECT_EQ(MemorySections(), kFourSections);
  // Only this run's one change was there to take back.
  EXPECT_FALSE(f.undoAction->isEnabled());
  EXPECT_EQ(f.undoAction->text(), QStringLiteral("Отменить"));
}

TEST_F(WindowUndoTest, TheListsMenuNamesTheChangeAndTakesItBack) {
  MainWindow& f = StartWindow();
  const std::string before = FileBytes();
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Второй"));
  ReleaseMouseOver(*f.subsectionList, QStringLiteral("в-два"));
  dialogs.AnswerYes();
  // The first click opens the name field; the second, after retyping, commits the rename.
  MouseClick(*f.renameSubsectionButton);
  Retype(*f.subsectionNameField, QStringLiteral("в-иное"));
  MouseClick(*f.renameSubsectionButton);
  dialogs.TakeBoxes();
  ASSERT_NE(FileBytes(), before);

  EXPECT_EQ(UndoFromMenu(f, *f.subsectionList),
            QStringLiteral("Отменить: переименование подраздела «в-два» в «в-иное»"));
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
  EXPECT_TRUE(FileBytes() == before);
  // The section is picked again because the undo leaves nothing selected.
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Второй"));
  EXPECT_TRUE(Items(*f.subsectionList).contains(QStringLiteral("в-два")));
}

TEST_F(WindowUndoTest, InAnOpenNameFieldCtrlZIsTheFieldsOwn) {
  MainWindow& f = StartWindow();
  MouseClick(*f.addSectionButton);
  Retype(*f.sectionNameField, QStringLiteral("Новый"));
  MouseClick(*f.addSectionButton);
  // The base as it stands after the add; the Ctrl+Z in the rename field below must leave it
  // unchanged.
  const std::string added = FileBytes();

  ReleaseMouseOver(*f.sectionList, QStringLiteral("Первый"));
  dialogs.AnswerYes();
  MouseClick(*f.renameSectionButton);
  Type(*f.sectionNameField, QStringLiteral("!"));
  dialogs.TakeBoxes();
  // This takes back the typed "!" in the field, which is why its text returns to "Первый".
  PressKey(*f.sectionNameField, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(FileBytes() == added) << "the base was undone under an open edit";
  EXPECT_EQ(f.mode(), ui::Mode::RenamingSection);
  EXPECT_EQ(f.sectionNameField->text(), QStringLiteral("Первый"));
  EXPECT_TRUE(dialogs.TakeBoxes().empty());
}

TEST_F(WindowUndoTest, ABaseChangedOutsideIsNeverUndoneOver) {
  MainWindow& f = StartWindow();
  ReleaseMouseOver(*f.sectionList, QStringLiteral("Третий"));
  dialogs.AnswerYes();
  MouseClick(*f.deleteSectionButton);
  dialogs.TakeBoxes();
  std::string changed = FileBytes();
  // One flipped bit makes the file differ from what the window last wrote.
  changed[40] ^= 1;  // the base title, as another program might write it
  WriteFileBytes(BaseFileName, changed);

  // The window reports the outside change in a single error box and leaves the file as it was
  // found.
  PressKey(*f.sectionList, Qt::Key_Z, Qt::ControlModifier);
  const std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Error);
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("изменена вне программы")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(FileBytes() == changed);
}

}  // namespace
}  // namespace solvir::uitest

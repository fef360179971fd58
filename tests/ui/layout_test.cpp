// The window's layout: at the default size every control where it was
// placed, larger the lists and the pane take the room, never smaller than
// the default; size, place and splitter remembered between runs, in the
// user's configuration folder; long names whole in a tooltip.
#include <QApplication>
#include <QHelpEvent>
#include <QLayout>
#include <QSplitter>
#include <QTest>
#include <QToolTip>

#include <map>
#include <set>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

// A control's rectangle in the window.
QRect InWindow(const QWidget* w) {
  return {InClient(w), w->size()};
}

class LayoutTest : public UiTest {
 protected:
  MainWindow& Start() {
    WriteBase({QStringLiteral("Раздел")},
              {{1, QStringLiteral("подраздел"), QStringLiteral("описание"), QString()}});
    return StartWindow();
  }

  // Resizes the window as a window manager would and lets the layout follow.
  static void ResizeTo(MainWindow& f, QSize size) {
    f.resize(size);
    QApplication::processEvents();
    f.layout()->activate();
    QApplication::processEvents();
  }

  // Every control the window places, by object name.
  static std::map<QString, QWidget*> Controls(MainWindow& f) {
    std::map<QString, QWidget*> controls;
    for (QWidget* w : f.findChildren<QWidget*>())
      if (w->objectName().startsWith(u's')) controls[w->objectName()] = w;
    return controls;
  }
};

TEST_F(LayoutTest, LargerTheListsAndPaneGrowAndBackAtTheDefaultNothingMoved) {
  MainWindow& f = Start();
  ASSERT_EQ(f.size(), WindowSize(f));
  std::map<QString, QRect> placed;
  for (const auto& [name, w] : Controls(f)) placed[name] = InWindow(w);
  ASSERT_EQ(placed.size(), 21u);

  ResizeTo(f, WindowSize(f, {1400, 900}));
  ASSERT_EQ(f.size(), WindowSize(f, {1400, 900}));
  const std::map<QString, QWidget*> controls = Controls(f);
  auto now = [&](const char* name) { return InWindow(controls.at(QString::fromLatin1(name))); };
  auto before = [&](const char* name) { return placed.at(QString::fromLatin1(name)); };

  // The lists and the panes grew, the section list too.
  for (const char* grows : {"sListBox3", "sListBox4", "sRichEdit1", "sRichEdit2"}) {
    SCOPED_TRACE(grows);
    EXPECT_GT(now(grows).width(), before(grows).width());
    EXPECT_GT(now(grows).height(), before(grows).height());
  }
  // The name fields follow their lists' width; buttons keep their sizes.
  EXPECT_EQ(now("sEdit1").width(), now("sListBox3").width());
  EXPECT_EQ(now("sEdit2").width(), now("sListBox4").width());
  for (const char* fixed :
       {"sBitBtn1", "sBitBtn2", "sBitBtn3", "sBitBtn4", "sBitBtn5", "sBitBtn6", "sBitBtn7",
        "sBitBtn8", "sBitBtn9", "sBitBtn10", "sBitBtn11", "sEdit1", "sEdit2", "sLabelFX2"})
    EXPECT_EQ(now(fixed).height(), before(fixed).height()) << fixed;
  // The margins stay: the pane ends 9 px from the right and 7 from the bottom,
  // its last button over its right edge.
  EXPECT_EQ(now("sRichEdit1").right(), 1400 - 9 - 1);
  EXPECT_EQ(now("sRichEdit1").bottom(), 900 - 7 - 1);
  EXPECT_EQ(now("sListBox4").bottom(), now("sRichEdit1").bottom());
  EXPECT_EQ(now("sBitBtn9").right(), now("sRichEdit1").right());
  // Each button stays beside what it acts on.
  EXPECT_EQ(now("sBitBtn3").left(), now("sListBox3").right() + 7);
  EXPECT_EQ(now("sBitBtn5").top() - now("sEdit2").top(), 1);
  EXPECT_EQ(now("sBitBtn1").right(), now("sEdit1").right());
  EXPECT_EQ(now("sBitBtn11").bottom(), now("sEdit2").bottom());
  EXPECT_LT(now("sBitBtn7").bottom(), now("sLabelFX5").top());

  // Nothing overlaps but the pairs placed over one another.
  const std::set<std::pair<QString, QString>> layered = {
      {"sEdit1", "sBitBtn1"},      {"sEdit1", "sListBox3"}, {"sBitBtn1", "sListBox3"},
      {"sEdit2", "sBitBtn11"},     {"sEdit2", "sListBox4"}, {"sBitBtn11", "sListBox4"},
      {"sRichEdit1", "sRichEdit2"}};
  for (const auto& [a, wa] : controls) {
    EXPECT_TRUE(f.rect().contains(InWindow(wa))) << a.toStdString();
    for (const auto& [b, wb] : controls) {
      if (a >= b || layered.contains({a, b}) || layered.contains({b, a})) continue;
      EXPECT_FALSE(InWindow(wa).intersects(InWindow(wb)))
          << a.toStdString() << " overlaps " << b.toStdString();
    }
  }

  ResizeTo(f, WindowSize(f));
  for (const auto& [name, w] : controls) {
    if (name.startsWith(QStringLiteral("sLabelFX")) && name != QStringLiteral("sLabelFX2"))
      EXPECT_EQ(InWindow(w).topLeft(), placed.at(name).topLeft()) << name.toStdString();
    else
      EXPECT_EQ(InWindow(w), placed.at(name)) << name.toStdString();
  }
}

TEST_F(LayoutTest, TheWindowIsNeverSmallerThanItsDefault) {
  MainWindow& f = Start();
  EXPECT_EQ(f.minimumSize(), WindowSize(f));
  EXPECT_EQ(f.minimumSizeHint().boundedTo(WindowSize(f)), f.minimumSizeHint())
      << "the layout itself fits the default size";
  ResizeTo(f, {700, 400});
  EXPECT_EQ(f.size(), WindowSize(f));
  // At the default size the splitter has no room to move either way.
  f.splitter->setSizes({100, 2000});
  QApplication::processEvents();
  EXPECT_EQ(InWindow(f.sectionList).width(), 302);
}

TEST_F(LayoutTest, SizePlaceAndSplitterComeBackAtTheNextStart) {
  MainWindow& f = Start();
  ResizeTo(f, {1200, 700});
  f.move(40, 30);
  f.splitter->setSizes({600, 1200 - 17 - 6 - 600});
  QApplication::processEvents();
  const QRect geometry = f.geometry();
  const QList<int> sizes = f.splitter->sizes();
  ASSERT_EQ(sizes.first(), 600);
  CloseWindow();

  // In the user's configuration folder, never beside the base.
  EXPECT_TRUE(std::filesystem::exists(ConfigDirectory() / "solvir" / "window.conf"));
  for (const auto& entry : std::filesystem::directory_iterator(TestDirectory()))
    EXPECT_NE(entry.path().extension(), ".conf") << entry.path();

  MainWindow& again = StartWindow();
  EXPECT_EQ(again.geometry(), geometry);
  EXPECT_EQ(again.splitter->sizes(), sizes);
  EXPECT_EQ(InWindow(again.sectionList).width(), 600 - 75 - 6);
}

// Remembered sizes below the default (a file edited by hand, a smaller
// screen) give the default size.
TEST_F(LayoutTest, ARememberedSizeBelowTheDefaultGivesTheDefault) {
  MainWindow& f = Start();
  f.setMinimumSize(100, 100);
  ResizeTo(f, {500, 300});
  CloseWindow();
  MainWindow& again = StartWindow();
  EXPECT_EQ(again.size(), WindowSize(again));
}

TEST_F(LayoutTest, ALongNameShowsWholeInItsTooltip) {
  const QString longName = QStringLiteral(
      "Очень длинное название раздела, которое не помещается "
      "в ширину списка разделов ни при каком шрифте");
  WriteBase({longName, QStringLiteral("Короткий")}, {});
  MainWindow& f = StartWindow();
  const int row = IndexOf(*f.sectionList, longName);
  ASSERT_GE(row, 0);
  const QRect item = f.sectionList->visualRect(f.sectionList->model()->index(row, 0));
  ASSERT_GT(f.sectionList->fontMetrics().horizontalAdvance(longName),
            f.sectionList->viewport()->width())
      << "the name must not fit";
  const QPoint at(f.sectionList->viewport()->width() / 2, item.center().y());
  QHelpEvent help(QEvent::ToolTip, at, f.sectionList->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(f.sectionList->viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), longName);
  QToolTip::hideText();
}

}  // namespace
}  // namespace solvir::uitest

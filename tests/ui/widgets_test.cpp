// The widgets the window adds to Qt's: lists that act on the release of a
// mouse button, their selection, the Russian order of the list models, and
// text panes that give back exactly what they hold.
#include <QStringListModel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "text/collation.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

using ui::CatalogList;

class WidgetsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_.resize(320, 200);
    list_ = new CatalogList(&host_, guard_);
    list_->setGeometry(0, 0, 300, 180);
    list_->setModel(&model_);
  }

  void Show() {
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }

  ui::EventGuard guard_;
  QWidget host_;
  QStringListModel model_;
  CatalogList* list_ = nullptr;
};

TEST_F(WidgetsTest, SelectionIsOneEntryOrNone) {
  model_.setStringList({"а", "б", "в"});
  EXPECT_EQ(list_->Count(), 3);
  EXPECT_EQ(Items(*list_), (QStringList{"а", "б", "в"}));
  EXPECT_EQ(IndexOf(*list_, QStringLiteral("в")), 2);
  EXPECT_EQ(IndexOf(*list_, QStringLiteral("В")), -1) << "the lookup is exact";
  EXPECT_EQ(list_->CurrentRow(), -1);
  list_->SetCurrentRow(2);
  EXPECT_EQ(list_->CurrentRow(), 2);
  list_->SetCurrentRow(0);
  EXPECT_EQ(list_->CurrentRow(), 0);
  EXPECT_EQ(list_->selectionModel()->selectedIndexes().size(), 1);
  list_->SetCurrentRow(7);
  EXPECT_EQ(list_->CurrentRow(), -1) << "a row that is not there selects nothing";
  list_->SetCurrentRow(1);
  list_->ClearSelection();
  EXPECT_EQ(list_->CurrentRow(), -1);
  EXPECT_FALSE(list_->currentIndex().isValid());
}

// Russian alphabetical order: case-insensitive, ё beside е, numbers by value,
// Cyrillic before Latin; case variants in a fixed order.
TEST_F(WidgetsTest, ListsUseRussianOrder) {
  const QStringList expected = {"9",         "10",     "абрикос", "Еж",     "Ёж",       "ёлка",
                                "ель",       "Жук",    "Раздел",  "раздел", "Раздел 2", "раздел 2",
                                "Раздел 10", "Яблоко", "Alpha",   "beta"};
  QStringList shuffled = expected;
  std::reverse(shuffled.begin(), shuffled.end());
  std::swap(shuffled[3], shuffled[11]);

  // Sections of a base as the window lists them, and subsections likewise.
  std::vector<FixtureRecord> records;
  for (const QString& name : shuffled) records.push_back({1, name, {}, {}});
  WriteBase(shuffled, records);
  ui::MainWindow& f = StartWindow();
  EXPECT_EQ(Items(*f.sectionList), expected);
  ReleaseMouseOver(*f.sectionList, shuffled.first());
  EXPECT_EQ(Items(*f.subsectionList), expected);

  // The same with the sorting helpers themselves.
  text::SortRussian(shuffled);
  EXPECT_EQ(shuffled, expected);
  EXPECT_LT(text::CompareRussian("Раздел 2", "Раздел 10"), 0);
  EXPECT_EQ(text::CompareRussian("раздел", "раздел"), 0);
  EXPECT_NE(text::CompareRussian("Раздел", "раздел"), 0);
}

// Entries with equal names are still two entries: each row opens its own.
TEST_F(WidgetsTest, EveryRowStandsForItsOwnEntry) {
  WriteBase({QStringLiteral("Двойник"), QStringLiteral("Двойник")},
            {{1, QStringLiteral("первого"), {}, {}}, {2, QStringLiteral("второго"), {}, {}}});
  ui::MainWindow& f = StartWindow();
  ASSERT_EQ(Items(*f.sectionList), (QStringList{"Двойник", "Двойник"}));
  for (int row : {0, 1}) {
    ReleaseMouseOver(*f.sectionList, row);
    EXPECT_EQ(f.selection().CurrentSection(), row) << "stored order breaks the tie";
    EXPECT_EQ(Items(*f.subsectionList),
              QStringList{row == 0 ? QStringLiteral("первого") : QStringLiteral("второго")});
  }
}

TEST_F(WidgetsTest, ReleaseReportsTheButtonAfterALeftPressSelects) {
  model_.setStringList({"первый", "второй", "третий"});
  Show();
  std::vector<std::pair<Qt::MouseButton, int>> ups;  // button, highlighted row at the time
  list_->OnRelease([&](Qt::MouseButton button) { ups.emplace_back(button, list_->CurrentRow()); });

  ReleaseMouseOver(*list_, 1, Qt::LeftButton);
  ReleaseMouseOver(*list_, 2, Qt::RightButton);
  ReleaseMouseOver(*list_, 0, Qt::MiddleButton);
  ReleaseMouseOverEmptyPart(*list_, Qt::LeftButton);

  using P = std::pair<Qt::MouseButton, int>;
  EXPECT_EQ(ups, (std::vector<P>{P{Qt::LeftButton, 1}, P{Qt::RightButton, 1},
                                 P{Qt::MiddleButton, 1}, P{Qt::LeftButton, 1}}));
}

TEST_F(WidgetsTest, ADisabledListTakesNoMouse) {
  model_.setStringList({"а", "б"});
  Show();
  int ups = 0;
  list_->OnRelease([&](Qt::MouseButton) { ++ups; });
  list_->setEnabled(false);
  ReleaseMouseOver(*list_, 1);
  EXPECT_EQ(ups, 0);
  EXPECT_EQ(list_->CurrentRow(), -1);
}

TEST_F(WidgetsTest, TextPaneGivesBackWhatItHolds) {
  ui::TextPane pane(&host_);
  const struct {
    QString set;
    QString got;
  } cases[] = {
      {QStringLiteral("a\u00A0b"), QStringLiteral("a\u00A0b")},  // kept, 1251 holds it
      {QStringLiteral("one\ntwo\n"), QStringLiteral("one\ntwo\n")},
      {QStringLiteral("one\r\ntwo"), QStringLiteral("one\ntwo")},
      {QStringLiteral("a\u2028b"), QStringLiteral("a\nb")},  // Shift+Enter's line break
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    pane.setPlainText(c.set);
    EXPECT_EQ(pane.Text(), c.got) << c.set.toStdString();
  }
}

// A line longer than the pane lays out as one paragraph is shown in pieces,
// and still comes back whole: as the text, through a copied selection, and
// at each offset a search match points to.
TEST_F(WidgetsTest, TextPaneShowsLongLinesInPiecesAndGivesThemBackWhole) {
  constexpr int kLongest = ui::TextPane::kLongestParagraph;
  QString words;
  while (words.size() < 3 * kLongest) words += QStringLiteral("слово, ");
  QString pairs;
  while (pairs.size() < 3 * kLongest) pairs += QStringLiteral("ж\U0001F600");
  const QString unbroken(5 * kLongest + 3, u'ж');
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"unbroken", unbroken},
      {"words", words},
      {"surrogate pairs", pairs},
      {"CR LF lines around a long one", QStringLiteral("а\r\nб\r\n") + unbroken + "\r\nв\rг\n"},
      {"exactly the longest", QString(kLongest, u'ы')},
  };
  ui::TextPane pane(&host_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString expected = c.text;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    pane.ShowText(c.text);
    EXPECT_EQ(pane.Text(), expected);
    for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next()) {
      ASSERT_LE(b.length() - 1, kLongest);
      ASSERT_FALSE(b.text().startsWith(QChar(QChar::lowSurrogate(0x1F600))));
    }
    for (int i = 0; i < c.text.size(); ++i) {
      if (c.text[i] == u'\r' || c.text[i] == u'\n') continue;
      ASSERT_EQ(pane.document()->characterAt(pane.DocumentPosition(i)), c.text[i]) << i;
    }
    // A selection across pieces, copied.
    const int from = 7;
    const int to = static_cast<int>(c.text.size()) - 5;
    QTextCursor cursor(pane.document());
    cursor.setPosition(pane.DocumentPosition(from));
    cursor.setPosition(pane.DocumentPosition(to), QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.copy();
    QString part = c.text.mid(from, to - from);
    part.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    EXPECT_EQ(ClipboardText(), part);

    // The same text pasted into an empty pane comes in pieces too.
    pane.clear();
    ui::SetClipboardText(c.text);
    pane.paste();
    EXPECT_EQ(pane.Text(), expected);
    for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next())
      ASSERT_LE(b.length() - 1, kLongest);
  }
}

// Enter typed inside a piece breaks the line there; the pieces around it stay
// one line each.
TEST_F(WidgetsTest, TextPaneEditsAcrossPiecesKeepTheLines) {
  constexpr int kLongest = ui::TextPane::kLongestParagraph;
  const QString line(3 * kLongest, u'ж');
  ui::TextPane pane(&host_);
  pane.ShowText(line);
  QTextCursor cursor(pane.document());
  cursor.setPosition(pane.DocumentPosition(kLongest + 10));
  pane.setTextCursor(cursor);
  QTest::keyClick(&pane, Qt::Key_Return);
  QTest::keyClicks(&pane, QStringLiteral("ab"));
  QString expected = line;
  expected.insert(kLongest + 10, QStringLiteral("\nab"));
  EXPECT_EQ(pane.Text(), expected);
}

// Enter where one piece of a long line meets the next breaks the line there,
// and the pane shows what the text holds: two lines, no blank one between
// them; typing, Backspace and Ctrl+Z go on from there.
TEST_F(WidgetsTest, TextPaneEnterAtAPieceBoundaryShowsNoBlankLine) {
  constexpr int kLongest = ui::TextPane::kLongestParagraph;
  const QString line(3 * kLongest, u'ж');
  // Document positions: the first piece ends at kLongest, a separator
  // follows, the second piece starts at kLongest + 1.
  const struct {
    const char* name;
    int position;
  } cases[] = {
      {"start of a piece", kLongest + 1},
      {"end of the piece before", kLongest},
      {"start of the last piece", 2 * kLongest + 2},
  };
  const auto blankLines = [](const ui::TextPane& pane) {
    int blank = 0;
    for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next())
      if (b.text().isEmpty()) ++blank;
    return blank;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TextPane pane(&host_);
    pane.ShowText(line);
    const int at = c.position > 2 * kLongest ? 2 * kLongest : kLongest;
    QTextCursor cursor(pane.document());
    cursor.setPosition(c.position);
    pane.setTextCursor(cursor);

    QTest::keyClick(&pane, Qt::Key_Return);
    QString expected = line;
    expected.insert(at, u'\n');
    EXPECT_EQ(pane.Text(), expected);
    EXPECT_EQ(blankLines(pane), 0) << "a blank line the text does not have";

    QTest::keyClicks(&pane, QStringLiteral("ab"));
    expected.insert(at + 1, QStringLiteral("ab"));
    EXPECT_EQ(pane.Text(), expected);
    EXPECT_EQ(blankLines(pane), 0);

    QTest::keyClick(&pane, Qt::Key_Backspace);
    QTest::keyClick(&pane, Qt::Key_Backspace);
    QTest::keyClick(&pane, Qt::Key_Backspace);
    EXPECT_EQ(pane.Text(), line);
    EXPECT_EQ(blankLines(pane), 0);

    QTest::keyClick(&pane, Qt::Key_Return);
    QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane.Text(), line);
    EXPECT_EQ(blankLines(pane), 0);
  }
}

}  // namespace
}  // namespace solvir::uitest

// The thin layer over Qt Widgets: list texts and line splitting, sorted lists
// in Russian order, selection, the mouse-up event, virtual-key codes.
#include <QTest>

#include "collation.h"
#include "harness.h"

namespace solvir::uitest {
namespace {

using ui::ListBox;

class WidgetsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_.resize(320, 200);
    list_ = new ListBox(&host_, guard_);
    list_->setGeometry(0, 0, 300, 180);
    sorted_ = new ListBox(&host_, guard_);
    sorted_->SetSorted(true);
    sorted_->hide();
  }

  void Show() {
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }

  ui::EventGuard guard_;
  QWidget host_;
  ListBox* list_ = nullptr;
  ListBox* sorted_ = nullptr;
};

TEST_F(WidgetsTest, WholeTextSplitsAtEveryKindOfLineBreak) {
  struct Case {
    QString text;
    QStringList items;
  };
  const Case cases[] = {
      {QString(), {}},
      {QStringLiteral("один"), {QStringLiteral("один")}},
      {QStringLiteral("один\r\nдва"), {QStringLiteral("один"), QStringLiteral("два")}},
      {QStringLiteral("один\r\nдва\r\n"), {QStringLiteral("один"), QStringLiteral("два")}},
      {QStringLiteral("a\rb\nc"), {"a", "b", "c"}},
      {QStringLiteral("a\n\rb"), {"a", "", "b"}},
      {QStringLiteral("a\r\n\r\nb"), {"a", "", "b"}},
      {QStringLiteral("\r\n"), {""}},
      {QStringLiteral("a\r"), {"a"}},
      {QStringLiteral(" с пробелом \r\n"), {QStringLiteral(" с пробелом ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    list_->Add(QStringLiteral("старое"));
    list_->SetText(c.text);
    EXPECT_EQ(list_->Items(), c.items);
    // Every entry comes back followed by CR LF.
    EXPECT_EQ(list_->Text(), c.items.isEmpty() ? QString() : c.items.join("\r\n") + "\r\n");
  }
}

TEST_F(WidgetsTest, ItemsCanBeReadWrittenAddedAndDeleted) {
  list_->SetText(QStringLiteral("б\r\nа\r\nв"));
  EXPECT_EQ(list_->Count(), 3);
  EXPECT_EQ(list_->Item(0), QStringLiteral("б"));
  list_->SetItem(0, QStringLiteral("г"));
  list_->Add(QStringLiteral("а"));
  list_->Delete(1);
  EXPECT_EQ(list_->Items(), (QStringList{"г", "в", "а"}));
  EXPECT_EQ(list_->IndexOf(QStringLiteral("а")), 2);
  EXPECT_EQ(list_->IndexOf(QStringLiteral("А")), -1) << "the lookup is exact";
  list_->Clear();
  EXPECT_EQ(list_->Count(), 0);
}

TEST_F(WidgetsTest, SelectionIsOneEntryOrNone) {
  list_->SetText(QStringLiteral("а\r\nб\r\nв"));
  EXPECT_EQ(list_->ItemIndex(), -1);
  list_->SetItemIndex(2);
  EXPECT_EQ(list_->ItemIndex(), 2);
  list_->SetItemIndex(0);
  EXPECT_EQ(list_->ItemIndex(), 0);
  EXPECT_EQ(list_->selectedItems().size(), 1);
  list_->ClearSelection();
  EXPECT_EQ(list_->ItemIndex(), -1);
  EXPECT_EQ(list_->currentRow(), -1);
  list_->SetItemIndex(1);
  list_->Delete(1);
  EXPECT_EQ(list_->ItemIndex(), -1) << "deleting the selected entry leaves none selected";
}

// Russian alphabetical order: case-insensitive, ё beside е, numbers by value,
// Cyrillic before Latin; case variants in a fixed order.
TEST_F(WidgetsTest, SortedListsUseRussianOrder) {
  const QStringList expected = {"9",         "10",     "абрикос", "Еж",     "Ёж",       "ёлка",
                                "ель",       "Жук",    "Раздел",  "раздел", "Раздел 2", "раздел 2",
                                "Раздел 10", "Яблоко", "Alpha",   "beta"};
  QStringList shuffled = expected;
  std::reverse(shuffled.begin(), shuffled.end());
  std::swap(shuffled[3], shuffled[11]);

  // Filled all at once, as from a master list.
  list_->SetText(shuffled.join("\n"));
  sorted_->AddItems(*list_);
  EXPECT_EQ(sorted_->Items(), expected);

  // One at a time, each put in its place.
  sorted_->Clear();
  for (const QString& s : shuffled) sorted_->Add(s);
  EXPECT_EQ(sorted_->Items(), expected);

  // The same with the sorting helpers themselves.
  ui::SortRussian(shuffled);
  EXPECT_EQ(shuffled, expected);
  EXPECT_LT(ui::CompareRussian("Раздел 2", "Раздел 10"), 0);
  EXPECT_EQ(ui::CompareRussian("раздел", "раздел"), 0);
  EXPECT_NE(ui::CompareRussian("Раздел", "раздел"), 0);
}

TEST_F(WidgetsTest, SortedListKeepsItsOrderWhenAnEntryChanges) {
  sorted_->SetText(QStringLiteral("б\r\nг\r\nд"));
  sorted_->SetItemIndex(0);
  sorted_->SetItem(0, QStringLiteral("е"));
  EXPECT_EQ(sorted_->Items(), (QStringList{"г", "д", "е"}));
  EXPECT_EQ(sorted_->ItemIndex(), 2) << "the renamed entry stays selected";
  sorted_->SetText(QStringLiteral("в\r\nа"));
  EXPECT_EQ(sorted_->Items(), (QStringList{"а", "в"}));
}

TEST_F(WidgetsTest, MouseUpReportsTheReleasedButtonAfterALeftPressSelects) {
  list_->SetText(QStringLiteral("первый\r\nвторой\r\nтретий"));
  Show();
  std::vector<std::pair<Qt::MouseButton, int>> ups;  // button, selected entry at the time
  list_->OnMouseUp([&](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    EXPECT_EQ(sender, list_);
    ups.emplace_back(button, list_->ItemIndex());
  });

  ReleaseMouseOver(*list_, 1, Qt::LeftButton);
  ReleaseMouseOver(*list_, 2, Qt::RightButton);
  ReleaseMouseOver(*list_, 0, Qt::MiddleButton);
  ReleaseMouseOverEmptyPart(*list_, Qt::LeftButton);

  using P = std::pair<Qt::MouseButton, int>;
  EXPECT_EQ(ups, (std::vector<P>{P{Qt::LeftButton, 1}, P{Qt::RightButton, 1},
                                 P{Qt::MiddleButton, 1}, P{Qt::LeftButton, 1}}));
}

TEST_F(WidgetsTest, TextPaneGivesBackWhatItHolds) {
  ui::TextPane pane(&host_, guard_);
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
    pane.SetText(c.set);
    EXPECT_EQ(pane.Text(), c.got) << c.set.toStdString();
  }
}

TEST_F(WidgetsTest, VirtualKeyCodes) {
  const std::pair<int, uint16_t> keys[] = {
      {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Escape, 27}, {Qt::Key_A, 65},
      {Qt::Key_5, 53},      {Qt::Key_F1, 112},   {Qt::Key_Delete, 46}, {0x0416, 0},  // Ж
  };
  for (const auto& [qtKey, vk] : keys) EXPECT_EQ(ui::VirtualKeyOf(qtKey), vk) << qtKey;
}

TEST_F(WidgetsTest, ADisabledListTakesNoMouse) {
  list_->SetText(QStringLiteral("а\r\nб"));
  Show();
  int ups = 0;
  list_->OnMouseUp([&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ups; });
  list_->SetEnabled(false);
  ReleaseMouseOver(*list_, 1);
  EXPECT_EQ(ups, 0);
  EXPECT_EQ(list_->ItemIndex(), -1);
}

}  // namespace
}  // namespace solvir::uitest

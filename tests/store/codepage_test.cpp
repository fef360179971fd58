#include "codepage.h"

#include <gtest/gtest.h>

#include "section_list.h"

namespace solvir {
namespace {

TEST(CodePage, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(ToBaseText(FromBaseText(all)), all);
}

struct Case {
  std::u16string window;
  std::string base;
};

TEST(CodePage, ConvertsWindowText) {
  const Case cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"Раздел ё №", "\xD0\xE0\xE7\xE4\xE5\xEB \xB8 \xB9"},
      {u"a\u4E2Db", "a?b"},                                     // outside the code page
      {u"x\U0001F600y", "x?y"},                                 // one '?' for a surrogate pair
      {std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},  // unpaired surrogate
      {std::u16string(u"a") + char16_t(0xDC00), "a?"},
      {std::u16string(1, char16_t(0xD83D)), "?"},            // lone high surrogate at the end
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // zero is a character like any other
      {u"\u0098", "\x98"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToBaseText(c.window), c.base);
  }
}

// What the window warns about is exactly what the store turns into '?'.
TEST(CodePage, UnheldCharactersAreThoseStoredAsQuestionMarks) {
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::u16string one(1, static_cast<char16_t>(c));
    const bool lost = c != u'?' && ToBaseText(one) == "?";
    ASSERT_EQ(UnheldCharacters(one), lost ? std::u32string(1, c) : std::u32string())
        << static_cast<uint32_t>(c);
  }
  const std::u16string lone(1, char16_t(0xDC00));
  const struct {
    std::u16string text;
    std::u32string unheld;
  } cases[] = {
      {u"Ракета \U0001F680, 中文 ё? \u0098", U"\U0001F680中文"},
      {u"中 中 \U0001F680 \U0001F680", U"中\U0001F680"},  // each once, in order
      {u"a" + lone + u"b" + lone, U"\uFFFD"},
      {u"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnheldCharacters(c.text), c.unheld);
}

TEST(SectionList, SplitsAtEveryKindOfBreak) {
  struct Split {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  const Split cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"\r\n", {u""}},
      {u"a\n\r", {u"a", u""}},
      {u"a\r\n\r\n", {u"a", u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines);
  EXPECT_EQ(JoinLines({u"a", u"b"}), u"a\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), u"");
}

}  // namespace
}  // namespace solvir

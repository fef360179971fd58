#include "store/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>

#include "store/section_list.h"

namespace solvir {
namespace {

TEST(CodePage, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(ToBaseText(FromBaseText(all)), all);
}

// Every byte's character in UTF-8, by iconv on its own; 0x98, which 1251
// leaves undefined, is U+0098 as FromBaseText has it.
std::string IconvUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  std::string out;
  for (const char byte : bytes) {
    if (byte == '\x98') {
      out += "\xC2\x98";
      continue;
    }
    char in[1] = {byte};
    char buffer[8];
    char* src = in;
    char* dst = buffer;
    size_t inLeft = 1;
    size_t outLeft = sizeof buffer;
    EXPECT_NE(iconv(cd, &src, &inLeft, &dst, &outLeft), static_cast<size_t>(-1));
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
  iconv_close(cd);
  return out;
}

TEST(CodePage, Utf8TableWritesEveryByteAsUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const Utf8Table table;
  std::string written;
  table.Append(written, all);
  EXPECT_EQ(written, IconvUtf8(all));
  // Longer than one piece of Append's buffer, and Write gives the same.
  std::string many;
  for (int i = 0; i < 9; ++i) many += all;
  std::string appended = "x";
  table.Append(appended, many);
  std::string direct(many.size() * Utf8Table::Room, '\0');
  direct.resize(static_cast<size_t>(table.Write(many, direct.data()) - direct.data()));
  EXPECT_EQ(appended, "x" + IconvUtf8(many));
  EXPECT_EQ(direct, IconvUtf8(many));
}

TEST(CodePage, Utf8TableSpellsWhatItIsGiven) {
  const Utf8Table table([](char16_t c) -> std::string {
    if (c == u'<') return "&lt;";
    if (c == u'ё') return "e";
    return {};
  });
  std::string out;
  table.Append(out, "a<\xB8\xE6\x98");  // a<ёж and the undefined byte
  EXPECT_EQ(out, "a&lt;e\xD0\xB6\xC2\x98");
  EXPECT_THROW(Utf8Table([](char16_t) { return std::string("12345678"); }), std::logic_error);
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

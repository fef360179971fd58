/*
 * Turns the section names into the stored section-list text and back. Writing joins the names with
 * CR LF, converts them to the base's code page and applies CryptText with the header. Reading
 * applies CryptText first, then converts back and splits.
 */
#include "store/section_list.h"

#include <unordered_map>

#include "store/codepage.h"

namespace solvir {

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break. "a\r\nb\rc\n" gives "a", "b" and "c", while "a\n\nb" keeps an
      // empty middle line.
      i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text after the last break becomes a final line. An empty text gives no lines.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const auto& line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

std::vector<std::pair<size_t, size_t>> RepeatedNames(const std::vector<std::u16string>& names) {
  std::vector<std::pair<size_t, size_t>> repeats;
  std::unordered_map<BaseText, size_t> first;
  first.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // emplace keeps the first place of each name, so every later repeat pairs with it: for names
    // x, y, x, x the result is {1,3} and {1,4}.
    const auto [at, added] = first.emplace(ToBaseText(names[i]), i + 1);
    if (!added) repeats.emplace_back(at->second, i + 1);
  }
  return repeats;
}

BaseText MakeSectionListText(const std::vector<std::u16string>& names, const BaseHeader& hat) {
  return CryptText(ToBaseText(JoinLines(names)), hat);
}

std::vector<std::u16string> ReadSectionListText(std::string_view scrambled, const BaseHeader& hat) {
  return SplitLines(FromBaseText(CryptText(scrambled, hat)));
}

}  // namespace solvir

/*
 * Finds placeholders of the form <name> in UTF-16 text, either listing their distinct names or
 * substituting given values. Both walk the text through one scanner, so they agree on what counts
 * as a placeholder.
 */
#include "text/placeholders.h"

#include <algorithm>

namespace solvir::text {
namespace {

bool NameCharacter(char16_t c) {
  // А to я covers the basic Cyrillic letters; ё and Ё lie outside that range and are added by
  // hand.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'-' || (c >= u'А' && c <= u'я') || c == u'ё' || c == u'Ё';
}

// Calls `each(start, length)` for every placeholder: `start` is the place of
// its '<', `length` that of its name.
template <class Each>
void ForEachPlaceholder(std::u16string_view text, Each each) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'<') continue;
    size_t end = i + 1;
    while (end < text.size() && end - i - 1 <= MaxPlaceholderLength && NameCharacter(text[end]))
      ++end;
    const size_t length = end - i - 1;
    if (end < text.size() && text[end] == u'>' && length >= 1 && length <= MaxPlaceholderLength) {
      each(i, length);
      // Scanning resumes after the '>'; after a rejected '<' it resumes at the next character, so
      // in "<<b>" the second '<' still matches.
      i = end;
    }
  }
}

}  // namespace

std::vector<std::u16string> Placeholders(std::u16string_view text) {
  std::vector<std::u16string> names;
  ForEachPlaceholder(text, [&](size_t start, size_t length) {
    std::u16string name(text.substr(start + 1, length));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  });
  return names;
}

Filled FillPlaceholders(std::u16string_view text,
                        const std::map<std::u16string, std::u16string>& values) {
  Filled filled;
  size_t copied = 0;
  ForEachPlaceholder(text, [&](size_t start, size_t length) {
    const std::u16string name(text.substr(start + 1, length));
    const auto value = values.find(name);
    if (value == values.end()) {
      if (std::find(filled.missing.begin(), filled.missing.end(), name) == filled.missing.end())
        filled.missing.push_back(name);
      return;
    }
    filled.text.append(text.substr(copied, start - copied));
    filled.text.append(value->second);
    // Skips '<', the name and '>', so the name's length plus two. An unfilled placeholder is not
    // copied yet, so it stays in the text: "ssh <user>@<host>" with only user=root gives "ssh
    // root@<host>".
    copied = start + length + 2;
  });
  filled.text.append(text.substr(copied));
  return filled;
}

}  // namespace solvir::text

// Placeholders in an example: `<name>` where the name is 1 to 40 letters
// (Latin or Cyrillic), digits, '_' or '-', e.g. `ssh <user>@<host>`. Anything
// else between angle brackets (`a < b`, `<a href=x>`, `<>`) is text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace solvir::text {

inline constexpr size_t MaxPlaceholderLength = 40;

// The distinct placeholder names of `text`, in the order they first appear.
std::vector<std::u16string> Placeholders(std::u16string_view text);

struct Filled {
  std::u16string text;
  // Placeholders with no value, in order of appearance; they stay as written.
  std::vector<std::u16string> missing;
};
// Every placeholder of `text` that `values` names replaced by its value.
Filled FillPlaceholders(std::u16string_view text,
                        const std::map<std::u16string, std::u16string>& values);

}  // namespace solvir::text

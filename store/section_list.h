// The section-list text: the section names, each followed by CR LF, converted to
// code page 1251 and scrambled as one text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/base.h"

namespace solvir {

// Splits at CR LF, a lone CR or a lone LF; a break at the very end adds no entry.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// Each line followed by CR LF; no lines give an empty text.
std::u16string JoinLines(const std::vector<std::u16string>& lines);

// Section names to the scrambled section-list text, and back.
// Each name that repeats an earlier one, as {earlier, later} 1-based places in
// the list. Names are compared as the base stores them, in code page 1251:
// two names that differ only in characters it cannot hold are one name there.
// The window tells sections apart by name, so a base must not repeat one.
std::vector<std::pair<size_t, size_t>> RepeatedNames(const std::vector<std::u16string>& names);

BaseText MakeSectionListText(const std::vector<std::u16string>& names, const BaseHeader& hat);
std::vector<std::u16string> ReadSectionListText(std::string_view scrambled, const BaseHeader& hat);

}  // namespace solvir

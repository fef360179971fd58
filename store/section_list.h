// The section-list text: the section names, each followed by CR LF, converted to
// code page 1251 and scrambled as one text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base.h"

namespace solvir {

// Splits at CR LF, a lone CR or a lone LF; a break at the very end adds no entry.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// Each line followed by CR LF; no lines give an empty text.
std::u16string JoinLines(const std::vector<std::u16string>& lines);

// Section names to the scrambled section-list text, and back.
BaseText MakeSectionListText(const std::vector<std::u16string>& names, const BaseHeader& hat);
std::vector<std::u16string> ReadSectionListText(std::string_view scrambled, const BaseHeader& hat);

}  // namespace solvir

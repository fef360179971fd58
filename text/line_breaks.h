// Line breaks counted alike: CR LF, a lone CR and LF are one break each. The
// panes show every break as LF, bases from the original platform hold CR LF,
// and a shell wants LF.
#pragma once

#include <string>
#include <string_view>

namespace solvir::text {

// `text` with every break as one LF.
std::u16string WithLineFeeds(std::u16string_view text);

}  // namespace solvir::text

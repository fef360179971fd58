// UTF-16 to UTF-8, for messages and anything else that leaves the program as
// bytes. A lone surrogate becomes U+FFFD rather than bytes no reader accepts.
#pragma once

#include <string>
#include <string_view>

namespace solvir::text {

std::string ToUtf8(std::u16string_view text);

}  // namespace solvir::text

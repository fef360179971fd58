// Window text (UTF-16) to base text (code page 1251) and back, on glibc's iconv.
#pragma once

#include <string>
#include <string_view>

#include "base.h"

namespace solvir {

// A character that code page 1251 cannot hold becomes one '?', also when it lies
// outside the BMP (a surrogate pair) or is an unpaired surrogate.
BaseText ToBaseText(std::u16string_view text);

// Every byte has a character: the one byte 1251 leaves undefined (0x98) comes
// back as U+0098, as on Windows, and ToBaseText takes it back to 0x98.
std::u16string FromBaseText(std::string_view text);

// The characters of `text` that code page 1251 cannot hold, each once, in the
// order they first appear: what ToBaseText would store as '?'. An unpaired
// surrogate is given as U+FFFD.
std::u32string UnheldCharacters(std::u16string_view text);

}  // namespace solvir

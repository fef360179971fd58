// Window text (UTF-16) to base text (code page 1251) and back, on glibc's iconv.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "store/base.h"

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

// Base text straight to UTF-8, one table lookup per byte: the characters are
// FromBaseText's, so every format written from a base shows what the window
// shows. A format that writes some characters its own way (JSON's "\n",
// HTML's "&lt;") gives `spell`, which returns a character's UTF-8 spelling,
// or nothing for plain UTF-8; a spelling takes at most MaxSpelling bytes.
class Utf8Table {
 public:
  static constexpr size_t MaxSpelling = 7;
  // Bytes of room that Write needs per byte of input.
  static constexpr size_t Room = MaxSpelling + 1;

  explicit Utf8Table(const std::function<std::string(char16_t)>& spell = {});

  // Writes the UTF-8 of `text` at `out`, which has room for
  // Room * text.size() bytes; returns where it ended.
  char* Write(std::string_view text, char* out) const {
    for (const char byte : text) {
      const Entry& e = entries_[static_cast<unsigned char>(byte)];
      // The whole entry, one 8-byte store; only its first e.size bytes count.
      std::memcpy(out, &e, sizeof e);
      out += e.size;
    }
    return out;
  }
  // Appends the UTF-8 of `text` to `out`.
  void Append(std::string& out, std::string_view text) const;

 private:
  struct Entry {
    char bytes[MaxSpelling];
    uint8_t size;
  };
  static_assert(sizeof(Entry) == Room);
  std::array<Entry, 256> entries_;
};

}  // namespace solvir

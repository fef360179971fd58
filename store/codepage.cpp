#include "store/codepage.h"

#include <iconv.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace solvir {
namespace {

constexpr char16_t UndefinedChar = u'\u0098';
constexpr char UndefinedByte = '\x98';

// One descriptor per direction, opened on first use and kept for the run.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in[0..inLeft) into out; returns the bytes written. Stops at the
  // first input it cannot convert, leaving `in` there.
  size_t Run(const char*& in, size_t& inLeft, char* out, size_t outLeft, int& error) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    error = 0;
    if (iconv(cd_, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) error = errno;
    in = src;
    return static_cast<size_t>(dst - out);
  }

 private:
  iconv_t cd_;
};

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

BaseText ToBaseText(std::u16string_view text) {
  thread_local Converter conv("CP1251", "UTF-16LE");
  BaseText out(text.size(), '\0');  // never more than one byte per UTF-16 unit
  size_t written = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (c == UndefinedChar) {
      out[written++] = UndefinedByte;
      ++pos;
      continue;
    }
    // Convert the run up to the next special character in one call.
    size_t end = pos;
    while (end < text.size() && text[end] != UndefinedChar) ++end;
    const char* in = reinterpret_cast<const char*>(text.data() + pos);
    size_t inLeft = (end - pos) * sizeof(char16_t);
    int error = 0;
    written += conv.Run(in, inLeft, out.data() + written, out.size() - written, error);
    pos = static_cast<size_t>(reinterpret_cast<const char16_t*>(in) - text.data());
    if (pos >= end) continue;
    // Cannot be held: one '?' for the whole character.
    out[written++] = '?';
    const bool pair = IsHighSurrogate(text[pos]) && pos + 1 < end && IsLowSurrogate(text[pos + 1]);
    pos += pair ? 2 : 1;
  }
  out.resize(written);
  return out;
}

namespace {

// Every byte of code page 1251 is one character of the BMP, so decoding is a
// table lookup; the table comes from iconv once, so the two directions agree.
const std::array<char16_t, 256>& DecodeTable() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    Converter conv("UTF-16LE", "CP1251");
    for (int byte = 0; byte < 256; ++byte) {
      const char in[1] = {static_cast<char>(byte)};
      const char* src = in;
      size_t left = 1;
      char16_t out = UndefinedChar;  // only 0x98 has no character in 1251
      int error = 0;
      if (conv.Run(src, left, reinterpret_cast<char*>(&out), sizeof out, error) != sizeof out)
        out = UndefinedChar;
      t[static_cast<size_t>(byte)] = out;
    }
    return t;
  }();
  return table;
}

// The characters the table decodes to are exactly those ToBaseText can store.
const std::bitset<0x10000>& HeldCharacters() {
  static const std::bitset<0x10000> held = [] {
    std::bitset<0x10000> h;
    for (const char16_t c : DecodeTable()) h.set(c);
    return h;
  }();
  return held;
}

}  // namespace

std::u32string UnheldCharacters(std::u16string_view text) {
  const std::bitset<0x10000>& held = HeldCharacters();
  std::u32string unheld;
  std::unordered_set<char32_t> seen;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const char16_t c = text[pos];
    if (c < 0x80 || held.test(c)) continue;
    char32_t code = c;
    if (IsHighSurrogate(c) && pos + 1 < text.size() && IsLowSurrogate(text[pos + 1])) {
      code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[pos + 1] - 0xDC00);
      ++pos;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      code = 0xFFFD;
    }
    if (seen.insert(code).second) unheld.push_back(code);
  }
  return unheld;
}

std::u16string FromBaseText(std::string_view text) {
  const std::array<char16_t, 256>& table = DecodeTable();
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = table[static_cast<unsigned char>(text[i])];
  return out;
}

Utf8Table::Utf8Table(const std::function<std::string(char16_t)>& spell) {
  const std::array<char16_t, 256>& decode = DecodeTable();
  for (size_t byte = 0; byte < 256; ++byte) {
    const char16_t c = decode[byte];
    Entry& e = entries_[byte];
    std::memset(&e, 0, sizeof e);
    const std::string spelt = spell ? spell(c) : std::string();
    if (spelt.size() > MaxSpelling)
      throw std::logic_error("Utf8Table: a spelling longer than " + std::to_string(MaxSpelling) +
                             " bytes");
    std::memcpy(e.bytes, spelt.data(), spelt.size());
    e.size = static_cast<uint8_t>(spelt.size());
    if (!spelt.empty()) continue;
    // Plain UTF-8: every character of the table is in the BMP, and none is a
    // surrogate.
    auto put = [&e](unsigned value) { e.bytes[e.size++] = static_cast<char>(value); };
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
}

void Utf8Table::Append(std::string& out, std::string_view text) const {
  // Through a buffer on the stack: the string grows by what was written, and
  // never has to be filled with zeros first.
  constexpr size_t Chunk = 512;
  char buffer[Chunk * Room];
  for (size_t at = 0; at < text.size(); at += Chunk) {
    const char* end = Write(text.substr(at, Chunk), buffer);
    out.append(buffer, static_cast<size_t>(end - buffer));
  }
}

}  // namespace solvir

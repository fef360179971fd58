// The inner loop of search: finding a folded term in a text as the base holds
// it, scrambled and in code page 1251, without making a plain copy of the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace solvir::search {

// Code page 1251 byte -> its folded form: lower case, and ё read as е. Every
// other byte stays itself.
const std::array<unsigned char, 256>& FoldTable();

inline unsigned char Fold(unsigned char byte) {
  return FoldTable()[byte];
}

// Folds every byte of a code page 1251 text.
std::string FoldText(std::string_view text);

// What a text was XORed with, laid out so that the byte at text position t
// meets Data()[t % Period()] and a 16-byte load from any index below Period()
// stays inside. Period() is a whole number of key lengths.
class KeyStream {
 public:
  // The stream of a scrambling key (FixedWord + the header's key text).
  explicit KeyStream(std::string_view key);
  // All zeros: for texts held plain, such as section names.
  static const KeyStream& Plain();

  const unsigned char* Data() const { return bytes_.data(); }
  size_t Period() const { return period_; }
  unsigned char At(size_t position) const { return bytes_[position % period_]; }

  // Plain bytes [from, to) of a scrambled text into `out`.
  void Unscramble(std::string_view text, size_t from, size_t to, std::string& out) const;

 private:
  KeyStream() = default;
  std::vector<unsigned char> bytes_;
  size_t period_ = 0;
};

// One folded term, ready to be looked for in scrambled texts.
class Pattern {
 public:
  static constexpr size_t npos = std::string_view::npos;

  // `folded` holds folded bytes and is not empty.
  explicit Pattern(std::string folded);

  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

  // The first place at or after `from` where the term starts in `text`
  // (scrambled with `keys`), or npos.
  size_t Find(std::string_view text, const KeyStream& keys, size_t from = 0) const;
  bool In(std::string_view text, const KeyStream& keys) const { return Find(text, keys) != npos; }

 private:
  // A byte matches when (byte | orN) == valueN for N = 0 or 1: every folded
  // byte of code page 1251 has at most four spellings, and they pair up by one
  // differing bit, so two such tests cover each of them.
  struct ByteClass {
    unsigned char or0, value0, or1, value1;
  };
  static ByteClass ClassOf(unsigned char folded);

  std::string bytes_;
  ByteClass first_;
  ByteClass second_;  // matches every byte for a one-byte term
};

}  // namespace solvir::search

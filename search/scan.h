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
// meets Data()[t % Period()] and a vector load from any index below Period()
// stays inside. Period() is a whole number of key lengths.
class KeyStream {
 public:
  // The stream of a scrambling key (FixedWord + the header's key text).
  explicit KeyStream(std::string_view key);
  // All zeros: for texts held plain, such as section names.
  static const KeyStream& Plain();

  const unsigned char* Data() const { return bytes_.data(); }
  size_t Period() const { return period_; }

  // Plain bytes [from, to) of a scrambled text into `out`.
  void Unscramble(std::string_view text, size_t from, size_t to, std::string& out) const;

 private:
  KeyStream() = default;
  std::vector<unsigned char> bytes_;
  size_t period_ = 0;
};

namespace detail {

// A term as the scanning loops take it; see Pattern.
struct Term {
  const unsigned char* bytes;
  size_t size;
  size_t reach;
  const unsigned char (*lanes)[32];
  bool twoFirst;   // the first byte has spellings that need both tests
  bool twoSecond;  // the same for the byte at reach
};

// The scanning loop built for AVX2, chosen at run time where the CPU has it.
size_t FindAvx2(const Term& term, std::string_view text, const KeyStream& keys, size_t from);

}  // namespace detail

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

  // The scan tests two bytes of the term at once: its first, and the one
  // `reach` further on (its last, up to MaxReach), which in real words is far
  // less often a near-miss than the second.
  static constexpr size_t MaxReach = 31;

 private:
  // A byte matches when (byte | orN) == valueN for N = 0 or 1: every folded
  // byte of code page 1251 has at most four spellings, and they pair up by one
  // differing bit, so two such tests cover each of them.
  struct ByteClass {
    unsigned char or0, value0, or1, value1;
  };
  static ByteClass ClassOf(unsigned char folded);

  std::string bytes_;
  size_t reach_ = 0;
  // The ByteClass of the first byte and of the byte at reach_ (one that
  // matches every byte for a one-byte term), each value repeated for a vector
  // load: or0, value0, or1, value1 of the first, then of the second.
  alignas(32) unsigned char lanes_[8][32];
  bool twoFirst_ = false;
  bool twoSecond_ = false;
};

// Makes every scan take the portable 16-byte loop even where the CPU offers a
// wider one, so that tests cover both.
void UsePortableScanForTesting(bool portable);

}  // namespace solvir::search

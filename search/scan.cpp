/*
 * Finds folded terms in scrambled code page 1251 text: one fold table serves both FoldText and
 * ClassOf, so the scan's byte tests always agree with folding. KeyStream pads its XOR bytes past
 * the period so the scan loops can load vectors without wrapping. Pattern turns a term into
 * OR-and-compare tests for its first byte and its byte at reach. Find packs these into a
 * detail::Term and hands it to the AVX2 loop or the portable 16-byte loop.
 */
#include "search/scan.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "search/scan_loop.h"
#include "store/base.h"

namespace solvir::search {
namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) table[b] = static_cast<unsigned char>(b + 0x20);
  for (int b = 0xC0; b <= 0xDF; ++b) table[b] = static_cast<unsigned char>(b + 0x20);  // А..Я
  // The letters of Serbian, Macedonian, Ukrainian and Belarusian sit apart
  // from А..Я, each capital with its small letter somewhere else.
  constexpr std::pair<int, int> pairs[] = {
      {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
      {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
      {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
  };
  // Only capitals are remapped; each small letter keeps the identity entry set above, so both
  // spellings fold to the small one.
  for (const auto& [capital, small] : pairs) table[capital] = static_cast<unsigned char>(small);
  // People type е for ё; a search that told them apart would miss half the base.
  table[0xA8] = 0xE5;
  table[0xB8] = 0xE5;
  return table;
}

constexpr std::array<unsigned char, 256> Folding = MakeFoldTable();

// Find reads this on every call, so a change affects only scans started after it.
std::atomic<bool> portableForTesting{false};

// Key streams are padded by this much beyond their period: enough for a load
// of the widest vector from any index below the period plus Pattern::MaxReach.
constexpr size_t Padding = 64;

}  // namespace

const std::array<unsigned char, 256>& FoldTable() {
  return Folding;
}

std::string FoldText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Folding[static_cast<unsigned char>(c)]);
  return out;
}

KeyStream::KeyStream(std::string_view key) {
  if (key.empty()) throw std::invalid_argument("empty scrambling key");
  period_ = KeyStreamPeriod(key.size());
  // FillKeyStream fills the padding too, continuing the stream, so a load starting below the
  // period reads the right key bytes beyond it.
  bytes_.resize(period_ + Padding);
  FillKeyStream(key, bytes_.data(), bytes_.size());
}

const KeyStream& KeyStream::Plain() {
  static const KeyStream plain = [] {
    KeyStream s;
    // A period is still needed because Unscramble and the scan loops wrap with it; zeros make each
    // XOR leave the byte as it is.
    s.period_ = 4096;
    s.bytes_.assign(s.period_ + Padding, 0);
    return s;
  }();
  return plain;
}

void KeyStream::Unscramble(std::string_view text, size_t from, size_t to, std::string& out) const {
  out.resize(to - from);
  // Starting at from % period and wrapping to 0 keeps text position t paired with Data()[t %
  // period].
  size_t k = from % period_;
  for (size_t i = from; i < to; ++i) {
    out[i - from] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ bytes_[k]);
    if (++k == period_) k = 0;
  }
}

Pattern::ByteClass Pattern::ClassOf(unsigned char folded) {
  unsigned char spellings[4];
  size_t count = 0;
  // Example: 'a' has spellings 0x41 and 0x61, which differ in bit 0x20, so or0 = 0x20 and value0 =
  // 0x61; both give 0x61 when ORed with 0x20.
  for (int b = 0; b < 256; ++b) {
    if (Folding[b] != folded) continue;
    if (count == 4) throw std::logic_error("a folded byte with more than four spellings");
    spellings[count++] = static_cast<unsigned char>(b);
  }
  // Pair spellings that differ in one bit: (x | bit) == (a | b) holds for
  // exactly those two bytes.
  ByteClass c{0, folded, 0, folded};
  unsigned char* slot[2][2] = {{&c.or0, &c.value0}, {&c.or1, &c.value1}};
  bool used[4] = {};
  size_t classes = 0;
  for (size_t i = 0; i < count; ++i) {
    if (used[i]) continue;
    used[i] = true;
    unsigned char bit = 0;
    for (size_t j = i + 1; j < count && bit == 0; ++j) {
      const unsigned diff = spellings[i] ^ spellings[j];
      // Distinct bytes give a nonzero diff, and this test passes only for a single bit. A spelling
      // left unpaired keeps bit 0, so its test is plain equality.
      if (!used[j] && (diff & (diff - 1)) == 0) {
        used[j] = true;
        bit = static_cast<unsigned char>(diff);
      }
    }
    if (classes == 2) throw std::logic_error("a folded byte whose spellings do not pair up");
    *slot[classes][0] = bit;
    *slot[classes][1] = static_cast<unsigned char>(spellings[i] | bit);
    ++classes;
  }
  // A copied second test gives the same answer as the first, which makes twoFirst_ or twoSecond_
  // false.
  if (classes == 1) {
    c.or1 = c.or0;
    c.value1 = c.value0;
  }
  return c;
}

Pattern::Pattern(std::string folded) : bytes_(std::move(folded)) {
  if (bytes_.empty()) throw std::invalid_argument("empty search term");
  // A 5-byte term has reach 4, a 40-byte term 31, and a 1-byte term 0. For reach 0 the 0xFF class
  // makes (b | 0xFF) == 0xFF hold for every byte.
  reach_ = std::min(bytes_.size() - 1, MaxReach);
  const ByteClass first = ClassOf(static_cast<unsigned char>(bytes_[0]));
  const ByteClass second = reach_ > 0 ? ClassOf(static_cast<unsigned char>(bytes_[reach_]))
                                      : ByteClass{0xFF, 0xFF, 0xFF, 0xFF};
  const unsigned char values[8] = {first.or0,  first.value0,  first.or1,  first.value1,
                                   second.or0, second.value0, second.or1, second.value1};
  // The 16-byte loop loads only the first 16 of the 32 lanes.
  for (size_t j = 0; j < 8; ++j) std::memset(lanes_[j], values[j], sizeof lanes_[j]);
  twoFirst_ = first.or0 != first.or1 || first.value0 != first.value1;
  twoSecond_ = second.or0 != second.or1 || second.value0 != second.value1;
}

void UsePortableScanForTesting(bool portable) {
  portableForTesting = portable;
}

size_t Pattern::Find(std::string_view text, const KeyStream& keys, size_t from) const {
  // Testing the size first keeps text.size() - bytes_.size() from wrapping below zero.
  if (bytes_.size() > text.size() || from > text.size() - bytes_.size()) return npos;
  const detail::Term term{reinterpret_cast<const unsigned char*>(bytes_.data()),
                          bytes_.size(),
                          reach_,
                          lanes_,
                          twoFirst_,
                          twoSecond_};
#if SOLVIR_SEARCH_AVX2
  // Static, so the CPU is queried only on the first call.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !portableForTesting) return detail::FindAvx2(term, text, keys, from);
#endif
  return FindWith<16>(term, text, keys, from);
}

}  // namespace solvir::search

#include "scan.h"

#include <cstring>
#include <stdexcept>
#include <utility>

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
  for (const auto& [capital, small] : pairs) table[capital] = static_cast<unsigned char>(small);
  // People type е for ё; a search that told them apart would miss half the base.
  table[0xA8] = 0xE5;
  table[0xB8] = 0xE5;
  return table;
}

constexpr std::array<unsigned char, 256> Folding = MakeFoldTable();

// GCC's and Clang's portable vectors: SSE2 on x86-64, NEON on arm64.
constexpr size_t Lanes = 16;
using Vec = unsigned char __attribute__((vector_size(Lanes)));

// Key streams are padded by this much beyond their period.
constexpr size_t Padding = 2 * Lanes;

Vec Load(const unsigned char* p) {
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Vec Splat(unsigned char b) {
  Vec v{};
  v += b;
  return v;
}

bool Any(Vec v) {
  uint64_t half[2];
  std::memcpy(half, &v, sizeof half);
  return (half[0] | half[1]) != 0;
}

struct ClassVec {
  Vec or0, value0, or1, value1;
  Vec Match(Vec x) const {
    return reinterpret_cast<Vec>((x | or0) == value0) | reinterpret_cast<Vec>((x | or1) == value1);
  }
};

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
  const size_t length = key.size();
  // A few KB: long runs between wrap-arounds, and small enough to stay in L1.
  period_ = length * ((4096 + length - 1) / length);
  bytes_.resize(period_ + Padding);
  for (size_t k = 0; k < bytes_.size(); ++k)
    bytes_[k] = static_cast<unsigned char>(key[(k + 1) % length]);
}

const KeyStream& KeyStream::Plain() {
  static const KeyStream plain = [] {
    KeyStream s;
    s.period_ = 4096;
    s.bytes_.assign(s.period_ + Padding, 0);
    return s;
  }();
  return plain;
}

void KeyStream::Unscramble(std::string_view text, size_t from, size_t to, std::string& out) const {
  out.resize(to - from);
  size_t k = from % period_;
  for (size_t i = from; i < to; ++i) {
    out[i - from] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ bytes_[k]);
    if (++k == period_) k = 0;
  }
}

Pattern::ByteClass Pattern::ClassOf(unsigned char folded) {
  unsigned char spellings[4];
  size_t count = 0;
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
  if (classes == 1) {
    c.or1 = c.or0;
    c.value1 = c.value0;
  }
  return c;
}

Pattern::Pattern(std::string folded) : bytes_(std::move(folded)) {
  if (bytes_.empty()) throw std::invalid_argument("empty search term");
  first_ = ClassOf(static_cast<unsigned char>(bytes_[0]));
  second_ = bytes_.size() > 1 ? ClassOf(static_cast<unsigned char>(bytes_[1]))
                              : ByteClass{0xFF, 0xFF, 0xFF, 0xFF};
}

size_t Pattern::Find(std::string_view text, const KeyStream& keys, size_t from) const {
  const size_t n = text.size();
  const size_t m = bytes_.size();
  if (m > n || from > n - m) return npos;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const auto* term = reinterpret_cast<const unsigned char*>(bytes_.data());
  const unsigned char* key = keys.Data();
  const size_t period = keys.Period();

  const ClassVec first{Splat(first_.or0), Splat(first_.value0), Splat(first_.or1),
                       Splat(first_.value1)};
  const ClassVec second{Splat(second_.or0), Splat(second_.value0), Splat(second_.or1),
                        Splat(second_.value1)};

  // Confirms a candidate byte by byte; rare, since two bytes already matched.
  auto matchesAt = [&](size_t pos, size_t k) {
    if (pos + m > n) return false;
    if (k >= period) k -= period;
    for (size_t j = 0; j < m; ++j) {
      if (Folding[s[pos + j] ^ key[k]] != term[j]) return false;
      if (++k == period) k = 0;
    }
    return true;
  };

  size_t i = from;
  size_t k = from % period;
  // Each step looks at the 16 starts i..i+15: their first bytes and the bytes
  // after them, unscrambled and tested against the term's first two bytes.
  while (n - i > Lanes) {
    const Vec a = Load(s + i) ^ Load(key + k);
    const Vec b = Load(s + i + 1) ^ Load(key + k + 1);
    const Vec hit = first.Match(a) & second.Match(b);
    if (Any(hit)) {
      for (size_t lane = 0; lane < Lanes; ++lane)
        if (hit[lane] && matchesAt(i + lane, k + lane)) return i + lane;
    }
    i += Lanes;
    k += Lanes;
    if (k >= period) k -= period;
  }
  // The last starts, from a copy: loads must not read past the text.
  if (i < n) {
    unsigned char tail[2 * Lanes] = {};
    std::memcpy(tail, s + i, n - i);
    const Vec a = Load(tail) ^ Load(key + k);
    const Vec b = Load(tail + 1) ^ Load(key + k + 1);
    const Vec hit = first.Match(a) & second.Match(b);
    if (Any(hit)) {
      for (size_t lane = 0; lane < Lanes && i + lane < n; ++lane)
        if (hit[lane] && matchesAt(i + lane, k + lane)) return i + lane;
    }
  }
  return npos;
}

}  // namespace solvir::search

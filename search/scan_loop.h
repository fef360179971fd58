// The scanning loop, compiled once for every instruction set it runs on: here
// for plain SSE2 (or NEON), in scan_avx2.cpp for AVX2. Everything in this file
// has internal linkage, so that no function compiled for AVX2 can stand in for
// its SSE2 twin at link time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "search/scan.h"

namespace solvir::search {
namespace {

// GCC's and Clang's portable vectors: SSE2 or AVX2 on x86-64, NEON on arm64.
template <size_t W>
struct VecOf;
template <>
struct VecOf<16> {
  using Type = unsigned char __attribute__((vector_size(16)));
};
template <>
struct VecOf<32> {
  using Type = unsigned char __attribute__((vector_size(32)));
};

template <size_t W>
struct Simd {
  using Vec = typename VecOf<W>::Type;

  [[gnu::always_inline]] static Vec Load(const unsigned char* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // Bit l set when lane l of `v` is not zero.
  [[gnu::always_inline]] static uint32_t Mask(Vec v) {
#if defined(__AVX2__)
    if constexpr (W == 32)
      return static_cast<uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(v)));
#endif
#if defined(__SSE2__)
    if constexpr (W == 16)
      return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#endif
#if !defined(__SSE2__)
    uint32_t mask = 0;
    for (size_t lane = 0; lane < W; ++lane) mask |= static_cast<uint32_t>(v[lane] != 0) << lane;
    return mask;
#endif
  }

  // The term's two tested bytes as ByteClass tests, each value in every lane
  // (Term::lanes). TwoA and TwoB say whether the first and the second byte
  // need both of their tests; most letters need one.
  template <bool TwoA, bool TwoB>
  struct Pair {
    Vec or0, value0, or1, value1, or2, value2, or3, value3;

    [[gnu::always_inline]] explicit Pair(const unsigned char (*lanes)[32])
        : or0(Load(lanes[0])),
          value0(Load(lanes[1])),
          or1(Load(lanes[2])),
          value1(Load(lanes[3])),
          or2(Load(lanes[4])),
          value2(Load(lanes[5])),
          or3(Load(lanes[6])),
          value3(Load(lanes[7])) {}

    // Bit l set for each of the W starts at `at` whose first byte, and the
    // byte at `far` as many bytes on, unscrambled with their key bytes, may be
    // the term's bytes there.
    [[gnu::always_inline]] uint32_t Candidates(const unsigned char* at, const unsigned char* k,
                                               const unsigned char* far,
                                               const unsigned char* farKey) const {
      const Vec a = Load(at) ^ Load(k);
      const Vec b = Load(far) ^ Load(farKey);
      Vec first = reinterpret_cast<Vec>((a | or0) == value0);
      if constexpr (TwoA) first |= reinterpret_cast<Vec>((a | or1) == value1);
      Vec second = reinterpret_cast<Vec>((b | or2) == value2);
      if constexpr (TwoB) second |= reinterpret_cast<Vec>((b | or3) == value3);
      return Mask(first & second);
    }
  };
};

// Copies fewer than 64 bytes with fixed-size moves, which the compiler inlines:
// a library call per text cost more than the scan of a short name.
[[gnu::always_inline]] inline void CopyShort(unsigned char* to, const unsigned char* from,
                                             size_t n) {
  auto pair = [&](auto size) {
    std::memcpy(to, from, size);
    std::memcpy(to + n - size, from + n - size, size);
  };
  if (n >= 32)
    pair(std::integral_constant<size_t, 32>());
  else if (n >= 16)
    pair(std::integral_constant<size_t, 16>());
  else if (n >= 8)
    pair(std::integral_constant<size_t, 8>());
  else if (n >= 4)
    pair(std::integral_constant<size_t, 4>());
  else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The first place at or after `from` where the term starts in `text`, or
// npos; the caller has checked that the term fits behind `from`.
template <size_t W, bool TwoA, bool TwoB>
[[gnu::always_inline]] inline size_t FindLoop(const detail::Term& t, std::string_view text,
                                              const KeyStream& keys, size_t from) {
  using S = Simd<W>;
  constexpr size_t npos = Pattern::npos;
  const size_t n = text.size();
  const size_t m = t.size;
  const size_t reach = t.reach;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* term = t.bytes;
  const unsigned char* fold = FoldTable().data();
  const unsigned char* key = keys.Data();
  const size_t period = keys.Period();

  const typename S::template Pair<TwoA, TwoB> classes(t.lanes);
  // Confirms a candidate byte by byte; rare, since two bytes already matched.
  auto matchesAt = [&](size_t pos, size_t k) {
    if (pos + m > n) return false;
    if (k >= period) k -= period;
    for (size_t j = 0; j < m; ++j) {
      if (fold[s[pos + j] ^ key[k]] != term[j]) return false;
      if (++k == period) k = 0;
    }
    return true;
  };

  size_t i = from;
  // Loads from key + k + reach need no wrap of their own: the stream's
  // padding covers them.
  size_t k = from < period ? from : from % period;
  // Each step looks at the W starts i..i+W-1: their first bytes and the bytes
  // `reach` further on, unscrambled and tested against the term's bytes there.
  if (n >= reach + W) {
    const size_t last = n - reach - W;
    for (; i <= last; i += W) {
      for (uint32_t hit = classes.Candidates(s + i, key + k, s + i + reach, key + k + reach); hit;
           hit &= hit - 1) {
        const size_t lane = static_cast<size_t>(std::countr_zero(hit));
        if (matchesAt(i + lane, k + lane)) return i + lane;
      }
      k += W;
      if (k >= period) k -= period;
    }
  }
  // The last starts, from a copy: loads must not read past the text.
  if (i < n) {
    unsigned char tail[128] = {};
    static_assert(3 * W + Pattern::MaxReach <= sizeof tail);
    CopyShort(tail, s + i, n - i);
    for (size_t at = 0; i + at < n; at += W) {
      for (uint32_t hit =
               classes.Candidates(tail + at, key + k, tail + at + reach, key + k + reach);
           hit; hit &= hit - 1) {
        const size_t lane = static_cast<size_t>(std::countr_zero(hit));
        if (matchesAt(i + at + lane, k + lane)) return i + at + lane;
      }
      k += W;
      if (k >= period) k -= period;
    }
  }
  return npos;
}

template <size_t W>
[[gnu::always_inline]] inline size_t FindWith(const detail::Term& t, std::string_view text,
                                              const KeyStream& keys, size_t from) {
  if (t.twoFirst)
    return t.twoSecond ? FindLoop<W, true, true>(t, text, keys, from)
                       : FindLoop<W, true, false>(t, text, keys, from);
  return t.twoSecond ? FindLoop<W, false, true>(t, text, keys, from)
                     : FindLoop<W, false, false>(t, text, keys, from);
}

}  // namespace
}  // namespace solvir::search

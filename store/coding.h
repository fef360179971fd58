// Fixed-width little-endian fields: the one place that knows how a number
// sits in the base file. Every reader and writer goes through these.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace solvir {

inline void EncodeFixed32(char* dst, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  dst[0] = static_cast<char>(v & 0xff);
  dst[1] = static_cast<char>((v >> 8) & 0xff);
  dst[2] = static_cast<char>((v >> 16) & 0xff);
  dst[3] = static_cast<char>((v >> 24) & 0xff);
}

inline void EncodeFixed16(char* dst, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  dst[0] = static_cast<char>(v & 0xff);
  dst[1] = static_cast<char>(v >> 8);
}

inline int16_t DecodeFixed16(const char* src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline int32_t DecodeFixed32(const char* src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  const uint32_t v =
      uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  return static_cast<int32_t>(v);
}

inline void PutFixed32(std::string* dst, int32_t value) {
  char buf[4];
  EncodeFixed32(buf, value);
  dst->append(buf, 4);
}

// A base text on disk: its byte length as a fixed32, then its bytes.
inline void PutLengthPrefixed(std::string* dst, const std::string& text) {
  PutFixed32(dst, static_cast<int32_t>(text.size()));
  dst->append(text);
}

}  // namespace solvir

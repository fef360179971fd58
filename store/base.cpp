#include "store/base.h"

#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace solvir {

namespace {

constexpr size_t HugePage = size_t{2} << 20;

void FreeBytes(char* p) noexcept {
  std::free(p);
}

// Big blocks are asked for in huge pages: a 100 MB base otherwise costs
// 25,000 page faults on its way in, more than the read itself.
char* AllocateBytes(size_t size) {
  if (size >= 4 * HugePage) {
    const size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
    if (void* p = std::aligned_alloc(HugePage, rounded)) {
      // Only pages the bytes fill: a huge page at the end would hold up to
      // 2 MB of nothing.
      ::madvise(p, size / HugePage * HugePage, MADV_HUGEPAGE);
      return static_cast<char*>(p);
    }
  } else if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return static_cast<char*>(p);
  }
  throw std::bad_alloc();
}

}  // namespace

// Not value-initialised: every byte is read over at once, and zeroing 100 MB
// first would cost a pass over memory the read is about to fill anyway.
FileBytes::FileBytes(size_t size) : data_(AllocateBytes(size), FreeBytes), size_(size) {}

StoredText StoredText::View(const char* data, size_t size) {
  if (size > std::numeric_limits<uint32_t>::max())
    throw std::length_error("a text is too long for the base format");
  StoredText text;
  if (size > 0) {
    text.data_ = data;
    text.size_ = static_cast<uint32_t>(size);
  }
  return text;
}

void StoredText::Assign(std::string_view text) {
  if (text.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("a text is too long for the base format");
  char* bytes = nullptr;
  if (!text.empty()) {
    bytes = new char[text.size()];
    std::memcpy(bytes, text.data(), text.size());
  }
  Release();
  if (bytes == nullptr) {
    Forget();
    return;
  }
  data_ = bytes;
  size_ = static_cast<uint32_t>(text.size());
  owned_ = true;
}

std::ostream& operator<<(std::ostream& out, const StoredText& text) {
  out << '"';
  for (const char c : std::string_view(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      out << c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out << escaped;
    }
  }
  return out << '"';
}

void BaseStore::AllocateTable() {
  // Made empty rather than copied from an empty record: a copy of a text is
  // a call (it may have bytes to copy), and a base's table has 100,000 slots.
  table.clear();
  table.resize(static_cast<size_t>(header.recordCount) + SpareSlots);
}

void NewBaseHeader(BaseHeader& hat, double today) {
  std::memset(&hat, 0, sizeof hat);
  std::memcpy(hat.magic, "kbf", 4);
  hat.version = 1;
  hat.savedDate = today;
  std::memcpy(hat.keyText, DefaultKeyText.data(), DefaultKeyText.size());
  std::memcpy(hat.baseTitle, DefaultBaseTitle.data(), DefaultBaseTitle.size());
  hat.sectionCount = 0;
  hat.recordCount = 0;
  hat.listLength = 0;
}

namespace {

// A field that lost its zero byte ends at the field's end: the key never reads
// into the next field, whatever the file holds.
std::string_view FieldText(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  return {field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size};
}

// The key stream repeated to a whole number of key lengths, so one plain loop
// over a block XORs without a modulo and the compiler can vectorise it.
struct KeyStream {
  std::string key;
  std::string block;
};

const std::string& StreamFor(std::string_view keyText) {
  thread_local KeyStream cache;
  if (cache.block.empty() || cache.key.size() != FixedWord.size() + keyText.size() ||
      std::string_view(cache.key).substr(FixedWord.size()) != keyText) {
    cache.key.assign(FixedWord);
    cache.key.append(keyText);
    cache.block.resize(KeyStreamPeriod(cache.key.size()));
    FillKeyStream(cache.key, reinterpret_cast<unsigned char*>(cache.block.data()),
                  cache.block.size());
  }
  return cache.block;
}

}  // namespace

std::string ScramblingKey(const BaseHeader& hat) {
  std::string key(FixedWord);
  key += KeyTextOf(hat);
  return key;
}

void FillKeyStream(std::string_view key, unsigned char* out, size_t size) {
  const size_t length = key.size();
  for (size_t k = 0; k < size; ++k) out[k] = static_cast<unsigned char>(key[(k + 1) % length]);
}

size_t KeyStreamPeriod(size_t keyLength) {
  return keyLength * ((4096 + keyLength - 1) / keyLength);
}

std::string_view KeyTextOf(const BaseHeader& hat) {
  return FieldText(hat.keyText, sizeof hat.keyText);
}

std::string_view BaseTitleOf(const BaseHeader& hat) {
  return FieldText(hat.baseTitle, sizeof hat.baseTitle);
}

BaseText CryptText(std::string_view text, const BaseHeader& hat) {
  BaseText out(text.size(), '\0');
  if (text.empty()) return out;
  const std::string& stream = StreamFor(KeyTextOf(hat));
  const size_t block = stream.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const auto* key = reinterpret_cast<const unsigned char*>(stream.data());
  for (size_t start = 0; start < text.size(); start += block) {
    const size_t n = std::min(block, text.size() - start);
    for (size_t k = 0; k < n; ++k) dst[start + k] = in[start + k] ^ key[k];
  }
  return out;
}

namespace {
double todayOverride = -1;
}

double Today() {
  if (todayOverride >= 0) return todayOverride;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  using namespace std::chrono;
  const sys_days day =
      year{local.tm_year + 1900} / month(unsigned(local.tm_mon + 1)) / unsigned(local.tm_mday);
  const sys_days epoch = year{1899} / December / 30;
  return static_cast<double>((day - epoch).count());
}

void SetTodayForTesting(double value) {
  todayOverride = value;
}

}  // namespace solvir

// The in-memory base: the 80-byte header, the subsection record, the record
// table with the run-time state that steers the file routines, and the text
// scrambling. Plain C++: nothing here knows about widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace solvir {

// A base text: 8-bit bytes in code page 1251 with an explicit length. Scrambled
// texts often hold zero bytes, so these are never treated as C strings.
using BaseText = std::string;

inline constexpr const char* BaseFileName = "Quilmar_Base.kbf";

// The first half of every scrambling key, built into the program.
inline constexpr std::string_view FixedWord = "Quilmar";
// Key text of a new base: "Сольв1" in code page 1251.
inline constexpr std::string_view DefaultKeyText =
    "\xD1\xEE\xEB\xFC\xE2"
    "1";
// Title of a new base: "база зорсан" in code page 1251.
inline constexpr std::string_view DefaultBaseTitle = "\xE1\xE0\xE7\xE0 \xE7\xEE\xF0\xF1\xE0\xED";

// Spare slots added to the record count read at start-up.
inline constexpr int32_t SpareSlots = 100;

// The base header. Its memory image is the first 80 bytes of the file.
struct BaseHeader {
  char magic[4];         // "kbf" and a zero byte
  int16_t version;       // 1
  char unused[2];        // never given a meaning
  double savedDate;      // whole days since 30 December 1899, local time
  char keyText[20];      // zero-terminated; second half of the scrambling key
  char baseTitle[32];    // zero-terminated
  int32_t sectionCount;  // sections ever added; never lowered
  int32_t recordCount;   // records in the base
  int32_t listLength;    // byte length of the section-list text
};

static_assert(sizeof(BaseHeader) == 80);
static_assert(offsetof(BaseHeader, magic) == 0);
static_assert(offsetof(BaseHeader, version) == 4);
static_assert(offsetof(BaseHeader, unused) == 6);
static_assert(offsetof(BaseHeader, savedDate) == 8);
static_assert(offsetof(BaseHeader, keyText) == 16);
static_assert(offsetof(BaseHeader, baseTitle) == 36);
static_assert(offsetof(BaseHeader, sectionCount) == 68);
static_assert(offsetof(BaseHeader, recordCount) == 72);
static_assert(offsetof(BaseHeader, listLength) == 76);

inline constexpr size_t HeaderSize = sizeof(BaseHeader);
// A new base's texts fit their fields with the zero byte that ends them.
static_assert(DefaultKeyText.size() < sizeof(BaseHeader::keyText));
static_assert(DefaultBaseTitle.size() < sizeof(BaseHeader::baseTitle));

// The bytes of a base file as read, in one block: a loaded base's texts point
// into them instead of each taking a heap block of its own, which for a base
// of many small records cost more than the file itself.
class FileBytes {
 public:
  explicit FileBytes(size_t size);
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[], void (*)(char*) noexcept> data_;
  size_t size_;
};

// A record's text: either a view of bytes someone else keeps (a loaded
// base's FileBytes) or bytes of its own, which it gets when assigned. Moving
// keeps a view a view, so the table can shuffle records freely; a copy always
// owns its bytes, so a record copied out of a table outlives the table's
// buffer. 16 bytes, a third of what a std::string takes.
class StoredText {
 public:
  StoredText() = default;
  StoredText(std::string_view text) { Assign(text); }
  StoredText(const std::string& text) { Assign(text); }
  StoredText(const char* text) { Assign(text); }
  StoredText(const StoredText& other) { Assign(other); }
  StoredText(StoredText&& other) noexcept
      : data_(other.data_), size_(other.size_), owned_(other.owned_) {
    other.Forget();
  }
  StoredText& operator=(const StoredText& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  StoredText& operator=(StoredText&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      owned_ = other.owned_;
      other.Forget();
    }
    return *this;
  }
  StoredText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  StoredText& operator=(const std::string& text) { return *this = std::string_view(text); }
  StoredText& operator=(const char* text) { return *this = std::string_view(text); }
  ~StoredText() { Release(); }

  // `text` must outlive this object and every move of it.
  static StoredText View(const char* data, size_t size);

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data_[i]; }
  // Whether the bytes are this text's own rather than a view.
  bool owned() const { return owned_; }
  operator std::string_view() const { return {data_, size_}; }
  // A copy, for callers that keep texts by value (a sort key cache, say);
  // asked for by name, as each one costs an allocation.
  explicit operator std::string() const { return std::string(data_, size_); }

  friend bool operator==(const StoredText& a, const StoredText& b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend bool operator==(const StoredText& a, std::string_view b) {
    return std::string_view(a) == b;
  }
  friend bool operator==(const StoredText& a, const std::string& b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend bool operator==(const StoredText& a, const char* b) {
    return std::string_view(a) == std::string_view(b);
  }

 private:
  void Assign(std::string_view text);
  void Release() noexcept {
    if (owned_) delete[] data_;
  }
  void Forget() noexcept {
    data_ = "";
    size_ = 0;
    owned_ = false;
  }

  const char* data_ = "";
  uint32_t size_ = 0;
  bool owned_ = false;
};

// For test failures: the bytes, escaped where they are not printable ASCII.
std::ostream& operator<<(std::ostream& out, const StoredText& text);

// One subsection. Its texts are held scrambled at all times.
struct SubsectionRecord {
  int32_t section = 0;   // 1-based place of its section in the master list
  int32_t position = 0;  // 1-based place among its section's subsections
  StoredText name;
  StoredText description;
  StoredText example;
};

// The record table: slot 0 is never used, records live in slots 1..recordCount.
// A loaded table's texts are views of `bytes`, the file it was read from;
// records that were edited since own their texts.
class RecordTable {
 public:
  using Records = std::vector<SubsectionRecord>;
  using value_type = SubsectionRecord;
  using iterator = Records::iterator;
  using const_iterator = Records::const_iterator;

  RecordTable() = default;
  explicit RecordTable(size_t count) : records_(count) {}

  SubsectionRecord& operator[](size_t slot) { return records_[slot]; }
  const SubsectionRecord& operator[](size_t slot) const { return records_[slot]; }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  iterator begin() { return records_.begin(); }
  iterator end() { return records_.end(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }
  SubsectionRecord& back() { return records_.back(); }
  const SubsectionRecord* data() const { return records_.data(); }
  void resize(size_t count) { records_.resize(count); }
  void assign(size_t count, const SubsectionRecord& record) { records_.assign(count, record); }
  void clear() { records_.clear(); }

  std::shared_ptr<const FileBytes> bytes;

 private:
  Records records_;
};

// The header and the record table of one open base. The table is sized once,
// when the base is opened: recordCount + SpareSlots slots.
struct BaseStore {
  BaseHeader header{};
  RecordTable table;

  void AllocateTable();
};

// Fills a header with the values of a new base, dated `today`.
void NewBaseHeader(BaseHeader& hat, double today);

// The key text of a header: its bytes up to the first zero, never past the field.
std::string_view KeyTextOf(const BaseHeader& hat);
// The same for the base title.
std::string_view BaseTitleOf(const BaseHeader& hat);

// The scrambling key of a base: FixedWord followed by the header's key text.
std::string ScramblingKey(const BaseHeader& hat);
// The key stream of `key`, built in the one way the scramblers and the search
// share: byte k is what text byte k is XORed with, key byte (k + 1) mod L.
// `size` bytes of it into `out`.
void FillKeyStream(std::string_view key, unsigned char* out, size_t size);
// A block of the stream that repeats: the smallest whole number of key
// lengths of at least 4 KB, long runs between wrap-arounds and small enough
// to stay in the first-level cache.
size_t KeyStreamPeriod(size_t keyLength);

// Symmetric repeating-key XOR of one text. The key is FixedWord followed by the
// header's key text; byte k of the text is combined with key byte (k + 1) mod L.
BaseText CryptText(std::string_view text, const BaseHeader& hat);

// Today's date as a date value (whole days since 30 December 1899, local time).
double Today();
// Makes Today() return `value` until called again with a negative value; for tests.
void SetTodayForTesting(double value);

}  // namespace solvir

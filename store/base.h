// The in-memory base: the 80-byte header, the subsection record, the record
// table with the run-time state that steers the file routines, and the text
// scrambling. Plain C++: nothing here knows about widgets.
#pragma once

#include <cstddef>
#include <cstdint>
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

// One subsection. Its texts are held scrambled at all times.
struct SubsectionRecord {
  int32_t section = 0;   // 1-based place of its section in the master list
  int32_t position = 0;  // 1-based place among its section's subsections
  BaseText name;
  BaseText description;
  BaseText example;
};

// The record table: slot 0 is never used, records live in slots 1..recordCount.
using RecordTable = std::vector<SubsectionRecord>;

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

// Symmetric repeating-key XOR of one text. The key is FixedWord followed by the
// header's key text; byte k of the text is combined with key byte (k + 1) mod L.
BaseText CryptText(std::string_view text, const BaseHeader& hat);

// Today's date as a date value (whole days since 30 December 1899, local time).
double Today();
// Makes Today() return `value` until called again with a negative value; for tests.
void SetTodayForTesting(double value);

}  // namespace solvir

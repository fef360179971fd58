/*
 * Turns a base's content into a 64-bit FNV-1a fingerprint and writes and reads the driver's
 * journal lines. ContentHash feeds the encoded header (date and lagging list length zeroed), the
 * list text and each record's section and texts into one Fnv in a fixed order, so memory and a
 * parsed file give equal values for equal content. FormatEntry and ParseJournal use the same three
 * line shapes, with the hash as 16 hex digits.
 */
#include "tests/crash/crash_state.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "store/coding.h"

namespace solvir::crash {
namespace {

// Each byte is XORed into the state, which is then multiplied by the FNV prime; the state starts
// at the offset basis.
class Fnv {
 public:
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  // Integers go in as the four bytes EncodeFixed32 writes, not as the int's in-memory form.
  void Add(int32_t v) {
    char buf[4];
    EncodeFixed32(buf, v);
    Add(buf, 4);
  }
  // Length first, so that texts cannot trade bytes across their borders.
  void Add(std::string_view text) {
    Add(static_cast<int32_t>(text.size()));
    Add(text.data(), text.size());
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

uint64_t ContentHash(const BaseHeader& hat, std::string_view listText,
                     const SubsectionRecord* records, size_t count) {
  // The header is hashed in its encoded form, so every field a reader takes from it counts.
  char header[HeaderSize];
  EncodeHeader(hat, header);
  std::memset(header + 8, 0, 8);   // savedDate
  std::memset(header + 76, 0, 4);  // listLength as held when the header was written
  Fnv fnv;
  fnv.Add(header, HeaderSize);
  fnv.Add(listText);
  for (size_t i = 0; i < count; ++i) {
    const SubsectionRecord& rec = records[i];
    // Position is not hashed; the section goes in as four bytes and each of the three texts
    // length-prefixed.
    fnv.Add(rec.section);
    fnv.Add(rec.name);
    fnv.Add(rec.description);
    fnv.Add(rec.example);
  }
  return fnv.value();
}

uint64_t ContentHash(const ParsedBase& base) {
  return ContentHash(base.hat, base.listText, base.records.data(), base.records.size());
}

std::string FormatEntry(const JournalEntry& entry) {
  char line[128];
  const auto hash = static_cast<unsigned long long>(entry.hash);
  switch (entry.type) {
    case JournalEntry::Type::State:
      std::snprintf(line, sizeof line, "state %d %016llx\n", entry.number, hash);
      break;
    case JournalEntry::Type::Begin:
      std::snprintf(line, sizeof line, "begin %d %s %016llx\n", entry.number, entry.kind.c_str(),
                    hash);
      break;
    case JournalEntry::Type::Done:
      std::snprintf(line, sizeof line, "done %d\n", entry.number);
      break;
  }
  return line;
}

std::vector<JournalEntry> ParseJournal(std::string_view text) {
  std::vector<JournalEntry> entries;
  size_t start = 0;
  // Only text up to the last newline is read, so a final line a kill cut short is never parsed.
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    std::istringstream line{std::string(text.substr(start, end - start))};
    std::string type;
    JournalEntry e{};
    // The number is read for every type; a missing number or hash, or an unknown type, leaves the
    // stream failed and throws below.
    line >> type >> e.number;
    if (type == "state") {
      e.type = JournalEntry::Type::State;
      line >> std::hex >> e.hash;
    } else if (type == "begin") {
      e.type = JournalEntry::Type::Begin;
      line >> e.kind >> std::hex >> e.hash;
    } else if (type == "done") {
      e.type = JournalEntry::Type::Done;
    } else {
      line.setstate(std::ios::failbit);
    }
    if (!line) throw std::runtime_error("damaged journal line: " + line.str());
    entries.push_back(e);
  }
  return entries;
}

}  // namespace solvir::crash

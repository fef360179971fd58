// What the crash driver and the crash test share: a fingerprint of a base's
// content and the driver's journal, which says for every operation what the
// base must hold once it is done and whether it got done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"

namespace solvir::crash {

inline constexpr const char* JournalFile = "journal";
inline constexpr const char* DriverLog = "driver.log";

// FNV-1a over everything a reader takes from the file: the header but its
// date and bytes 76..79 (a rewrite stamps the date, and readers ignore the
// lagging list length), the section-list text and every record but its
// position (renumbered in memory whenever a section is listed, written only
// by the next rewrite).
uint64_t ContentHash(const BaseHeader& hat, std::string_view listText,
                     const SubsectionRecord* records, size_t count);
uint64_t ContentHash(const ParsedBase& base);

// The journal, one line each, every line flushed to disk before the driver
// goes on:
//   state 0 HASH        the base as the driver found it (or created it)
//   begin K KIND HASH   operation K starts; HASH is the base once it is done
//   done K              operation K is done: the file holds its result
// A kill can cut the last line short; such a line does not count.
struct JournalEntry {
  enum class Type { State, Begin, Done } type;
  int number = 0;
  std::string kind;
  uint64_t hash = 0;
};

std::string FormatEntry(const JournalEntry& entry);
// The complete lines of a journal, in order; a damaged line throws.
std::vector<JournalEntry> ParseJournal(std::string_view text);

}  // namespace solvir::crash

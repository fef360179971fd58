// The base file: an 80-byte header, the section-list length and text, then
// `recordCount` records. Little-endian, no gaps; docs/FORMAT.md has the layout.
//
// The file on disk is at every moment a complete base, the old one or the new:
// SaveBase writes a new file beside the base and renames it into place;
// AppendRecord flushes the record before it patches the header, and cuts the
// file back when anything fails. Every failure throws StoreError; a routine
// that throws leaves the caller's memory as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base.h"

namespace solvir {

// Reads the header of an existing base. Returns false when no file of that name
// exists (a directory does not count). Throws when the file cannot be read or
// its header is damaged; the counts it returns fit the file's size.
bool ReadBaseHeader(const std::string& fileName, BaseHeader& hat);

// Writes the header's 80 bytes over the start of an existing file, or creates a
// header-only file when there is none. Leaves savedDate as it is.
void WriteBaseHeader(const std::string& fileName, const BaseHeader& hat);

// Appends one record at the end of an existing full base and rewrites the
// header, stamped with today's date. The caller has already raised recordCount.
void AppendRecord(const std::string& fileName, const SubsectionRecord& record, BaseHeader& hat);

// Rewrites the whole base: the header, the section-list text and the records of
// slots 1..recordCount, leaving out slot `skipRecord` and every record of
// section `deletedSection` (-1 for none) and lowering the sections behind the
// deleted one. The header in the file counts the records actually written; the
// caller's recordCount in memory stays until the caller lowers it. Bytes 76..79
// keep the list length held before the call. On success memory takes today's
// date, the new list length and the lowered section numbers.
void SaveBase(const std::string& fileName, const BaseText& listText, RecordTable& table,
              BaseHeader& hat, int32_t skipRecord, int32_t deletedSection);

// Reads the whole base into the header, the section-list text and slots
// 1..recordCount of the table. Validates everything first: a damaged file, or
// one with more records than the table has room for, throws and leaves the
// header, the text and the table untouched. Bytes after the last record (what
// an append cut short by a crash leaves) are cut off the file, so that the next
// append lands right behind the last record; when the cut fails, they stay.
void LoadBase(const std::string& fileName, BaseText& listText, RecordTable& table,
              BaseHeader& hat);

// Removes the files that full rewrites killed part-way left beside the base
// (`<fileName>.new-XXXXXX`) once they are older than `minAgeSeconds`: they are
// never the live base, and a younger one may belong to a rewrite in progress.
// Returns how many were removed; failures to remove are ignored.
int RemoveLeftoverFiles(const std::string& fileName, int64_t minAgeSeconds);

// Header image to bytes and back, little-endian whatever the host.
void EncodeHeader(const BaseHeader& hat, char* dst);
BaseHeader DecodeHeader(const char* src);

}  // namespace solvir

namespace solvir {

// A whole base read and validated, before it goes anywhere.
struct ParsedBase {
  BaseHeader hat{};              // listLength as bytes 80..83 give it
  int32_t headerListLength = 0;  // bytes 76..79 as stored
  BaseText listText;
  std::vector<SubsectionRecord> records;  // in table order, from slot 1
  int64_t end = 0;                   // offset just behind the last record
  int64_t fileSize = 0;
};

// Reads and validates a whole base file; throws StoreError naming the byte
// offset of the first damage. Never allocates more than the file holds.
ParsedBase ParseBaseFile(const std::string& fileName);

}  // namespace solvir

// The base file: an 80-byte header, the section-list length and text, then
// `recordCount` records. Little-endian, no gaps; docs/FORMAT.md has the layout.
//
// The file on disk is at every moment a complete base, the old one or the new:
// SaveBase writes a new file beside the base and renames it into place;
// AppendRecord flushes the record before it patches the header, and cuts the
// file back when anything fails. Reading never writes. Every failure throws
// StoreError; a routine that throws leaves the caller's memory as it was.
//
// A base named by a symbolic link is written where the link leads: the new
// file is made beside the target and renamed over it, and the link stays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/file_names.h"

namespace solvir {

// Reads the header of an existing base. Returns false when no file of that name
// exists (a directory does not count). Throws when the file cannot be read or
// its header is damaged; the counts it returns fit the file's size.
bool ReadBaseHeader(const std::string& fileName, BaseHeader& hat);

// Writes the header's 80 bytes over the start of an existing file, or creates a
// header-only file when there is none (never through a link that leads
// nowhere). Leaves savedDate as it is.
void WriteBaseHeader(const std::string& fileName, const BaseHeader& hat);

// Appends one record to an existing full base, right behind the last record
// its header counts (`recordsEnd`, as LoadBase, SaveBase or the previous
// append reported it), and rewrites the header, stamped with today's date.
// The caller has already raised recordCount. Whatever lay behind `recordsEnd`
// is cut off as part of the append, before the record is written: callers
// that must not lose whole records there check BaseTail first. Returns the
// offset just behind the new record.
//
// A file with more than one name (hard link) is not written in place: the
// base gets a new file, written beside it and renamed into place as SaveBase
// does, and the other names keep the old bytes.
int64_t AppendRecord(const std::string& fileName, const SubsectionRecord& record, BaseHeader& hat,
                     int64_t recordsEnd);

// Rewrites the whole base: the header, the section-list text and the records of
// slots 1..recordCount, leaving out slot `skipRecord` and every record of
// section `deletedSection` (-1 for none) and lowering the sections behind the
// deleted one. The header in the file counts the records actually written; the
// caller's recordCount in memory stays until the caller lowers it. Bytes 76..79
// keep the list length held before the call. On success memory takes today's
// date, the new list length and the lowered section numbers. Returns the size
// of the new file, which is where its last record ends.
//
// `beforeRename` runs once the new file is complete on disk, just before it
// replaces the old one: the old file is still the base then, so a second name
// given to it there keeps exactly the base before this rewrite. It must not
// throw; when the rename then fails, the old file stays the base.
int64_t SaveBase(const std::string& fileName, const BaseText& listText, RecordTable& table,
                 BaseHeader& hat, int32_t skipRecord, int32_t deletedSection,
                 const std::function<void()>& beforeRename = {});

// Replaces the base `fileName` by the first `end` bytes of the file `source`
// (all of it when `end` is negative), with its first 80 bytes replaced by
// `header` when that is not null: written beside the base, flushed, checked to
// read as a sound base, then renamed into place the way SaveBase does, with
// `beforeRename` run just before the rename. `source` may be the base itself.
// A source that does not read as a base is refused before anything is put in
// place, and so is everything when `beforeRename` throws. Returns the size of
// the new file.
int64_t ReplaceBase(const std::string& fileName, const std::string& source, int64_t end,
                    const char* header, const std::function<void()>& beforeRename = {});

// Copies the file `source` to the new name `copyName` with the permissions of
// `source`: the bytes go to a hidden file beside `copyName` (see TempFilePrefix),
// are flushed, and only then get that name, so a file called `copyName` is
// always complete. Fails when `copyName` exists.
void CopyFileAs(const std::string& source, const std::string& copyName);

// What follows the last record the header counts. An append killed while it
// wrote its record leaves part of a record there; one killed after the record
// was flushed but before the header counted it leaves a whole record. Only
// records whose section is in the section list count as whole: a run of zero
// bytes, say, is no record.
struct BaseTail {
  int64_t start = 0;        // offset just behind the last counted record
  int64_t bytes = 0;        // bytes from `start` to the end of the file
  int32_t records = 0;      // whole records at the start of those bytes
  int64_t recordBytes = 0;  // bytes those records take; the rest is no record
  bool operator==(const BaseTail&) const = default;
};

// Reads the whole base into the header, the section-list text and slots
// 1..recordCount of the table. Validates everything first: a damaged file, or
// one with more records than the table has room for, throws and leaves the
// header, the text and the table untouched. The file is read once, into one
// block the table keeps (`table.bytes`); the records' texts are views of it.
// Slots behind them keep only texts of their own. The file is only read, whatever
// follows the last record: that is reported, and left where it is.
BaseTail LoadBase(const std::string& fileName, BaseText& listText, RecordTable& table,
                  BaseHeader& hat);

// Makes the header of `fileName` count the whole records of its tail and
// leaves out the bytes behind them that are no record. The file as it was is
// first copied to `<file>.before-repair` beside it (which must not exist yet),
// then the repaired base is written beside and renamed into place, so at every
// moment the file is a whole base, the old one or the new. Through a link, the
// file it leads to is repaired. Does nothing when nothing follows the records.
struct RepairResult {
  BaseTail tail;         // what the file held behind its counted records
  std::string keptName;  // the copy of the file as it was; empty when unchanged
};
RepairResult RepairBase(const std::string& fileName);

// Removes the temporary files that writes killed part-way left beside the
// base (of the base itself, see IsTempFileOf) and in its backups folder (of a
// backup's copy) once they are older than `minAgeSeconds`: they are never the
// live base nor a whole backup, and a younger one may belong to a write in
// progress. No other file is touched. The window and the tool both tidy up
// with this. Returns how many were removed; failures to remove are ignored.
// `backupsOnly` leaves the base's own folder out: tidying after every
// rewrite must not list a big folder the base happens to sit in.
int RemoveLeftoverFiles(const std::string& fileName, int64_t minAgeSeconds = kLeftoverAgeSeconds,
                        bool backupsOnly = false);

// Header image to bytes and back, little-endian whatever the host.
void EncodeHeader(const BaseHeader& hat, char* dst);
BaseHeader DecodeHeader(const char* src);

}  // namespace solvir

namespace solvir {

// What a walk of a whole base file learns besides its records.
struct BaseLayout {
  BaseHeader hat{};              // listLength as bytes 80..83 give it
  int32_t headerListLength = 0;  // bytes 76..79 as stored
  BaseText listText;
  int64_t end = 0;  // offset just behind the last counted record
  int64_t fileSize = 0;
  BaseTail tail;  // what follows `end`
};

// A whole base read and validated, before it goes anywhere: the file's bytes
// in one block and the records as views of them.
struct ParsedBase : BaseLayout {
  std::vector<SubsectionRecord> records;  // in table order, from slot 1
  std::shared_ptr<const FileBytes> bytes;
};

// Reads and validates a whole base file; throws StoreError naming the byte
// offset of the first damage. Never allocates more than the file holds.
ParsedBase ParseBaseFile(const std::string& fileName);

// The same validation front to back through a window of a megabyte, for
// readers that must not hold the file: each record is handed to `onRecord`
// as it passes, beside what was read before the records (header and section
// list; the rest of `head` is not known yet), with its texts as views valid only during the call,
// or, when `texts` is false, with no text (none is then read at all). Memory stays at the window,
// or the largest record when that is bigger. A damaged file throws where the damage is found, after
// the records before it were handed over.
using RecordVisitor =
    std::function<void(const BaseLayout& head, int32_t index, const SubsectionRecord& record)>;
BaseLayout ScanBaseFile(const std::string& fileName, const RecordVisitor& onRecord = {},
                        bool texts = true);

}  // namespace solvir

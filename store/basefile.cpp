#include "store/basefile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "store/base_lock.h"
#include "store/coding.h"
#include "store/file_io.h"
#include "store/file_names.h"
#include "store/section_list.h"
#include "store/store_error.h"

namespace solvir {
namespace {

constexpr int64_t ListLengthOffset = HeaderSize;  // bytes 80..83
constexpr int64_t FullBaseMinSize = HeaderSize + 4;
constexpr int64_t MinRecordSize = 20;  // section, position and three lengths
constexpr size_t IoBufferSize = 1 << 20;

void CheckHeaderFields(const std::string& name, const BaseHeader& hat) {
  if (std::memcmp(hat.magic, "kbf", 4) != 0)
    throw StoreError::Corrupt(name, "it does not start with the signature \"kbf\"", 0);
  if (hat.version != 1)
    throw StoreError::Corrupt(name, "unknown format version " + std::to_string(hat.version), 4);
  if (hat.recordCount < 0)
    throw StoreError::Corrupt(name, "negative record count " + std::to_string(hat.recordCount), 72);
  if (hat.recordCount > std::numeric_limits<int32_t>::max() - SpareSlots)
    throw StoreError::Corrupt(
        name, "record count " + std::to_string(hat.recordCount) + " is beyond any base", 72);
}

// A header-only file is a new base: it can count neither records nor a list.
void CheckHeaderOnly(const std::string& name, const BaseHeader& hat) {
  if (hat.recordCount != 0)
    throw StoreError::Corrupt(name,
                              "the header counts " + std::to_string(hat.recordCount) +
                                  " records but the file ends after the header",
                              72);
  if (hat.listLength != 0)
    throw StoreError::Corrupt(name,
                              "the header gives a section list of " +
                                  std::to_string(hat.listLength) +
                                  " bytes but the file ends after the header",
                              76);
}

// The ways a base is walked: over the whole file as it is read into memory
// (a base that is opened keeps those bytes, and its records point into them),
// over those bytes once read (from a record whose place is known), and
// through a small window that slides over the file (a check or a dump, whose
// memory must not grow with the file). All offer the same calls; Peek and
// Take never go past what the caller has checked against remaining().
class MemorySource {
 public:
  MemorySource(const char* data, int64_t size, int64_t pos = 0)
      : data_(data), size_(size), pos_(pos) {}
  int64_t offset() const { return pos_; }
  int64_t remaining() const { return size_ - pos_; }
  // `n` bytes `off` bytes ahead.
  const char* Peek(size_t off, size_t /*n*/) { return data_ + pos_ + off; }
  // The next `n` bytes in one piece, valid until the next call.
  const char* Take(size_t n) {
    const char* p = data_ + pos_;
    pos_ += static_cast<int64_t>(n);
    return p;
  }
  void Skip(int64_t n) { pos_ += n; }

 private:
  const char* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

// A whole file read into its block while it is walked: the bytes arrive a
// piece at a time as the walk asks for them, so every length it reads was
// just copied in and is still in the cache. (Walked after one read of the
// whole file, each length was a cache miss whose address depended on the one
// before, and the walk ran at the speed of memory.) Skip reads nothing; the
// bytes skipped arrive with the pieces behind them, or with ReadRest.
class ReadingSource {
 public:
  ReadingSource(const io::File& file, FileBytes& bytes)
      : file_(file), data_(bytes.data()), size_(static_cast<int64_t>(bytes.size())) {}
  int64_t offset() const { return pos_; }
  int64_t remaining() const { return size_ - pos_; }
  const char* Peek(size_t off, size_t n) {
    ReadTo(pos_ + static_cast<int64_t>(off + n));
    return data_ + pos_ + off;
  }
  const char* Take(size_t n) {
    ReadTo(pos_ + static_cast<int64_t>(n));
    const char* p = data_ + pos_;
    pos_ += static_cast<int64_t>(n);
    return p;
  }
  void Skip(int64_t n) { pos_ += n; }
  // The rest of the file, whatever the walk left unread.
  void ReadRest() { ReadTo(size_); }

 private:
  // Small enough to stay in the core's own cache until the walk has passed
  // it (a second-level cache is 256 KB to 2 MB); on a 2 MB L2, pieces of 2 MB
  // cost the start-up 9 ms more CPU than pieces of 256 KB to 1 MB.
  static constexpr int64_t Piece = int64_t{256} << 10;

  void ReadTo(int64_t end) {
    if (end <= read_) return;
    const int64_t to = std::min(size_, std::max(end, read_ + Piece));
    file_.ReadAt(data_ + read_, static_cast<size_t>(to - read_), read_);
    read_ = to;
  }

  const io::File& file_;
  char* data_;
  int64_t size_;
  int64_t pos_ = 0;
  int64_t read_ = 0;  // bytes [0, read_) are in the block
};

class FileSource {
 public:
  FileSource(const io::File& file, int64_t size) : file_(file), size_(size) {}
  int64_t offset() const { return pos_; }
  int64_t remaining() const { return size_ - pos_; }

  const char* Peek(size_t off, size_t n) {
    if (off + n <= Buffered()) return buffer_.data() + head_ + off;
    // A field behind a text too big for the window is read by itself, so
    // that walking past big texts never holds them.
    if (off + n > IoBufferSize) {
      scratch_.resize(n);
      file_.ReadAt(scratch_.data(), n, pos_ + static_cast<int64_t>(off));
      return scratch_.data();
    }
    Fill(off + n);
    return buffer_.data() + head_ + off;
  }

  const char* Take(size_t n) {
    if (n > Buffered()) Fill(n);
    const char* p = buffer_.data() + head_;
    head_ += n;
    pos_ += static_cast<int64_t>(n);
    return p;
  }

  void Skip(int64_t n) {
    if (n <= static_cast<int64_t>(Buffered())) {
      head_ += static_cast<size_t>(n);
    } else {
      buffer_.clear();
      head_ = 0;
    }
    pos_ += n;
  }

 private:
  size_t Buffered() const { return buffer_.size() - head_; }

  // At least `need` bytes from the current offset in the window; the window
  // grows past IoBufferSize only for a record bigger than that.
  void Fill(size_t need) {
    buffer_.erase(0, head_);
    head_ = 0;
    const auto want =
        static_cast<size_t>(std::min<int64_t>(std::max(need, IoBufferSize), remaining()));
    const size_t have = buffer_.size();
    if (want <= have) return;
    buffer_.resize(want);
    file_.ReadAt(buffer_.data() + have, want - have, pos_ + static_cast<int64_t>(have));
  }

  const io::File& file_;
  int64_t size_;
  int64_t pos_ = 0;
  std::string buffer_;
  size_t head_ = 0;
  std::string scratch_;
};

// Appends through one buffer, so a rewrite is a few large writes.
class Writer {
 public:
  explicit Writer(io::File& file) : file_(file) { buffer_.reserve(IoBufferSize); }

  void Append(const char* data, size_t n) {
    if (buffer_.size() + n > IoBufferSize) Flush();
    if (n >= IoBufferSize) {
      file_.WriteAt(data, n, pos_);
      pos_ += static_cast<int64_t>(n);
    } else {
      buffer_.append(data, n);
    }
  }
  void Append(std::string_view s) { Append(s.data(), s.size()); }
  void AppendFixed32(int32_t v) {
    char buf[4];
    EncodeFixed32(buf, v);
    Append(buf, 4);
  }
  void Flush() {
    if (buffer_.empty()) return;
    file_.WriteAt(buffer_.data(), buffer_.size(), pos_);
    pos_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
  }
  // Bytes written so far, once flushed.
  int64_t offset() const { return pos_ + static_cast<int64_t>(buffer_.size()); }

 private:
  io::File& file_;
  std::string buffer_;
  int64_t pos_ = 0;
};

int32_t TextLength(const std::string& name, std::string_view text) {
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw StoreError(StoreError::Kind::Usage, name, "a text is too long for the base format", -1, 0,
                     StoreError::Reason::TooLong);
  return static_cast<int32_t>(text.size());
}

constexpr const char* FieldNames[3] = {"name", "description", "example"};

// Validates record `index` at the source's offset by walking its lengths,
// then passes over it into `record`: its numbers, and with `texts` its texts
// as views of the source's bytes (valid as long as those are); without, no
// text is read and the record's stay as they were.
template <class Source>
void WalkRecord(const std::string& name, Source& r, int32_t index, int32_t count, bool texts,
                SubsectionRecord& record) {
  const int64_t at = r.offset();
  const int64_t available = r.remaining();
  if (available < 8)
    throw StoreError::Corrupt(
        name, "record " + std::to_string(index) + " of " + std::to_string(count) + " is cut short",
        at);
  size_t length = 8;
  size_t starts[3];
  int32_t sizes[3];
  for (int field = 0; field < 3; ++field) {
    const auto left = available - static_cast<int64_t>(length);
    const int64_t fieldAt = at + static_cast<int64_t>(length);
    // Messages are made only for a damaged file: a walk of a sound one
    // builds no string.
    auto where = [&] { return "record " + std::to_string(index) + ": "; };
    if (left < 4)
      throw StoreError::Corrupt(name, where() + "the " + FieldNames[field] + " length is cut short",
                                fieldAt);
    const int32_t size = DecodeFixed32(r.Peek(length, 4));
    if (size < 0)
      throw StoreError::Corrupt(
          name, where() + "negative " + FieldNames[field] + " length " + std::to_string(size),
          fieldAt);
    if (size > left - 4)
      throw StoreError::Corrupt(name,
                                where() + "the " + FieldNames[field] + " of " +
                                    std::to_string(size) + " bytes runs past the end of the file",
                                fieldAt);
    starts[field] = length + 4;
    sizes[field] = size;
    length += 4 + static_cast<size_t>(size);
  }
  if (!texts) {
    const char* p = r.Peek(0, 8);
    record.section = DecodeFixed32(p);
    record.position = DecodeFixed32(p + 4);
    r.Skip(static_cast<int64_t>(length));
    return;
  }
  const char* p = r.Take(length);
  record.section = DecodeFixed32(p);
  record.position = DecodeFixed32(p + 4);
  StoredText* fields[3] = {&record.name, &record.description, &record.example};
  for (int field = 0; field < 3; ++field)
    *fields[field] = StoredText::View(p + starts[field], static_cast<size_t>(sizes[field]));
}

template <typename Sink>
void PutRecord(Sink& out, const std::string& fileName, int32_t section,
               const SubsectionRecord& rec) {
  out.AppendFixed32(section);
  out.AppendFixed32(rec.position);
  for (const StoredText* text : {&rec.name, &rec.description, &rec.example}) {
    out.AppendFixed32(TextLength(fileName, *text));
    out.Append(std::string_view(*text));
  }
}

// Collects a record's bytes in memory, for the one-record append.
struct StringSink {
  std::string bytes;
  void Append(std::string_view s) { bytes += s; }
  void AppendFixed32(int32_t v) { PutFixed32(&bytes, v); }
};

// Whole records behind the counted ones, read without keeping their texts.
// A record counts only when its section is one of the list's: an append
// writes no other, while zero bytes or leftovers of an older file would
// otherwise pass for records.
template <class Source>
BaseTail ReadTail(Source& r, const BaseLayout& base) {
  BaseTail tail;
  tail.start = r.offset();
  tail.bytes = r.remaining();
  if (tail.bytes == 0) return tail;
  const auto sections = static_cast<int64_t>(ReadSectionListText(base.listText, base.hat).size());
  // Counted in with the others they must still fit a record count.
  const int64_t room = std::numeric_limits<int32_t>::max() - SpareSlots - base.hat.recordCount;
  while (tail.records < room && r.remaining() >= MinRecordSize) {
    const int32_t section = DecodeFixed32(r.Peek(0, 4));
    if (section < 1 || section > sections) break;
    const int64_t available = r.remaining();
    int64_t length = 8;
    bool whole = true;
    for (int text = 0; text < 3 && whole; ++text) {
      if (available - length < 4) {
        whole = false;
        break;
      }
      const int32_t size = DecodeFixed32(r.Peek(static_cast<size_t>(length), 4));
      whole = size >= 0 && size <= available - length - 4;
      length += 4 + (whole ? size : 0);
    }
    if (!whole) break;
    r.Skip(length);
    ++tail.records;
    tail.recordBytes = r.offset() - tail.start;
  }
  return tail;
}

// A file too short for the header is no base at all.
void RequireHeaderRoom(const std::string& fileName, int64_t size) {
  if (size < static_cast<int64_t>(HeaderSize))
    throw StoreError::Corrupt(
        fileName,
        "the file is " + std::to_string(size) + " bytes long, shorter than the 80-byte header",
        size);
}

// Everything up to the records: the header, checked, and the section list.
// Returns false for a header-only file, which has nothing more.
template <class Source>
bool WalkHead(const std::string& fileName, Source& r, BaseLayout& base) {
  const int64_t size = r.remaining();
  RequireHeaderRoom(fileName, size);
  base.hat = DecodeHeader(r.Take(HeaderSize));
  base.headerListLength = base.hat.listLength;
  CheckHeaderFields(fileName, base.hat);
  base.fileSize = size;
  base.end = size;
  base.tail.start = size;
  if (size == static_cast<int64_t>(HeaderSize)) {
    CheckHeaderOnly(fileName, base.hat);
    return false;
  }
  if (r.remaining() < 4)
    throw StoreError::Corrupt(fileName, "the section-list length is cut short", ListLengthOffset);
  const int32_t listLength = DecodeFixed32(r.Take(4));
  if (listLength < 0)
    throw StoreError::Corrupt(
        fileName, "negative section-list length " + std::to_string(listLength), ListLengthOffset);
  if (listLength > r.remaining())
    throw StoreError::Corrupt(fileName,
                              "the section list of " + std::to_string(listLength) +
                                  " bytes runs past the end of the file",
                              ListLengthOffset);
  base.hat.listLength = listLength;
  const auto n = static_cast<size_t>(listLength);
  base.listText.assign(r.Take(n), n);
  return true;
}

// The whole walk: head, records, tail. `onRecord(base, index, at, record)`
// sees each record as it passes, `at` its offset in the file, its texts views
// of the source's bytes when `texts` is set and empty otherwise.
template <class Source, class OnRecord>
void WalkBase(const std::string& fileName, Source& r, BaseLayout& base, bool texts,
              OnRecord&& onRecord) {
  if (!WalkHead(fileName, r, base)) return;
  const int32_t count = base.hat.recordCount;
  SubsectionRecord record;
  for (int32_t i = 1; i <= count; ++i) {
    const int64_t at = r.offset();
    WalkRecord(fileName, r, i, count, texts, record);
    onRecord(static_cast<const BaseLayout&>(base), i, at, record);
  }
  base.end = r.offset();
  base.tail = ReadTail(r, base);
}

// Reads a whole base file into one block and validates it in the same walk;
// `onRecord(base, index, at, record)` sees each record as it passes, its texts
// views of the block. Returns the layout and the block, read to its end.
struct ReadBase : BaseLayout {
  std::shared_ptr<FileBytes> bytes;
};

template <class OnRecord>
ReadBase ReadAndWalk(const std::string& fileName, OnRecord&& onRecord) {
  io::File file = io::File::OpenRead(fileName);
  const int64_t size = file.Size();
  RequireHeaderRoom(fileName, size);
  ReadBase base;
  base.bytes = std::make_shared<FileBytes>(static_cast<size_t>(size));
  ReadingSource r(file, *base.bytes);
  WalkBase(fileName, r, base, true, onRecord);
  r.ReadRest();  // bytes behind the records: the block holds the whole file
  return base;
}

// How many records can follow offset `at` of a file of `size` bytes, whatever
// a header says: the most a vector sized for them may hold.
size_t RecordsThatFit(int64_t count, int64_t size, int64_t at) {
  return static_cast<size_t>(std::min(count, (size - at) / MinRecordSize));
}

// A slot as a new table has it: emptying it again undoes filling it.
bool HoldsNothing(const SubsectionRecord& record) {
  return record.section == 0 && record.position == 0 && record.name.empty() &&
         !record.name.owned() && record.description.empty() && !record.description.owned() &&
         record.example.empty() && !record.example.owned();
}

// Copies bytes [from, to) of one open file to the end of a Writer.
void CopyBytes(const io::File& in, int64_t from, int64_t to, Writer& out) {
  std::string buffer;
  while (from < to) {
    const auto n = static_cast<size_t>(std::min<int64_t>(IoBufferSize, to - from));
    buffer.resize(n);
    in.ReadAt(buffer.data(), n, from);
    out.Append(buffer);
    from += static_cast<int64_t>(n);
  }
}

}  // namespace

void EncodeHeader(const BaseHeader& hat, char* dst) {
  std::memset(dst, 0, HeaderSize);
  std::memcpy(dst + 0, hat.magic, 4);
  EncodeFixed16(dst + 4, hat.version);
  std::memcpy(dst + 6, hat.unused, 2);
  uint64_t date;
  std::memcpy(&date, &hat.savedDate, 8);
  EncodeFixed32(dst + 8, static_cast<int32_t>(date & 0xffffffffu));
  EncodeFixed32(dst + 12, static_cast<int32_t>(date >> 32));
  std::memcpy(dst + 16, hat.keyText, 20);
  std::memcpy(dst + 36, hat.baseTitle, 32);
  EncodeFixed32(dst + 68, hat.sectionCount);
  EncodeFixed32(dst + 72, hat.recordCount);
  EncodeFixed32(dst + 76, hat.listLength);
}

BaseHeader DecodeHeader(const char* src) {
  BaseHeader hat{};
  std::memcpy(hat.magic, src + 0, 4);
  hat.version = DecodeFixed16(src + 4);
  std::memcpy(hat.unused, src + 6, 2);
  const uint64_t date = static_cast<uint32_t>(DecodeFixed32(src + 8)) |
                        (uint64_t{static_cast<uint32_t>(DecodeFixed32(src + 12))} << 32);
  std::memcpy(&hat.savedDate, &date, 8);
  std::memcpy(hat.keyText, src + 16, 20);
  std::memcpy(hat.baseTitle, src + 36, 32);
  hat.sectionCount = DecodeFixed32(src + 68);
  hat.recordCount = DecodeFixed32(src + 72);
  hat.listLength = DecodeFixed32(src + 76);
  return hat;
}

bool ReadBaseHeader(const std::string& fileName, BaseHeader& hat) {
  const io::Kind kind = io::KindOf(fileName);
  if (kind == io::Kind::Missing || kind == io::Kind::Directory) return false;
  if (kind != io::Kind::Regular)
    throw StoreError(StoreError::Kind::Io, fileName, "not a regular file", -1, 0,
                     StoreError::Reason::NotRegular);
  io::File file = io::File::OpenRead(fileName);
  const int64_t size = file.Size();
  RequireHeaderRoom(fileName, size);
  char bytes[HeaderSize];
  file.ReadAt(bytes, HeaderSize, 0);
  const BaseHeader read = DecodeHeader(bytes);
  CheckHeaderFields(fileName, read);
  if (size == static_cast<int64_t>(HeaderSize)) {
    CheckHeaderOnly(fileName, read);
  } else {
    // The table is sized from this count, so it must fit the file.
    const int64_t room = std::max<int64_t>(0, size - FullBaseMinSize) / MinRecordSize;
    if (read.recordCount > room)
      throw StoreError::Corrupt(fileName,
                                "the header counts " + std::to_string(read.recordCount) +
                                    " records but the file has room for at most " +
                                    std::to_string(room),
                                72);
  }
  hat = read;
  return true;
}

void WriteBaseHeader(const std::string& fileName, const BaseHeader& hat) {
  char bytes[HeaderSize];
  EncodeHeader(hat, bytes);
  const io::Kind kind = io::KindOf(fileName);
  if (kind == io::Kind::Regular) {
    io::File file = io::File::OpenReadWrite(fileName);
    file.WriteAt(bytes, HeaderSize, 0);
    file.Sync();
    return;
  }
  if (kind != io::Kind::Missing)
    throw StoreError(StoreError::Kind::Io, fileName, "cannot write the base: not a regular file",
                     -1, 0, StoreError::Reason::NotRegular);
  // A link that leads nowhere is refused here: renaming a new base over it
  // would replace the link, and the base it was meant to reach is elsewhere.
  const std::string target = io::ResolveLink(fileName);
  // A new base appears whole or not at all.
  io::ReplaceFile(target, [&](io::File& file) { file.WriteAt(bytes, HeaderSize, 0); });
}

int64_t AppendRecord(const std::string& fileName, const SubsectionRecord& record, BaseHeader& hat,
                     int64_t recordsEnd) {
  io::File file = io::File::OpenReadWrite(fileName);
  const int64_t size = file.Size();
  if (size < FullBaseMinSize)
    throw StoreError(StoreError::Kind::Usage, fileName,
                     "cannot append a record: the file holds no section list", size);
  if (recordsEnd < FullBaseMinSize || recordsEnd > size)
    throw StoreError(StoreError::Kind::Usage, fileName,
                     "cannot append a record: its records cannot end at byte " +
                         std::to_string(recordsEnd) + " of a file of " + std::to_string(size) +
                         " bytes");
  char oldHeader[HeaderSize];
  file.ReadAt(oldHeader, HeaderSize, 0);

  BaseHeader stamped = hat;
  stamped.savedDate = Today();
  char newHeader[HeaderSize];
  EncodeHeader(stamped, newHeader);

  StringSink sink;
  PutRecord(sink, fileName, record.section, record);

  if (file.Links() > 1) {
    // Another name shares this file (a hard-linked copy, say): written in
    // place, the record would reach that copy too, and its header would
    // not count it. The base gets a new file of its own instead, and the
    // other name keeps the bytes it had.
    io::ReplaceFile(io::ResolveLink(fileName), [&](io::File& out) {
      Writer writer(out);
      writer.Append(newHeader, HeaderSize);
      CopyBytes(file, HeaderSize, recordsEnd, writer);
      writer.Append(sink.bytes);
      writer.Flush();
    });
    hat.savedDate = stamped.savedDate;
    return recordsEnd + static_cast<int64_t>(sink.bytes.size());
  }

  try {
    // What an earlier append cut short left behind the records goes first:
    // written over in place, its last bytes would be read as the end of the
    // new record. The record is on disk before the header counts it, so a
    // crash at any point leaves the old base, with nothing, part of the new
    // record or all of it behind its records.
    if (size > recordsEnd) file.Truncate(recordsEnd);
    file.WriteAt(sink.bytes.data(), sink.bytes.size(), recordsEnd);
    file.Sync();
    file.WriteAt(newHeader, HeaderSize, 0);
    file.Sync();
  } catch (...) {
    try {
      file.WriteAt(oldHeader, HeaderSize, 0);
      file.Truncate(recordsEnd);
      file.Sync();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  hat.savedDate = stamped.savedDate;
  return recordsEnd + static_cast<int64_t>(sink.bytes.size());
}

int64_t SaveBase(const std::string& fileName, const BaseText& listText, RecordTable& table,
                 BaseHeader& hat, int32_t skipRecord, int32_t deletedSection,
                 const std::function<void()>& beforeRename) {
  const int32_t count = hat.recordCount;
  if (count < 0 || static_cast<size_t>(count) >= std::max<size_t>(table.size(), 1))
    throw StoreError(StoreError::Kind::Usage, fileName,
                     "cannot save: the record count " + std::to_string(count) +
                         " does not fit the record table");
  const bool deleting = deletedSection != -1;
  auto leftOut = [&](int32_t i) {
    return i == skipRecord || (deleting && table[i].section == deletedSection);
  };
  auto newSection = [&](int32_t section) {
    return deleting && section > deletedSection ? section - 1 : section;
  };

  int32_t kept = 0;
  for (int32_t i = 1; i <= count; ++i) kept += leftOut(i) ? 0 : 1;

  BaseHeader stamped = hat;
  stamped.savedDate = Today();
  stamped.recordCount = kept;  // the file never counts records it does not hold
  const int32_t listLength = TextLength(fileName, listText);

  int64_t written = 0;
  io::ReplaceOptions options;
  if (beforeRename) options.beforeRename = [&](const std::string&) { beforeRename(); };
  io::ReplaceFile(
      io::ResolveLink(fileName),
      [&](io::File& file) {
        Writer out(file);
        char header[HeaderSize];
        EncodeHeader(stamped, header);  // bytes 76..79: the list length held before
        out.Append(header, HeaderSize);
        out.AppendFixed32(listLength);
        out.Append(listText);
        for (int32_t i = 1; i <= count; ++i) {
          if (leftOut(i)) continue;
          PutRecord(out, fileName, newSection(table[i].section), table[i]);
        }
        out.Flush();
        written = out.offset();
      },
      options);

  // The new file is in place: memory follows it.
  hat.savedDate = stamped.savedDate;
  hat.listLength = listLength;
  for (int32_t i = 1; i <= count; ++i)
    if (!leftOut(i)) table[i].section = newSection(table[i].section);
  return written;
}

int64_t ReplaceBase(const std::string& fileName, const std::string& source, int64_t end,
                    const char* header, const std::function<void()>& beforeRename) {
  const std::string target = io::ResolveLink(fileName);
  io::File in = io::File::OpenRead(source);
  const int64_t size = in.Size();
  if (end < 0) end = size;
  if (end > size || end < static_cast<int64_t>(HeaderSize))
    throw StoreError(StoreError::Kind::Usage, source,
                     "cannot take the first " + std::to_string(end) + " bytes of a file of " +
                         std::to_string(size));
  io::ReplaceOptions options;
  options.beforeRename = [&](const std::string& temp) {
    // Whatever the source was, only a sound base may take the base's place.
    (void)ScanBaseFile(temp);
    if (beforeRename) beforeRename();
  };
  io::ReplaceFile(
      target,
      [&](io::File& file) {
        Writer out(file);
        if (header != nullptr) {
          out.Append(header, HeaderSize);
          CopyBytes(in, HeaderSize, end, out);
        } else {
          CopyBytes(in, 0, end, out);
        }
        out.Flush();
      },
      options);
  return end;
}

void CopyFileAs(const std::string& source, const std::string& copyName) {
  io::File in = io::File::OpenRead(source);
  const int64_t size = in.Size();
  io::ReplaceOptions options;
  options.permissionsOf = source;
  options.beforeRename = [&](const std::string&) {
    // Only this process writes beside a base it holds the lock of, so the
    // name checked free here is still free at the rename.
    if (io::KindOf(copyName) != io::Kind::Missing)
      throw StoreError::Io(copyName, "cannot keep a copy under this name", EEXIST);
  };
  // A copy is not the base: the folder it lands in is flushed by whoever
  // counts on it (the backups' budget before it removes anything).
  options.syncDirectory = false;
  io::ReplaceFile(
      copyName,
      [&](io::File& file) {
        Writer out(file);
        CopyBytes(in, 0, size, out);
        out.Flush();
      },
      options);
}

int RemoveLeftoverFiles(const std::string& fileName, int64_t minAgeSeconds, bool backupsOnly) {
  std::string target;
  try {
    target = io::ResolveLink(fileName);  // rewrites leave their files beside the target
  } catch (const StoreError&) {
    return 0;
  }
  const std::string base = std::filesystem::path(target).filename().string();
  // Beside the base, the files a rewrite writes; in the backups folder, the
  // copies made where a link could not be.
  const auto ours = [&](const std::string& of, bool inBackups) {
    return inBackups ? IsBackupName(of) : of == base;
  };
  const auto cutoff = std::chrono::system_clock::now() - std::chrono::seconds(minAgeSeconds);
  const int64_t cutoffNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(cutoff.time_since_epoch()).count();
  int removed = 0;
  for (const bool inBackups : {false, true}) {
    if (backupsOnly && !inBackups) continue;
    const std::string folder = inBackups ? BackupFolderOf(target) : io::DirectoryOf(target);
    for (const io::DirectoryEntry& e : io::ListDirectory(folder)) {
      const std::optional<std::string> of = TempFileTarget(e.name);
      if (!of || !ours(*of, inBackups) || e.status.kind != io::Kind::Regular ||
          e.status.modifiedNs > cutoffNs)
        continue;
      try {
        io::Remove(e.path);
        ++removed;
      } catch (const StoreError&) {
      }
    }
  }
  return removed;
}

ParsedBase ParseBaseFile(const std::string& fileName) {
  ParsedBase parsed;
  ReadBase base = ReadAndWalk(
      fileName, [&](const BaseLayout& head, int32_t index, int64_t at, SubsectionRecord& record) {
        if (index == 1)
          parsed.records.reserve(RecordsThatFit(head.hat.recordCount, head.fileSize, at));
        parsed.records.push_back(std::move(record));
      });
  parsed.bytes = std::move(base.bytes);
  static_cast<BaseLayout&>(parsed) = std::move(base);
  return parsed;
}

BaseLayout ScanBaseFile(const std::string& fileName, const RecordVisitor& onRecord, bool texts) {
  io::File file = io::File::OpenRead(fileName);
  FileSource r(file, file.Size());
  BaseLayout base;
  WalkBase(fileName, r, base, texts && onRecord,
           [&](const BaseLayout& head, int32_t index, int64_t, SubsectionRecord& record) {
             if (onRecord) onRecord(head, index, record);
           });
  return base;
}

BaseTail LoadBase(const std::string& fileName, BaseText& listText, RecordTable& table,
                  BaseHeader& hat) {
  // One walk reads the file and validates it. A slot that holds nothing (the
  // table of a base being opened) is filled as the walk passes it, while the
  // record's bytes are still in the cache, and emptied again if the walk
  // fails. From the first slot that holds a record on (a reload), the walk
  // only notes where each record begins, and those slots are filled once the
  // whole file has proved sound. Either way a failure leaves the table as it
  // was.
  const size_t room = table.empty() ? 0 : table.size() - 1;
  size_t filled = 0;            // slots 1..filled, filled by the walk
  std::vector<int64_t> starts;  // where the records behind those begin
  ReadBase base;
  try {
    base = ReadAndWalk(
        fileName, [&](const BaseLayout& head, int32_t index, int64_t at, SubsectionRecord& record) {
          const auto slot = static_cast<size_t>(index);
          if (slot > room) return;  // refused once the walk is done
          if (slot == filled + 1 && HoldsNothing(table[slot])) {
            table[slot] = std::move(record);
            filled = slot;
            return;
          }
          if (starts.empty())
            starts.reserve(std::min(
                room - filled, RecordsThatFit(head.hat.recordCount - static_cast<int64_t>(filled),
                                              head.fileSize, at)));
          starts.push_back(at);
        });
    const auto count = static_cast<size_t>(base.hat.recordCount);
    if (count > room)
      throw StoreError(StoreError::Kind::Usage, fileName,
                       "the base holds " + std::to_string(count) +
                           " records, more than the record table has room for (" +
                           std::to_string(room) + ")");
  } catch (...) {
    for (size_t slot = 1; slot <= filled; ++slot) table[slot] = SubsectionRecord();
    throw;
  }
  // The noted records' lengths no longer wait on one another; fetching a few
  // records ahead keeps several of those loads in flight.
  constexpr size_t Ahead = 8;
  const char* data = base.bytes->data();
  const auto count = static_cast<size_t>(base.hat.recordCount);
  for (size_t k = 0; k < starts.size(); ++k) {
    if (k + Ahead < starts.size()) __builtin_prefetch(data + starts[k + Ahead]);
    MemorySource r(data, base.fileSize, starts[k]);
    const size_t slot = filled + 1 + k;
    WalkRecord(fileName, r, static_cast<int32_t>(slot), static_cast<int32_t>(count), true,
               table[slot]);
  }
  // Slots behind the records are no part of the base, but a text there may
  // still point into the bytes this load replaces, and none may outlive them.
  for (size_t i = count + 1; i < table.size(); ++i)
    for (StoredText* text : {&table[i].name, &table[i].description, &table[i].example})
      if (!text->owned()) *text = StoredText();
  table.bytes = std::move(base.bytes);
  hat = base.hat;
  listText = std::move(base.listText);
  return base.tail;
}

RepairResult RepairBase(const std::string& fileName) {
  const std::string target = io::ResolveLink(fileName);
  RepairResult result;
  const FileIdentity before = IdentifyFile(target);
  const BaseLayout base = ScanBaseFile(target);
  result.tail = base.tail;
  if (base.tail.bytes == 0) return result;

  io::File in = io::File::OpenRead(target);
  const int64_t size = in.Size();
  if (size != base.fileSize || !(IdentifyFile(target) == before))
    throw StoreError(StoreError::Kind::Io, target, "the file changed while it was read", -1, 0,
                     StoreError::Reason::Changed);
  struct stat st {};
  const unsigned mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;

  // First the copy of the file as it is, complete and on disk, so that
  // nothing of it can be lost whatever happens next.
  const std::string kept = PreRepairCopyOf(target);
  {
    io::File copy = io::File::CreateNew(kept, mode);
    try {
      Writer out(copy);
      CopyBytes(in, 0, size, out);
      out.Flush();
      copy.Sync();
      copy.Close();
      io::SyncDirectoryOf(kept);
    } catch (...) {
      io::RemoveQuietly(kept);
      throw;
    }
  }

  BaseHeader repaired = base.hat;
  repaired.recordCount += base.tail.records;
  repaired.listLength = base.headerListLength;  // bytes 76..79 stay as they were
  const int64_t end = base.end + base.tail.recordBytes;
  io::ReplaceOptions options;
  options.beforeRename = [&](const std::string& temp) {
    // The new base must read as the old one's records and the tail's, and
    // the old one must not have changed meanwhile.
    const BaseLayout check = ScanBaseFile(temp);
    if (check.hat.recordCount != repaired.recordCount || check.tail.bytes != 0)
      throw StoreError(StoreError::Kind::Corruption, temp,
                       "the repaired base does not read back as expected");
    if (!(IdentifyFile(target) == before))
      throw StoreError(StoreError::Kind::Io, target, "the file changed while it was repaired", -1,
                       0, StoreError::Reason::Changed);
  };
  io::ReplaceFile(
      target,
      [&](io::File& file) {
        Writer out(file);
        char header[HeaderSize];
        EncodeHeader(repaired, header);
        out.Append(header, HeaderSize);
        CopyBytes(in, HeaderSize, end, out);
        out.Flush();
      },
      options);
  result.keptName = kept;
  return result;
}

}  // namespace solvir

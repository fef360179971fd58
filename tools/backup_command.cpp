#include "tools/backup_command.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "catalog/backups.h"
#include "store/base_lock.h"
#include "store/basefile.h"
#include "store/coding.h"
#include "store/file_io.h"
#include "store/section_list.h"
#include "store/store_error.h"
#include "tools/tool_support.h"

namespace solvir::kbf {
namespace {

// Sections and records from the header and the section list alone: a listing
// of ten backups of a big base must not read a gigabyte of records.
std::string Counts(const std::string& file) {
  BaseHeader hat{};
  if (!ReadBaseHeader(file, hat)) return "missing";
  int32_t sections = 0;
  const io::File in = io::File::OpenRead(file);
  const int64_t size = in.Size();
  if (size > static_cast<int64_t>(HeaderSize)) {
    char lengthBytes[4];
    if (size < static_cast<int64_t>(HeaderSize) + 4)
      throw StoreError::Corrupt(file, "the section-list length is cut short", HeaderSize);
    in.ReadAt(lengthBytes, 4, HeaderSize);
    const int32_t length = DecodeFixed32(lengthBytes);
    if (length < 0 || length > size - static_cast<int64_t>(HeaderSize) - 4)
      throw StoreError::Corrupt(file, "the section list runs past the end of the file", HeaderSize);
    BaseText list(static_cast<size_t>(length), '\0');
    in.ReadAt(list.data(), list.size(), HeaderSize + 4);
    sections = static_cast<int32_t>(ReadSectionListText(list, hat).size());
  }
  return std::to_string(sections) + " sections\t" + std::to_string(hat.recordCount) + " records";
}

// A field of a listing line as printable text: a name planted in the folder
// may hold line breaks or tabs, which would forge lines or columns.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ReadableStamp(std::string stamp) {
  stamp[10] = ' ';
  stamp[13] = ':';
  stamp[16] = ':';
  return stamp;
}

}  // namespace

bool IsRegularOrMissing(const std::string& file) {
  const io::Kind kind = io::KindOf(file);
  if (kind != io::Kind::Other) return true;
  PrintLine(stderr, file + ": not a regular file (a FIFO, a device or a socket); it is not read");
  return false;
}

std::unique_ptr<BaseLock> LockForCommand(const std::string& file, const std::string& target,
                                         const std::string& command) {
  // The program would go on writing the base it has in memory over the change.
  std::unique_ptr<BaseLock> lock = BaseLock::TryAcquire(target);
  if (!lock)
    throw std::runtime_error(file + ": the program has this base open; close it and run " +
                             command + " again");
  return lock;
}

int BackupsCommand(const std::vector<std::string>& operands) {
  const std::string& file = operands[0];
  const std::string target = io::ResolveLink(file);
  const std::vector<Backup> backups = ListBackups(target);
  if (backups.empty()) {
    PrintLine(stderr, file + ": no backups in " + BackupFolderOf(target));
    return ExitOk;
  }
  for (const Backup& b : backups) {
    std::string counts;
    try {
      counts = Counts(b.path);
    } catch (const std::exception& e) {
      counts = "damaged: " + Escaped(e.what());
    }
    const std::string line = ReadableStamp(b.stamp) + "\t" + Escaped(b.operation) + "\t" + counts +
                             "\t" + std::to_string(b.size) + " bytes\t" + Escaped(b.path) + "\n";
    if (std::fputs(line.c_str(), stdout) == EOF)
      throw std::runtime_error("cannot write to standard output");
  }
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write to standard output");
  return ExitOk;
}

int RestoreCommand(const std::vector<std::string>& operands) {
  const std::string& backup = operands[0];
  const std::string& file = operands[1];
  const std::string target = io::ResolveLink(file);
  if (!IsRegularOrMissing(backup) || !IsRegularOrMissing(target)) return ExitUsage;
  // Only a sound base may take the base's place; this also refuses a folder
  // or a missing file before anything is made beside the base.
  const BaseTail tail = ParseBaseFile(backup).tail;
  // Restored, such a base would open read-only until repaired. Counting the
  // records in here would put in place a base that is not the backup as it
  // was kept; whether they belong in it is the user's call, made with
  // 'repair' on a copy, so the restore is refused and nothing changes.
  if (tail.records > 0)
    throw std::runtime_error(
        backup + ": " + std::to_string(tail.records) +
        " whole record(s) follow the records its header counts; restored, the base would "
        "open read-only. Copy it, run 'solvir-kbf repair' on the copy and restore that");
  const FileIdentity source = IdentifyFile(backup);
  const FileIdentity base = IdentifyFile(target);
  if (base.exists && source.device == base.device && source.inode == base.inode)
    throw std::runtime_error(backup + ": this is the base " + file + " itself");
  const std::unique_ptr<BaseLock> lock = LockForCommand(file, target, "restore");
  RemoveLeftoverFiles(target);

  std::string kept;
  try {
    ReplaceBase(target, backup, -1, nullptr, [&] {
      // The base before the restore is kept first, or nothing is restored.
      if (base.exists) kept = KeepBackup(target, "восстановление", std::time(nullptr)).path;
    });
  } catch (...) {
    // The rename did not happen: the backup just made is a second name of
    // the live base.
    if (!kept.empty()) io::RemoveQuietly(kept);
    throw;
  }
  PruneBackups(target, IdentifyFile(target).size);
  std::string line = file + ": restored from " + backup;
  if (!kept.empty()) line += "; the base as it was is kept as " + kept;
  line += "\n";
  if (std::fputs(line.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
    throw std::runtime_error("cannot write to standard output");
  return ExitOk;
}

}  // namespace solvir::kbf

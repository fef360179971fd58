/*
 * Builds and recognises the names of the files kept beside a base: temporary files, the lock, the
 * pre-repair copy, the backups folder and the backups in it. The making and the parsing functions
 * share the constants below, so both sides agree on where each part of a name sits. Parsers take
 * bare names and reject any name holding a slash.
 */
#include "store/file_names.h"

#include <algorithm>
#include <charconv>

namespace solvir {
namespace {

constexpr std::string_view kTempMarker = ".solvir-tmp-";
constexpr size_t kTempRandom = 6;  // what mkostemp puts in place of XXXXXX
constexpr std::string_view kBackupSuffix = ".kbf";
constexpr size_t kStampLength = 19;    // 2026-12-12T22-41-07
// Shorter sequence numbers are padded with zeros to six digits; longer ones are written in full
// and parse up to kMaxSequenceDigits.
constexpr size_t kSequenceDigits = 6;  // at least; more once there were a million
// Nineteen decimal digits always fit in uint64_t, so from_chars cannot overflow on a name within
// this limit.
constexpr size_t kMaxSequenceDigits = 19;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), IsDigit);
}

bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view BareName(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Checks only the shape, digit groups and separators at fixed places, not whether a month or an
// hour is in range.
bool IsStamp(std::string_view s) {
  return s.size() == kStampLength && IsDigits(s.substr(0, 4)) && s[4] == '-' &&
         IsDigits(s.substr(5, 2)) && s[7] == '-' && IsDigits(s.substr(8, 2)) && s[10] == 'T' &&
         IsDigits(s.substr(11, 2)) && s[13] == '-' && IsDigits(s.substr(14, 2)) && s[16] == '-' &&
         IsDigits(s.substr(17, 2));
}

// The time parts are joined by '-' rather than ':', and the 19 characters fit the 32-byte buffer.
std::string StampOf(std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
  return text;
}

}  // namespace

// "dir/notes.kbf" gives "dir/.notes.kbf.solvir-tmp-", and the bare "notes.kbf" gives
// ".notes.kbf.solvir-tmp-".
std::string TempFilePrefix(const std::string& name) {
  const auto slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return dir + "." + std::string(BareName(name)) + std::string(kTempMarker);
}

std::optional<std::string> TempFileTarget(std::string_view name) {
  // The shortest accepted name is 20 characters: the dot, a one-character target, the 12-character
  // marker and six random characters.
  if (name.size() < 2 + kTempMarker.size() + kTempRandom || name[0] != '.' ||
      name.find('/') != std::string_view::npos)
    return std::nullopt;
  const std::string_view random = name.substr(name.size() - kTempRandom);
  if (!std::all_of(random.begin(), random.end(), IsAlnum)) return std::nullopt;
  // Drops the leading dot and the random tail. For ".notes.kbf.solvir-tmp-x7Q2aB", rest is
  // "notes.kbf.solvir-tmp-" and "notes.kbf" is returned.
  const std::string_view rest = name.substr(1, name.size() - 1 - kTempRandom);
  // Rest must be longer than the marker, so the target is never empty.
  if (rest.size() <= kTempMarker.size() ||
      rest.substr(rest.size() - kTempMarker.size()) != kTempMarker)
    return std::nullopt;
  return std::string(rest.substr(0, rest.size() - kTempMarker.size()));
}

bool IsTempFileOf(const std::string& fileName, const std::string& name) {
  const std::optional<std::string> target = TempFileTarget(name);
  // Only the bare part of fileName is compared, so a caller may pass a full path.
  return target && *target == BareName(fileName);
}

std::string LockFileOf(const std::string& target) {
  return target + ".lock";
}

std::string PreRepairCopyOf(const std::string& target) {
  return target + ".before-repair";
}

std::string BackupFolderOf(const std::string& target) {
  return target + ".backups";
}

std::string MakeBackupName(uint64_t sequence, std::time_t now, const std::string& operation) {
  std::string number = std::to_string(sequence);
  // Sequence 42 becomes "000042"; 1234567 stays "1234567".
  if (number.size() < kSequenceDigits) number.insert(0, kSequenceDigits - number.size(), '0');
  return number + " " + StampOf(now) + " " + operation + std::string(kBackupSuffix);
}

std::optional<BackupName> ParseBackupName(const std::string& name) {
  std::string_view rest(name);
  if (rest.find('/') != std::string_view::npos || rest.size() <= kBackupSuffix.size() ||
      rest.substr(rest.size() - kBackupSuffix.size()) != kBackupSuffix)
    return std::nullopt;
  rest.remove_suffix(kBackupSuffix.size());
  BackupName parsed;
  // A sequence number first, or the stamp of an old name.
  const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  // An old name starts with a four-digit year followed by '-', so it never counts as sequenced;
  // six or more digits and a space are required.
  const bool sequenced = digits >= kSequenceDigits && digits < rest.size() && rest[digits] == ' ';
  if (sequenced) {
    if (digits > kMaxSequenceDigits) return std::nullopt;
    std::from_chars(rest.data(), rest.data() + digits, parsed.sequence);
    // Zero marks an old, unnumbered name in BackupName, so a numbered name must not carry it.
    if (parsed.sequence == 0) return std::nullopt;
    rest.remove_prefix(digits + 1);
  }
  // The stamp must be followed by a space and at least one character of operation.
  if (rest.size() < kStampLength + 2 || !IsStamp(rest.substr(0, kStampLength)) ||
      rest[kStampLength] != ' ')
    return std::nullopt;
  parsed.stamp = std::string(rest.substr(0, kStampLength));
  std::string_view op = rest.substr(kStampLength + 1);
  // Old names told two backups of one second apart by " (N)".
  const auto open = op.rfind(" (");
  // Only old names carry " (N)", with 1 to 6 digits. "удаление раздела (2)" gives number 2 and
  // operation "удаление раздела". A numbered name keeps any such ending as part of its operation.
  if (!sequenced && open != std::string_view::npos && op.size() >= open + 4 &&
      op.size() <= open + 9 && op.back() == ')' &&
      IsDigits(op.substr(open + 2, op.size() - open - 3))) {
    std::from_chars(op.data() + open + 2, op.data() + op.size() - 1, parsed.number);
    op = op.substr(0, open);
  }
  parsed.operation = std::string(op);
  return parsed;
}

bool IsBackupName(const std::string& name) {
  return ParseBackupName(name).has_value();
}

}  // namespace solvir

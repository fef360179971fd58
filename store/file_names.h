// Every name of a file the base uses besides its own, made and recognised in
// this one place: the temporary files a write puts beside its target, the
// lock, the copy a repair keeps, the backups folder and the backups in it.
// Whatever tidies a folder asks here what is ours to remove, so the window and
// the tool can never disagree about it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace solvir {

// ---- Temporary files ----

// The start of the name of a temporary file beside `name`, in the same
// directory: ".<file name of name>.solvir-tmp-". mkostemp adds six letters or
// digits. The leading dot hides it; the long suffix keeps it from ever being
// taken for a file of the user's.
std::string TempFilePrefix(const std::string& name);

// The bare name of the file the temporary file `name` (a bare name) stands in
// for, or nothing when `name` is not made by TempFilePrefix and six letters or
// digits.
std::optional<std::string> TempFileTarget(std::string_view name);

// Whether `name` (a bare file name) is a temporary file beside `fileName`.
bool IsTempFileOf(const std::string& fileName, const std::string& name);

// A temporary file this old is a leftover of a write a kill cut short and may
// go; a younger one may still belong to a write in progress (a copy of a big
// base to a slow disk takes a while).
inline constexpr std::chrono::seconds kLeftoverAge = std::chrono::minutes(10);
inline constexpr int64_t kLeftoverAgeSeconds = kLeftoverAge.count();

// ---- Files beside the base ----

// The file whose flock makes one process the base's only writer.
std::string LockFileOf(const std::string& target);
// The copy of the file as it was that a repair keeps.
std::string PreRepairCopyOf(const std::string& target);
// The folder of the backups of the base file `target` (links followed).
std::string BackupFolderOf(const std::string& target);

// ---- Backups ----
//
// "000042 2026-12-12T22-41-07 удаление раздела.kbf": a sequence number that
// orders the backups, the local time for people, the operation. The number,
// never the time, says which backup is newer: a clock or a time zone that
// moves back (an autumn hour, an NTP correction, a trip) must not make the
// backup just made look like the oldest. Backups named before the number
// existed ("2026-12-12T22-41-07 удаление раздела (2).kbf") still parse; they
// sort before every numbered one, by their stamp.

struct BackupName {
  uint64_t sequence = 0;  // 0: an old name without one
  std::string stamp;      // "2026-12-12T22-41-07", local time
  std::string operation;  // "удаление раздела"
  int number = 1;         // the N of an old name's " (N)"
};

std::string MakeBackupName(uint64_t sequence, std::time_t now, const std::string& operation);
std::optional<BackupName> ParseBackupName(const std::string& name);
// Whether `name` is what a backup is called.
bool IsBackupName(const std::string& name);

}  // namespace solvir

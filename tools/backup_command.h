// solvir-kbf backups and restore: the backups the program keeps beside a base
// (catalog/backups.h), listed, and one of them put back in the base's place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/base_lock.h"

namespace solvir::kbf {

inline constexpr const char* BackupsUsage =
    "Usage: solvir-kbf backups FILE\n"
    "\n"
    "Lists the backups of the base FILE, oldest first (in the order they were\n"
    "made, whatever the clock said), one line each with tabs between: when it\n"
    "was made (local time), the operation that replaced it, its sections, its\n"
    "records, its size in bytes and the backup's file. The program keeps them in\n"
    "the folder FILE.backups beside the base: every change but an added\n"
    "subsection keeps the base before it there. A backup that does not read as a\n"
    "base is listed as damaged. Control characters in a field are shown escaped\n"
    "(\\n, \\t, \\xNN; a backslash as \\\\).\n";

inline constexpr const char* RestoreUsage =
    "Usage: solvir-kbf restore BACKUP FILE\n"
    "\n"
    "Puts the base BACKUP (one of 'solvir-kbf backups FILE', or any base file)\n"
    "in the place of the base FILE. BACKUP must read as a sound base. The base\n"
    "FILE as it is now is first kept as a backup ('восстановление'), then a copy\n"
    "of BACKUP is written beside FILE and renamed into place, so FILE is at every\n"
    "moment the old base or the restored one. Refused while the program has the\n"
    "base open. When FILE is a symbolic link, the file it leads to is replaced.\n"
    "A BACKUP with whole records behind the ones its header counts is refused:\n"
    "repair a copy of it first. BACKUP and FILE must be regular files.\n";

// False, after saying so, when `file` is there but is no regular file (a
// FIFO, a device): reading one could wait for ever. The command then exits
// with ExitUsage.
bool IsRegularOrMissing(const std::string& file);

// The lock of the base `target` for a command that changes it, or a failure
// naming `file` when the program has the base open. The one way the tool
// takes the lock.
std::unique_ptr<BaseLock> LockForCommand(const std::string& file, const std::string& target,
                                         const std::string& command);

int BackupsCommand(const std::vector<std::string>& operands);
int RestoreCommand(const std::vector<std::string>& operands);

}  // namespace solvir::kbf

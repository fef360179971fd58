// solvir-kbf backups and restore: the backups the program keeps beside a base
// (catalog/backups.h), listed, and one of them put back in the base's place.
#pragma once

#include <string>
#include <vector>

namespace solvir::kbf {

inline constexpr const char* BackupsUsage =
    "Usage: solvir-kbf backups FILE\n"
    "\n"
    "Lists the backups of the base FILE, oldest first, one line each with tabs\n"
    "between: when it was made (local time), the operation that replaced it,\n"
    "its sections, its records, its size in bytes and the backup's file. The\n"
    "program keeps them in the folder FILE.backups beside the base: every change\n"
    "but an added subsection keeps the base before it there. A backup that does\n"
    "not read as a base is listed as damaged.\n";

inline constexpr const char* RestoreUsage =
    "Usage: solvir-kbf restore BACKUP FILE\n"
    "\n"
    "Puts the base BACKUP (one of 'solvir-kbf backups FILE', or any base file)\n"
    "in the place of the base FILE. BACKUP must read as a sound base. The base\n"
    "FILE as it is now is first kept as a backup ('восстановление'), then a copy\n"
    "of BACKUP is written beside FILE and renamed into place, so FILE is at every\n"
    "moment the old base or the restored one. Refused while the program has the\n"
    "base open. When FILE is a symbolic link, the file it leads to is replaced.\n";

int BackupsCommand(const std::vector<std::string>& operands);
int RestoreCommand(const std::vector<std::string>& operands);

}  // namespace solvir::kbf

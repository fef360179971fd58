#include "store/base_lock.h"

#include "store/file_names.h"
#include "store/store_error.h"

namespace solvir {

std::unique_ptr<BaseLock> BaseLock::TryAcquire(const std::string& target) {
  io::File file = io::File::OpenLock(LockFileOf(target));
  if (!file.TryLock()) return nullptr;
  return std::unique_ptr<BaseLock>(new BaseLock(std::move(file)));
}

FileIdentity IdentifyFile(const std::string& fileName) {
  FileIdentity id;
  io::Status st;
  try {
    st = io::StatusOf(fileName);
  } catch (const StoreError&) {
    return id;
  }
  if (st.kind == io::Kind::Missing) return id;
  id.exists = true;
  id.device = st.device;
  id.inode = st.inode;
  id.size = st.size;
  id.modifiedNs = st.modifiedNs;
  // An edit in place can keep size and modification time (touch -r, a tool
  // that restores them); the status change time no process can set back.
  id.statusChangedNs = st.changedNs;
  return id;
}

}  // namespace solvir

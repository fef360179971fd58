// The one owner of the open base file: where it is, the lock that makes this
// process its only writer, the identity of the file as last read or written,
// and whether writes are allowed at all. Every write of a run goes through
// here, so the checks before a write and the bookkeeping after it live in one
// place, and so does anything that must happen around a rewrite.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/base_lock.h"
#include "store/basefile.h"

namespace solvir {

// A failure meant for the user: a Russian sentence saying what could not be
// done, then the store's own detail. UTF-8.
class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a change to the base is called. Its operation names the backup of the
// base before it ("удаление раздела"); with its subject (a name, UTF-8) it
// says what an undo takes back: "удаление раздела «Git»".
struct Change {
  std::string operation = "изменение";
  std::string subject;
  std::string Label() const;
};

class BaseFile {
 public:
  // `path` is made absolute at once: a later change of the current directory
  // does not move the base.
  explicit BaseFile(const std::string& path);
  ~BaseFile();
  BaseFile(const BaseFile&) = delete;
  BaseFile& operator=(const BaseFile&) = delete;

  // The absolute name as given; when it is a symbolic link, writes go to the
  // file the link leads to, and the link stays.
  const std::string& Path() const { return path_; }
  // The name as given, for messages.
  const std::string& DisplayName() const { return displayName_; }

  // Takes the lock, then reads the whole base into `store` and `listText`, or
  // creates a new base when there is none. Opening an existing base only
  // reads it. On failure nothing is written, every later write is refused,
  // and CatalogError says why; that includes a link that leads to no file
  // (nothing is created then).
  //
  // A base that can be read but must not be written opens read-only: Open
  // returns normally, Usable() is false and OpenNotice() says why. That is a
  // base with whole records behind the ones its header counts (a write would
  // drop them; `solvir-kbf repair` counts them in), a file or folder this
  // user may not write, and a lock that cannot be taken.
  void Open(BaseStore& store, BaseText& listText);
  // What the user must be told once, at start, about the base just opened:
  // why it is read-only. Empty when there is nothing to say. UTF-8, Russian.
  const std::string& OpenNotice() const { return notice_; }
  // Whole records behind the counted ones, when they are the one reason the
  // base opened read-only (the file, its folder and the lock would allow
  // writes): RecoverUncounted can count them in. 0 otherwise.
  int64_t Uncounted() const { return uncounted_; }
  // Counts those records in, as `solvir-kbf repair` does: the file as it is
  // is kept among the backups first, then the repaired base is written
  // beside it and renamed into place and read back into `store` and
  // `listText`; from then on writes are allowed. Throws CatalogError, with
  // the base as it was.
  void RecoverUncounted(BaseStore& store, BaseText& listText);
  // Reads the whole base without the lock; writes stay refused. Throws StoreError.
  void OpenForReading(BaseStore& store, BaseText& listText);

  // True when Open found the base held by another copy of the program (or
  // another writer that takes the same lock).
  bool HeldElsewhere() const { return heldElsewhere_; }

  // False until a base is open, and after a failure that left memory behind
  // the file; every write then throws the reason.
  bool Usable() const { return usable_; }
  // From now on every write of this run is refused with `reason`.
  void MarkUnusable(const std::string& reason);

  // The four writes. Each refuses while the base is not usable or the file is
  // no longer the one this process last read or wrote (something else changed
  // it), and turns a StoreError into a CatalogError. The store leaves the file
  // and the memory it was given as they were, or completes the write.
  //
  // The whole base, leaving out slot `skipRecord` and the records of section
  // `deletedSection` (-1 for none); see SaveBase.
  //
  // Just before the new file replaces the old one, the old one is kept as a
  // backup named after `change` (backups.h); a backup that cannot be made
  // never fails the rewrite, it only makes the change one that cannot be
  // undone (BackupWarning says so once).
  void Rewrite(const BaseText& listText, BaseStore& store, int32_t skipRecord = -1,
               int32_t deletedSection = -1, const Change& change = {});
  // Table slot `slot` behind the last record; the caller has raised recordCount.
  // An append changes nothing that was there, so it keeps no backup: its undo
  // takes the file back to where its records ended, under its old header.
  void Append(BaseStore& store, int32_t slot, const Change& change = {});
  void WriteHeader(const BaseHeader& header);
  // Reads the whole base back into `store`; the section-list text is dropped.
  void Reload(BaseStore& store);

  // ---- Undo: the changes of this run, each with the way back to the base
  // before it. A run of undos goes back one change further each time; any
  // other change ends the run, after which the undos themselves are changes
  // to take back, so no state of this run is ever out of reach. ----

  // What the next Undo takes back ("удаление раздела «Git»"), UTF-8; empty
  // when there is nothing (or the base takes no writes).
  std::string UndoLabel() const;
  // Puts the base back exactly as it was before that change, byte for byte:
  // the earlier file is written beside the base, checked, and renamed into
  // place, the base it replaces kept as a backup ("отмена"). Then reads it
  // back into `store` and `listText`. Refused, with nothing changed, when the
  // file is no longer the one this process last wrote, or the way back is
  // gone (its backup removed or never made). When the base cannot be read
  // back, memory stays as it was and no more writes are taken.
  void Undo(BaseStore& store, BaseText& listText);
  // Why a backup could not be made, the first time that happens in this run,
  // once; empty otherwise. UTF-8, Russian.
  std::string TakeBackupWarning();
  // Runs after every change that reached the file, undos included.
  void OnChange(std::function<void()> listener) { changed_ = std::move(listener); }

 private:
  [[noreturn]] void Refuse(const std::string& firstLine, const std::string& detail);
  void OpenReadOnly(const std::string& reason);
  std::string WhyReadOnly(const BaseTail& tail, const std::string& lockFailure) const;
  void RequireUsable() const;
  void RequireAsLastSeen() const;
  template <class Write>
  void Guarded(const char* failure, Write write);

  // One change of this run and the way back to the base before it.
  struct Step {
    std::string label;
    std::string backup;   // the base before it, kept whole; empty for an append
    bool append = false;  // the base before it is the first `end` bytes under `header`
    int64_t end = 0;
    std::array<char, HeaderSize> header{};
    std::string lost;  // why there is no way back; empty when there is one
  };
  // Keeps the base as it is now as a backup for `step`; never throws.
  void KeepBackupFor(const std::string& operation, Step& step) noexcept;
  void NoteLostBackup(Step& step, const std::string& why);
  // Records a change that reached the file, then tidies the backups.
  void Record(Step step);
  size_t NextUndo() const { return undoing_ ? undoFrom_ : history_.size(); }
  // Memory after a rename: the base read back, tried twice.
  void FollowRestoredFile(BaseStore& store, BaseText& listText);

  std::string path_;
  std::string displayName_;
  std::string target_;      // path_ with a symbolic link followed: what writes replace
  int64_t recordsEnd_ = 0;  // where the last counted record ends in the file
  std::string notice_;
  std::unique_ptr<BaseLock> lock_;
  FileIdentity lastSeen_;
  bool usable_ = false;
  bool heldElsewhere_ = false;
  int64_t uncounted_ = 0;
  std::string refusal_;
  std::vector<Step> history_;
  size_t undoFrom_ = 0;   // where a run of undos goes on
  bool undoing_ = false;  // the last change was an undo
  std::string backupWarning_;
  bool backupWarned_ = false;
  std::function<void()> changed_;
};

}  // namespace solvir

#include "catalog/base_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "catalog/backups.h"
#include "store/basefile.h"
#include "store/file_io.h"
#include "store/file_names.h"
#include "store/store_error.h"

namespace solvir {
namespace {

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

// "2 целых подраздела": the noun agrees with the number.
std::string CountOf(int64_t n, const char* one, const char* few, const char* many) {
  const int64_t lastTwo = n % 100;
  const int64_t last = n % 10;
  const char* word = (lastTwo >= 11 && lastTwo <= 14) ? many
                     : last == 1                      ? one
                     : (last >= 2 && last <= 4)       ? few
                                                      : many;
  return std::to_string(n) + " " + word;
}

// A name the user can paste into a shell as it is.
std::string ShellWord(const std::string& name) {
  if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "/._-+") == std::string::npos)
    return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Why this process may not write `name`, in words; empty when it may. Asked
// before anything is written, so a write that would fail half-way (a rewrite
// needs the folder, an append the file) is refused before it starts.
std::string WhyNotWritable(const std::string& name) {
  if (::access(name.c_str(), W_OK) == 0) return {};
  switch (errno) {
    case EACCES:
    case EPERM:
      return "у вас нет права записи";
    case EROFS:
      return "файловая система смонтирована только для чтения";
    default:
      return std::strerror(errno);
  }
}

std::string LinkTarget(const std::string& link) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
  return ec ? link : target.string();
}

// What a failure of the store means for the user, in one Russian sentence, by
// its kind and the OS's reason; the English detail (file, call, offset) goes
// to standard error for whoever has to look deeper. The one place a store
// failure is put into words.
std::string Explain(const std::exception& failure) {
  std::fprintf(stderr, "solvir: %s\n", failure.what());
  const auto* e = dynamic_cast<const StoreError*>(&failure);
  if (!e)
    return "Непредвиденная ошибка программы; подробности выведены в стандартный поток ошибок.";
  const std::string& file = e->file();
  switch (e->reason()) {
    case StoreError::Reason::Damaged:
      return "Файл базы повреждён: " + file + ", байт " +
             std::to_string(std::max<int64_t>(e->offset(), 0)) +
             ". Файл оставлен как есть; проверить его можно командой solvir-kbf check.";
    case StoreError::Reason::TooLong:
      return "Текст слишком длинный для формата базы.";
    case StoreError::Reason::Internal:
      return "Внутренняя ошибка программы; файл базы не изменён.";
    case StoreError::Reason::NoRoom:
      return "Нет места на диске.";
    case StoreError::Reason::Permission:
      return "Нет прав на запись в папку " + io::DirectoryOf(file) + " или на чтение файла " +
             file + ".";
    case StoreError::Reason::ReadOnlyDisk:
      return "Диск смонтирован только для чтения.";
    case StoreError::Reason::DiskFailure:
      return "Ошибка ввода-вывода: диск не смог прочитать или записать данные.";
    case StoreError::Reason::NotFound:
      return "Файла " + file + " нет.";
    case StoreError::Reason::IsDirectory:
      return file + " — папка, а не файл.";
    case StoreError::Reason::TooManyFiles:
      return "Слишком много открытых файлов.";
    case StoreError::Reason::NoMemory:
      return "Недостаточно памяти.";
    case StoreError::Reason::NotRegular:
      return file + " — не обычный файл (папка, канал или устройство).";
    case StoreError::Reason::Changed:
      return "Файл " + file + " изменился, пока программа работала с ним.";
    case StoreError::Reason::OtherSystem:
      return "Системная ошибка при работе с файлом " + file + " (код " +
             std::to_string(e->osError()) + ").";
    case StoreError::Reason::Other:
      break;
  }
  return "Ошибка ввода-вывода при работе с файлом " + file + ".";
}

}  // namespace

std::string Change::Label() const {
  return subject.empty() ? operation : operation + " «" + subject + "»";
}

BaseFile::BaseFile(const std::string& path) : path_(Absolute(path)), displayName_(path) {}

BaseFile::~BaseFile() = default;

void BaseFile::Refuse(const std::string& firstLine, const std::string& detail) {
  // Nothing may write until a usable base exists: the file, damaged or not,
  // stays byte for byte as it was.
  usable_ = false;
  refusal_ = firstLine + '\n' + detail;
  throw CatalogError(refusal_);
}

void BaseFile::Open(BaseStore& store, BaseText& listText) {
  notice_.clear();
  try {
    target_ = io::ResolveLink(path_);
  } catch (const StoreError& e) {
    // A new base in its place would replace the link, and the user's base is
    // wherever the link was meant to lead.
    Refuse("Не удалось открыть базу " + displayName_ + ".",
           "Это символическая ссылка на файл " + LinkTarget(path_) +
               ", которого нет. Новая база не создана: "
               "исправьте ссылку или удалите её и перезапустите программу.\n" +
               Explain(e));
  }
  bool heldElsewhere = false;
  std::string lockFailure;
  try {
    lock_ = BaseLock::TryAcquire(target_);
    heldElsewhere = !lock_;
  } catch (const StoreError& e) {
    // Unable to tell whether another copy writes the base: as if one did.
    lockFailure = Explain(e);
  }
  heldElsewhere_ = heldElsewhere;
  if (heldElsewhere)
    Refuse("База " + displayName_ + " уже открыта.",
           "Её уже открыла другая копия программы. Эта копия ничего не запишет: "
           "закройте её и работайте в той, что открыта раньше.");
  bool exists = false;
  BaseTail tail;
  try {
    exists = ReadBaseHeader(target_, store.header);
    if (exists) {
      store.AllocateTable();
      tail = LoadBase(target_, listText, store.table, store.header);
      lastSeen_ = IdentifyFile(target_);
      recordsEnd_ = tail.start;
    }
  } catch (const std::exception& e) {
    store = BaseStore{};
    listText.clear();
    Refuse("Не удалось открыть базу " + displayName_ + ".", Explain(e));
  }
  if (exists) {
    if (const std::string reason = WhyReadOnly(tail, lockFailure); !reason.empty()) {
      OpenReadOnly(reason);
      if (tail.records > 0 && WhyReadOnly(BaseTail{}, lockFailure).empty())
        uncounted_ = tail.records;
      return;
    }
    usable_ = true;
    RemoveLeftoverFiles(target_);
    // A kill between a backup's link and the rename leaves the base with a
    // second name among its backups, which the next append would change too.
    if (RemoveLinksToBase(target_) > 0) lastSeen_ = IdentifyFile(target_);
    PruneBackups(target_, lastSeen_.size);
    return;
  }
  if (!lockFailure.empty())
    Refuse("Не удалось создать базу " + displayName_ + ".",
           "Не удалось взять блокировку " + LockFileOf(target_) +
               ", поэтому нельзя убедиться, что другая копия программы не создаёт "
               "базу в это же время.\n" +
               lockFailure);
  try {
    NewBaseHeader(store.header, Today());
    WriteBaseHeader(target_, store.header);
    lastSeen_ = IdentifyFile(target_);
    recordsEnd_ = static_cast<int64_t>(HeaderSize);
    store.AllocateTable();
    usable_ = true;
  } catch (const std::exception& e) {
    Refuse("Не удалось создать базу " + displayName_ + ".", Explain(e));
  }
}

// The first reason that forbids writing the base just read, or none. Records
// at stake come first: they are what the user must act on.
std::string BaseFile::WhyReadOnly(const BaseTail& tail, const std::string& lockFailure) const {
  const std::string opened = "База " + displayName_ + " открыта только для чтения: ";
  if (tail.records > 0)
    return opened + "в файле за последним учтённым подразделом лежат ещё " +
           CountOf(tail.records, "целый подраздел", "целых подраздела", "целых подразделов") +
           ", которых база не учитывает (вероятно, добавление подраздела было прервано). "
           "Любая запись в базу потеряла бы их, поэтому изменения не записываются. "
           "Чтобы вернуть их в базу, закройте программу и выполните команду\n"
           "solvir-kbf repair " +
           ShellWord(target_) + "\nи запустите программу снова.";
  if (const std::string why = WhyNotWritable(target_); !why.empty())
    return opened + "в файл " + target_ + " нельзя записывать (" + why +
           "). Чтобы вносить изменения, разрешите запись в него и перезапустите программу.";
  const std::string folder = io::DirectoryOf(target_);
  if (const std::string why = WhyNotWritable(folder); !why.empty())
    return opened + "в папку " + folder + " нельзя записывать (" + why +
           "), а каждое изменение базы записывается через новый файл в этой папке. "
           "Чтобы вносить изменения, разрешите запись в папку и перезапустите программу.";
  if (!lockFailure.empty())
    return opened + "не удалось взять блокировку " + LockFileOf(target_) +
           ", поэтому нельзя убедиться, что базу не изменяет другая копия программы. "
           "Уберите то, что мешает (например, папку с этим именем), и перезапустите "
           "программу.\n" +
           lockFailure;
  return {};
}

void BaseFile::RecoverUncounted(BaseStore& store, BaseText& listText) {
  if (uncounted_ == 0) throw CatalogError(refusal_);
  const std::string failure = "Не удалось вернуть подразделы в базу " + displayName_ + ".";
  if (!(IdentifyFile(target_) == lastSeen_))
    Refuse(failure, "Файл изменён вне программы с тех пор, как она его прочла.");
  Step step;
  KeepBackupFor("восстановление подразделов", step);
  if (step.backup.empty())
    Refuse(failure, "Файл в нынешнем виде не удалось сохранить в резервных копиях, поэтому он "
                    "не изменён.\n" +
                        TakeBackupWarning());
  try {
    const RepairResult repaired = RepairBase(target_);
    // The backup holds the file as it was; a second copy beside it would
    // only be in the way of the next repair.
    if (!repaired.keptName.empty()) io::RemoveQuietly(repaired.keptName);
  } catch (const StoreError& e) {
    io::RemoveQuietly(step.backup);
    Refuse(failure, Explain(e));
  }
  try {
    BaseStore fresh;
    BaseText freshList;
    ReadBaseHeader(target_, fresh.header);
    fresh.AllocateTable();
    const BaseTail tail = LoadBase(target_, freshList, fresh.table, fresh.header);
    lastSeen_ = IdentifyFile(target_);
    recordsEnd_ = tail.start;
    store = std::move(fresh);
    listText = std::move(freshList);
  } catch (const std::exception& e) {
    // The file is repaired, memory is not: nothing may be written over it.
    lastSeen_ = IdentifyFile(target_);
    uncounted_ = 0;
    if (changed_) changed_();
    Refuse(failure, Explain(e));
  }
  uncounted_ = 0;
  usable_ = true;
  refusal_.clear();
  notice_.clear();
  if (changed_) changed_();
}

void BaseFile::OpenReadOnly(const std::string& reason) {
  usable_ = false;
  refusal_ = reason;
  notice_ = reason;
}

void BaseFile::OpenForReading(BaseStore& store, BaseText& listText) {
  ParsedBase base = ParseBaseFile(path_);
  store.header = base.hat;
  store.table.assign(base.records.size() + 1, SubsectionRecord{});
  for (size_t i = 0; i < base.records.size(); ++i) store.table[i + 1] = std::move(base.records[i]);
  store.table.bytes = std::move(base.bytes);  // what those records point into
  listText = std::move(base.listText);
  usable_ = false;
  refusal_ = "База " + displayName_ + " открыта только для чтения.";
}

void BaseFile::MarkUnusable(const std::string& reason) {
  usable_ = false;
  refusal_ = reason;
}

void BaseFile::RequireUsable() const {
  if (usable_) return;
  throw CatalogError("Изменения в базу " + displayName_ + " не записываются.\n" + refusal_);
}

void BaseFile::RequireAsLastSeen() const {
  if (IdentifyFile(target_) == lastSeen_) return;
  throw CatalogError("База " + displayName_ +
                     " изменена вне программы с тех пор, как она её прочла.\n"
                     "Изменение не записано, чтобы не затереть чужие правки: "
                     "перезапустите программу.");
}

// Runs one store write between the checks: the file must be as last seen
// before, and afterwards (done or failed) it is what this process saw last.
template <class Write>
void BaseFile::Guarded(const char* failure, Write write) {
  RequireUsable();
  RequireAsLastSeen();
  try {
    write();
  } catch (const StoreError& e) {
    // The store left the file as it was, or completed the write; either way
    // it is this process's own doing.
    lastSeen_ = IdentifyFile(target_);
    throw CatalogError(std::string(failure) + displayName_ + ".\n" + Explain(e));
  }
  lastSeen_ = IdentifyFile(target_);
}

void BaseFile::Rewrite(const BaseText& listText, BaseStore& store, int32_t skipRecord,
                       int32_t deletedSection, const Change& change) {
  Step step;
  step.label = change.Label();
  Guarded("Не удалось записать базу ", [&] {
    try {
      recordsEnd_ = SaveBase(target_, listText, store.table, store.header, skipRecord,
                             deletedSection, [&] { KeepBackupFor(change.operation, step); });
    } catch (...) {
      // The old file is still the base: a backup made of it would be a
      // second name of the live base, which the next append would change.
      if (!step.backup.empty()) io::RemoveQuietly(step.backup);
      throw;
    }
  });
  Record(std::move(step));
}

void BaseFile::Append(BaseStore& store, int32_t slot, const Change& change) {
  RequireUsable();
  if (slot < 1 || static_cast<size_t>(slot) >= store.table.size())
    throw CatalogError("Нет места в таблице записей для записи " + std::to_string(slot) + ".");
  Step step;
  step.label = change.Label();
  step.append = true;
  Guarded("Не удалось дописать подраздел в базу ", [&] {
    // The header as the file holds it: bytes 76..79 and the date may differ
    // from memory's, and the undo must give the file back byte for byte.
    step.end = recordsEnd_;
    try {
      const io::File file = io::File::OpenRead(target_);
      file.ReadAt(step.header.data(), HeaderSize, 0);
    } catch (const StoreError& e) {
      NoteLostBackup(step, Explain(e));
    }
    recordsEnd_ =
        AppendRecord(target_, store.table[static_cast<size_t>(slot)], store.header, recordsEnd_);
  });
  Record(std::move(step));
}

void BaseFile::KeepBackupFor(const std::string& operation, Step& step) noexcept {
  try {
    step.backup = KeepBackup(target_, operation, std::time(nullptr)).path;
  } catch (const std::exception& e) {
    NoteLostBackup(step, Explain(e));
  } catch (...) {
    NoteLostBackup(step, "");
  }
}

void BaseFile::NoteLostBackup(Step& step, const std::string& why) {
  step.lost = "резервная копия базы перед этим изменением не сохранилась";
  if (backupWarned_) return;
  backupWarned_ = true;
  backupWarning_ = "Не удалось сохранить резервную копию базы " + displayName_ + " в папке " +
                   BackupFolderOf(target_) +
                   ". Изменение записано, но отменить его будет нельзя.\n" + why;
}

std::string BaseFile::TakeBackupWarning() {
  return std::exchange(backupWarning_, std::string());
}

void BaseFile::Record(Step step) {
  const bool kept = !step.backup.empty();
  history_.push_back(std::move(step));
  undoing_ = false;
  if (kept) PruneBackups(target_, lastSeen_.size);
  if (changed_) changed_();
}

std::string BaseFile::UndoLabel() const {
  const size_t next = NextUndo();
  if (!usable_ || next == 0) return {};
  return history_[next - 1].label;
}

void BaseFile::Undo(BaseStore& store, BaseText& listText) {
  RequireUsable();
  const size_t next = NextUndo();
  if (next == 0) throw CatalogError("Отменять нечего: в этом запуске база не изменялась.");
  const Step step = history_[next - 1];
  const std::string refused = "Отменить «" + step.label + "» нельзя: ";
  if (!(IdentifyFile(target_) == lastSeen_))
    throw CatalogError(refused + "база " + displayName_ +
                       " изменена вне программы с тех пор, как программа записала её. "
                       "Отмена записала бы поверх чужих правок; перезапустите программу.");
  if (!step.lost.empty()) throw CatalogError(refused + step.lost + ".");
  if (!step.append && io::KindOf(step.backup) != io::Kind::Regular)
    throw CatalogError(refused + "резервной копии " + step.backup + " больше нет.");

  Step undo;
  undo.label = "отмена (" + step.label + ")";
  Guarded("Не удалось отменить изменение базы ", [&] {
    try {
      if (step.append)
        ReplaceBase(target_, target_, step.end, step.header.data(),
                    [&] { KeepBackupFor("отмена", undo); });
      else
        ReplaceBase(target_, step.backup, -1, nullptr, [&] { KeepBackupFor("отмена", undo); });
    } catch (...) {
      if (!undo.backup.empty()) io::RemoveQuietly(undo.backup);
      throw;
    }
  });
  history_.push_back(std::move(undo));
  undoFrom_ = next - 1;
  undoing_ = true;
  PruneBackups(target_, lastSeen_.size);
  try {
    FollowRestoredFile(store, listText);
  } catch (...) {
    if (changed_) changed_();
    throw;
  }
  if (changed_) changed_();
}

void BaseFile::FollowRestoredFile(BaseStore& store, BaseText& listText) {
  std::string failure;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      const BaseTail tail = LoadBase(target_, listText, store.table, store.header);
      recordsEnd_ = tail.start;
      lastSeen_ = IdentifyFile(target_);
      if (tail.records > 0) MarkUnusable(WhyReadOnly(tail, {}));
      return;
    } catch (const std::exception& e) {
      if (failure.empty()) failure = Explain(e);
    }
  }
  const std::string reason =
      "Изменение отменено в файле, но базу не удалось перечитать. Изменения больше не "
      "записываются: перезапустите программу.";
  MarkUnusable(reason);
  throw CatalogError(reason + "\n" + failure);
}

void BaseFile::WriteHeader(const BaseHeader& header) {
  Guarded("Не удалось записать заголовок базы ", [&] { WriteBaseHeader(target_, header); });
}

// A reload reads back what this process wrote last, so it is held to the
// same checks as a write: a file something else changed is not taken for it.
void BaseFile::Reload(BaseStore& store) {
  BaseText scratch;
  Guarded("Не удалось перечитать базу ",
          [&] { recordsEnd_ = LoadBase(target_, scratch, store.table, store.header).start; });
}

}  // namespace solvir

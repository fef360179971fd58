#include "base_file.h"

#include <filesystem>
#include <system_error>

#include "basefile.h"
#include "store_error.h"

namespace solvir {
namespace {

// Leftovers of rewrites killed part-way are removed once they are this old; a
// younger one could still belong to a rewrite in progress.
constexpr int64_t kLeftoverAgeSeconds = 600;

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

}  // namespace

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
  bool heldElsewhere = false;
  try {
    lock_ = BaseLock::TryAcquire(path_);
    heldElsewhere = !lock_;
  } catch (const StoreError&) {
    // No lock file can be made here (a read-only folder, say): then no copy
    // of the program can write this base either, and the writes will say so.
  }
  if (heldElsewhere)
    Refuse("База " + displayName_ + " уже открыта.",
           "Её уже открыла другая копия программы. Эта копия ничего не запишет: "
           "закройте её и работайте в той, что открыта раньше.");
  bool exists = false;
  try {
    exists = ReadBaseHeader(path_, store.header);
    if (exists) {
      store.AllocateTable();
      LoadBase(path_, listText, store.table, store.header);
      lastSeen_ = IdentifyFile(path_);
      usable_ = true;
      RemoveLeftoverFiles(path_, kLeftoverAgeSeconds);
      return;
    }
  } catch (const std::exception& e) {
    store = BaseStore{};
    listText.clear();
    Refuse("Не удалось открыть базу " + displayName_ + ".", e.what());
  }
  try {
    NewBaseHeader(store.header, Today());
    WriteBaseHeader(path_, store.header);
    lastSeen_ = IdentifyFile(path_);
    store.AllocateTable();
    usable_ = true;
  } catch (const std::exception& e) {
    Refuse("Не удалось создать базу " + displayName_ + ".", e.what());
  }
}

void BaseFile::OpenForReading(BaseStore& store, BaseText& listText) {
  ParsedBase base = ParseBaseFile(path_);
  store.header = base.hat;
  store.table.assign(base.records.size() + 1, SubsectionRecord{});
  for (size_t i = 0; i < base.records.size(); ++i) store.table[i + 1] = std::move(base.records[i]);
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
  if (IdentifyFile(path_) == lastSeen_) return;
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
    lastSeen_ = IdentifyFile(path_);
    throw CatalogError(std::string(failure) + displayName_ + ".\n" + e.what());
  }
  lastSeen_ = IdentifyFile(path_);
}

void BaseFile::Rewrite(const BaseText& listText, BaseStore& store, int32_t skipRecord,
                       int32_t deletedSection) {
  Guarded("Не удалось записать базу ", [&] {
    SaveBase(path_, listText, store.table, store.header, skipRecord, deletedSection);
  });
}

void BaseFile::Append(BaseStore& store, int32_t slot) {
  RequireUsable();
  if (slot < 1 || static_cast<size_t>(slot) >= store.table.size())
    throw CatalogError("Нет места в таблице записей для записи " + std::to_string(slot) + ".");
  Guarded("Не удалось дописать подраздел в базу ", [&] {
    AppendRecord(path_, store.table[static_cast<size_t>(slot)], store.header);
  });
}

void BaseFile::WriteHeader(const BaseHeader& header) {
  Guarded("Не удалось записать заголовок базы ", [&] { WriteBaseHeader(path_, header); });
}

// The reload may cut off what an interrupted append left, so it counts as a
// write too.
void BaseFile::Reload(BaseStore& store) {
  BaseText scratch;
  Guarded("Не удалось перечитать базу ",
          [&] { LoadBase(path_, scratch, store.table, store.header); });
}

}  // namespace solvir

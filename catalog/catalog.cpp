#include "catalog/catalog.h"

#include <algorithm>
#include <exception>

#include "store/codepage.h"
#include "store/section_list.h"
#include "text/line_breaks.h"
#include "text/utf8.h"

namespace solvir {
using text::ToUtf8;
using text::WithLineFeeds;
namespace {

const char* const kSectionMemoryBehindFile =
    "Базу не удалось перечитать после удаления раздела, и данные в памяти больше не совпадают с "
    "файлом. Изменения больше не записываются: перезапустите программу.";
const char* const kSubsectionNotReadBack =
    "Базу не удалось перечитать после удаления подраздела. Изменения больше не "
    "записываются: перезапустите программу.";

// A text written here is stored with CR LF breaks, as the original platform's
// pane gives them and every base written there holds them.
PlainText WithCrLf(std::u16string_view text) {
  const PlainText lines = WithLineFeeds(text);
  PlainText out;
  out.reserve(lines.size() + lines.size() / 16);
  for (char16_t c : lines) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

bool SpansLines(const PlainText& name) {
  return name.find_first_of(u"\r\n") != PlainText::npos;
}

// Undoes a change to memory unless the transaction it belongs to completes.
template <class Undo>
class Rollback {
 public:
  explicit Rollback(Undo undo) : undo_(std::move(undo)) {}
  ~Rollback() {
    if (!done_) undo_();
  }
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  void Commit() { done_ = true; }

 private:
  Undo undo_;
  bool done_ = false;
};

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Неизвестная ошибка.";
  }
}

}  // namespace

// Tells the listeners once the operation it guards is over, and only when
// the base changed: a listener always sees memory as the file has it.
class Catalog::Notice {
 public:
  explicit Notice(Catalog& catalog) : catalog_(catalog), before_(catalog.generation_) {}
  ~Notice() {
    if (catalog_.generation_ == before_) return;
    // A copy: a listener may remove itself or another.
    const auto listeners = catalog_.listeners_;
    for (const auto& [handle, listener] : listeners) {
      try {
        listener();
      } catch (...) {
        // A view that failed to follow must not undo a change the file holds.
      }
    }
  }
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

 private:
  Catalog& catalog_;
  uint64_t before_;
};

Catalog::Catalog(std::string path) : file_(path) {
  file_.OnChange([this] { ++generation_; });
}

void Catalog::Open() {
  Notice notice(*this);
  BaseText listText;
  file_.Open(store_, listText);
  sections_ = ReadSectionListText(listText, store_.header);
  ++generation_;
}

void Catalog::OpenForReading() {
  BaseText listText;
  file_.OpenForReading(store_, listText);
  sections_ = ReadSectionListText(listText, store_.header);
  ++generation_;
}

void Catalog::RecoverUncounted() {
  Notice notice(*this);
  BaseText listText;
  file_.RecoverUncounted(store_, listText);
  sections_ = ReadSectionListText(listText, store_.header);
}

int Catalog::Listen(std::function<void()> listener) {
  listeners_.emplace(nextListener_, std::move(listener));
  return nextListener_++;
}

void Catalog::Unlisten(int handle) {
  listeners_.erase(handle);
}

std::shared_ptr<const Snapshot> Catalog::Snap() const {
  if (!snapshot_ || snapshot_->Generation() != generation_)
    snapshot_ = std::make_shared<const Snapshot>(*this, generation_);
  return snapshot_;
}

Snapshot::Snapshot(const Contents& from, uint64_t generation) : generation_(generation) {
  store_.header = from.Header();
  sections_ = from.Sections();
  const int32_t count = from.RecordCount();
  store_.table.resize(static_cast<size_t>(count) + 1);
  store_.table.bytes = from.store_.table.bytes;
  // Views of the file's bytes stay views: the snapshot shares the bytes.
  const auto share = [](const StoredText& text) {
    return text.owned() ? StoredText(text) : StoredText::View(text.data(), text.size());
  };
  for (int32_t slot = 1; slot <= count; ++slot) {
    const SubsectionRecord& record = from.Record(slot);
    SubsectionRecord& copy = store_.table[static_cast<size_t>(slot)];
    copy.section = record.section;
    copy.position = record.position;
    copy.name = share(record.name);
    copy.description = share(record.description);
    copy.example = share(record.example);
  }
}

std::vector<int32_t> Contents::SlotsOfSection(int index) const {
  std::vector<int32_t> slots;
  const int32_t section = index + 1;
  for (int32_t slot = 1; slot <= RecordCount(); ++slot)
    if (Record(slot).section == section) slots.push_back(slot);
  return slots;
}

PlainText Contents::Decode(std::string_view stored) const {
  return FromBaseText(Unscramble(stored));
}

BaseText Contents::Unscramble(std::string_view stored) const {
  return CryptText(stored, store_.header);
}

BaseText Contents::Encode(std::u16string_view plain) const {
  return CryptText(ToBaseText(plain), store_.header);
}

PlainText Catalog::TrimName(std::u16string_view name) {
  size_t begin = 0;
  size_t end = name.size();
  while (begin < end && name[begin] <= 32) ++begin;
  while (end > begin && name[end - 1] <= 32) --end;
  return PlainText(name.substr(begin, end - begin));
}

// Names are compared as the base will hold them: two names that differ only
// in characters the code page cannot hold would be stored alike.
int Contents::FindSection(std::u16string_view name) const {
  const BaseText stored = ToBaseText(name);
  for (size_t i = 0; i < sections_.size(); ++i)
    if (ToBaseText(sections_[i]) == stored) return static_cast<int>(i);
  return -1;
}

int32_t Contents::FindSubsection(int index, std::u16string_view name) const {
  const BaseText stored = Encode(name);
  const int32_t section = index + 1;
  for (int32_t slot = 1; slot <= RecordCount(); ++slot) {
    const SubsectionRecord& record = Record(slot);
    if (record.section == section && record.name == stored) return slot;
  }
  return 0;
}

std::vector<int32_t> Catalog::ListSection(int index) {
  std::vector<int32_t> listed = SlotsOfSection(index);
  int32_t position = 0;
  for (int32_t slot : listed) store_.table[static_cast<size_t>(slot)].position = ++position;
  return listed;
}

// ---------------------------------------------------------------------------
// Sections

void Catalog::RewriteBase(int32_t skipRecord, int32_t deletedSection, const Change& change) {
  file_.Rewrite(MakeSectionListText(sections_, store_.header), store_, skipRecord, deletedSection,
                change);
}

namespace {

// The two names of a rename, for what an undo of it says.
std::string Renaming(std::u16string_view from, std::u16string_view to) {
  return ToUtf8(from) + "» в «" + ToUtf8(to);
}

// A section name as the base will give it back: what the list shows and the
// file holds must be the same name.
PlainText AsStored(std::u16string_view name) {
  return FromBaseText(ToBaseText(name));
}

}  // namespace

Outcome Catalog::AddSection(const PlainText& name) {
  if (name.size() > MaxNameLength) return {Refusal::NameTooLong};
  if (const int taken = FindSection(name); taken >= 0) return {Refusal::NameTaken, taken};
  if (SpansLines(name)) return {Refusal::LineBreak};

  Notice notice(*this);
  ++store_.header.sectionCount;
  sections_.push_back(AsStored(name));
  Rollback undo([this] {
    // The file keeps the old list.
    sections_.pop_back();
    --store_.header.sectionCount;
  });
  RewriteBase(-1, -1, {"добавление раздела", ToUtf8(sections_.back())});
  undo.Commit();
  return {Refusal::None, static_cast<int32_t>(sections_.size()) - 1};
}

Refusal Catalog::RenameSection(int index, const PlainText& name) {
  if (index < 0 || static_cast<size_t>(index) >= sections_.size()) return Refusal::NoSection;
  if (name.size() > MaxNameLength) return Refusal::NameTooLong;
  if (FindSection(name) >= 0) return Refusal::NameTaken;
  if (SpansLines(name)) return Refusal::LineBreak;
  Notice notice(*this);
  PlainText& entry = sections_[static_cast<size_t>(index)];
  Rollback undo([&entry, old = entry] { entry = old; });
  const PlainText stored = AsStored(name);
  const Change change{"переименование раздела", Renaming(entry, stored)};
  entry = stored;
  RewriteBase(-1, -1, change);
  undo.Commit();
  return Refusal::None;
}

Refusal Catalog::DeleteSection(int index) {
  if (index < 0 || static_cast<size_t>(index) >= sections_.size()) return Refusal::NoSection;
  Notice notice(*this);
  const int32_t deleted = index + 1;
  // The records the rewrite leaves out, counted in the table itself: the
  // header has to count exactly the records the file keeps.
  const int32_t dropped = static_cast<int32_t>(SlotsOfSection(index).size());
  const PlainText name = sections_[static_cast<size_t>(index)];
  sections_.erase(sections_.begin() + index);
  {
    // Nothing changed in the file: the section is back.
    Rollback undo([&] { sections_.insert(sections_.begin() + index, name); });
    RewriteBase(-1, deleted, {"удаление раздела", ToUtf8(name)});
    undo.Commit();
  }

  // The file is the new base from here on, so whatever fails now, memory has
  // to follow it: the section list already does, the table follows by the
  // reload.
  store_.header.recordCount -= dropped;
  std::string failure;
  if (!FollowFile(failure)) {
    file_.MarkUnusable(kSectionMemoryBehindFile);
    failure += '\n';
    failure += kSectionMemoryBehindFile;
  }
  if (!failure.empty())
    throw CatalogError("Раздел «" + ToUtf8(name) + "» удалён из базы.\n" + failure);
  return Refusal::None;
}

bool Catalog::FollowFile(std::string& failure) {
  try {
    file_.WriteHeader(store_.header);
  } catch (...) {
    failure = CurrentExceptionMessage();
  }
  // A read-back that failed once is tried once more before giving up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      file_.Reload(store_);
      return true;
    } catch (...) {
      if (failure.empty()) failure = CurrentExceptionMessage();
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Subsections

Outcome Catalog::AddSubsection(int index, const PlainText& name, const PlainText& description,
                               const PlainText& example) {
  if (index < 0 || static_cast<size_t>(index) >= sections_.size()) return {Refusal::NoSection};
  if (name.size() > MaxNameLength) return {Refusal::NameTooLong};
  if (const int32_t taken = FindSubsection(index, name); taken > 0)
    return {Refusal::NameTaken, taken};
  SubsectionRecord record;
  record.section = index + 1;
  record.name = Encode(name);
  record.description = Encode(WithCrLf(description));
  record.example = Encode(WithCrLf(example));
  return AppendRecord(std::move(record), {"добавление подраздела", ToUtf8(name)});
}

Outcome Catalog::AppendRecord(SubsectionRecord added, const Change& change) {
  // The new record needs slot recordCount + 1, and the table never grows.
  if (static_cast<size_t>(RecordCount()) + 1 >= Capacity()) return {Refusal::TableFull};
  Notice notice(*this);
  added.position = static_cast<int32_t>(SlotsOfSection(added.section - 1).size()) + 1;
  const int32_t slot = RecordCount() + 1;
  SubsectionRecord& record = store_.table[static_cast<size_t>(slot)];
  record = std::move(added);
  ++store_.header.recordCount;
  Rollback undo([this, &record] {
    // The file does not hold the record: the table and the count follow it.
    --store_.header.recordCount;
    record = SubsectionRecord{};
  });
  file_.Append(store_, slot, change);
  undo.Commit();
  return {Refusal::None, slot};
}

Refusal Catalog::MoveSubsection(int32_t slot, int index) {
  if (!HoldsSlot(slot)) return Refusal::NoSubsection;
  if (index < 0 || static_cast<size_t>(index) >= sections_.size()) return Refusal::NoSection;
  SubsectionRecord& record = store_.table[static_cast<size_t>(slot)];
  if (record.section == index + 1) return Refusal::None;
  const PlainText name = Decode(record.name);
  if (FindSubsection(index, name) > 0) return Refusal::NameTaken;
  Notice notice(*this);
  const int32_t position = static_cast<int32_t>(SlotsOfSection(index).size()) + 1;
  Rollback undo([&record, section = record.section, old = record.position] {
    record.section = section;
    record.position = old;
  });
  record.section = index + 1;
  record.position = position;
  RewriteBase(-1, -1,
              {"перемещение подраздела",
               ToUtf8(name) + "» в «" + ToUtf8(sections_[static_cast<size_t>(index)])});
  undo.Commit();
  return Refusal::None;
}

Outcome Catalog::DuplicateSubsection(int32_t slot) {
  if (!HoldsSlot(slot)) return {Refusal::NoSubsection};
  const SubsectionRecord& original = Record(slot);
  const int index = original.section - 1;
  const PlainText name = Decode(original.name);
  PlainText copyName = name + u" (копия)";
  for (int n = 2; FindSubsection(index, copyName) > 0; ++n) {
    const std::string digits = std::to_string(n);
    copyName = name + u" (копия " + PlainText(digits.begin(), digits.end()) + u")";
  }
  if (copyName.size() > MaxNameLength) return {Refusal::NameTooLong};
  SubsectionRecord copy;
  copy.section = original.section;
  copy.name = Encode(copyName);
  // The same header scrambles both alike: the texts are copied as stored.
  copy.description = std::string_view(original.description);
  copy.example = std::string_view(original.example);
  return AppendRecord(std::move(copy), {"копирование подраздела", ToUtf8(name)});
}

Refusal Catalog::RenameSubsection(int32_t slot, const PlainText& name) {
  if (!HoldsSlot(slot)) return Refusal::NoSubsection;
  if (name.size() > MaxNameLength) return Refusal::NameTooLong;
  if (FindSubsection(Record(slot).section - 1, name) > 0) return Refusal::NameTaken;
  Notice notice(*this);
  SubsectionRecord& record = store_.table[static_cast<size_t>(slot)];
  Rollback undo([&record, old = record.name] { record.name = old; });
  const Change change{"переименование подраздела", Renaming(Decode(record.name), name)};
  record.name = Encode(name);
  RewriteBase(-1, -1, change);
  undo.Commit();
  return Refusal::None;
}

Refusal Catalog::DeleteSubsection(int32_t deleted) {
  if (!HoldsSlot(deleted)) return Refusal::NoSubsection;
  Notice notice(*this);
  const PlainText name = Name(deleted);
  // A failure here leaves the old base in the file, and memory as it was.
  RewriteBase(deleted, -1, {"удаление подраздела", ToUtf8(name)});

  // The file is the new base from here on, so whatever fails now, memory has
  // to follow it: the table by the reload.
  --store_.header.recordCount;
  std::string failure;
  if (!FollowFile(failure)) {
    // The rewrite wrote the table without the slot; closing the gap here
    // shows what the file holds, but a base that cannot be read back takes no
    // more writes in this run.
    const auto gap = store_.table.begin() + deleted;
    std::move(gap + 1, store_.table.end(), gap);
    store_.table.back() = SubsectionRecord{};
    file_.MarkUnusable(kSubsectionNotReadBack);
    failure += '\n';
    failure += kSubsectionNotReadBack;
  }
  if (!failure.empty())
    throw CatalogError("Подраздел «" + ToUtf8(name) + "» удалён из базы.\n" + failure);
  return Refusal::None;
}

Refusal Catalog::SetTexts(int32_t slot, const PlainText& description, const PlainText& example) {
  if (!HoldsSlot(slot)) return Refusal::NoSubsection;
  Notice notice(*this);
  SubsectionRecord& record = store_.table[static_cast<size_t>(slot)];
  Rollback undo([this, &record, oldRecord = record, oldDate = store_.header.savedDate] {
    record = oldRecord;
    store_.header.savedDate = oldDate;
  });
  store_.header.savedDate = Today();
  // Both texts come from the panes, edited or not; a text the user left as it
  // was keeps its stored bytes, line breaks and all.
  const auto keepOrStore = [this](auto& stored, const PlainText& shown) {
    if (WithLineFeeds(Decode(stored)) != WithLineFeeds(shown)) stored = Encode(WithCrLf(shown));
  };
  keepOrStore(record.description, description);
  keepOrStore(record.example, example);
  RewriteBase(-1, -1, {"изменение текстов", ToUtf8(Decode(record.name))});
  undo.Commit();
  return Refusal::None;
}

// ---------------------------------------------------------------------------
// Undo

void Catalog::Undo() {
  Notice notice(*this);
  BaseText listText;
  file_.Undo(store_, listText);
  sections_ = ReadSectionListText(listText, store_.header);
}

}  // namespace solvir

// The open base as users see it: sections in the order they were added, each
// section's subsections in table order, texts decoded when asked for, and the
// operations a user performs on them. Plain C++ on top of the store; the
// window, the tool, the tests and the benchmarks all work through this class.
//
// Sections are addressed by their place in the stored order (0-based),
// subsections by their record's slot; both hold until the next change, and
// every change raises Generation(), so a holder of an id can tell whether it
// still means what it meant. Which section or subsection the user has chosen
// is the window's business, not the model's.
//
// Every operation is one transaction: it validates, writes the file through
// the BaseFile, and when anything fails leaves memory exactly as the file has
// it, then throws CatalogError.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/base.h"
#include "catalog/base_file.h"

namespace solvir {

// Plain text as the window shows it (UTF-16).
using PlainText = std::u16string;

// Why an operation did nothing. The window turns each into its message.
enum class Refusal {
  None,
  NameTaken,     // a section, or a subsection of the section, has that name
  LineBreak,     // a section name may not span lines: the list is stored as lines
  TableFull,     // this run's record table has no free slot
  NoSubsection,  // no such subsection: a stale id, or none chosen
  NoSection,     // no such section
  NameTooLong,   // longer than MaxNameLength
};

// The longest section or subsection name, in characters: what a name field
// holds (QLineEdit's own limit). The format sets no limit short of the
// file's; a longer name could not be shown whole for editing, and cutting it
// down would store what nobody typed.
constexpr size_t MaxNameLength = 32767;

// What a base holds at one moment: the header, the section names and the
// record table, texts held scrambled. The catalog is one; a Snapshot is a
// frozen copy of one for readers on other threads.
class Contents {
 public:
  const BaseHeader& Header() const { return store_.header; }
  // Records the table can take in this run (slot 0 included): the records the
  // run started with plus SpareSlots.
  size_t Capacity() const { return store_.table.size(); }

  // Section names in the order they were added (0-based; a record's section
  // number is its place here plus one).
  const std::vector<PlainText>& Sections() const { return sections_; }

  int32_t RecordCount() const { return store_.header.recordCount; }
  // Slots 1..RecordCount(); texts are held scrambled.
  const SubsectionRecord& Record(int32_t slot) const {
    return store_.table[static_cast<size_t>(slot)];
  }
  bool HoldsSlot(int32_t slot) const { return slot >= 1 && slot <= RecordCount(); }
  // The slots of the records of section `index`, in table order.
  std::vector<int32_t> SlotsOfSection(int index) const;

  // The section named `name` as the base would store it (names that differ
  // only in characters the code page cannot hold are one name); -1 for none.
  int FindSection(std::u16string_view name) const;
  // The slot of the subsection of section `index` named `name` as the base
  // would store it; 0 for none.
  int32_t FindSubsection(int index, std::u16string_view name) const;

  // A stored text unscrambled and decoded: the one place that does it.
  PlainText Decode(std::string_view stored) const;
  // A stored text unscrambled only: its code page 1251 bytes, for writers
  // that go from those straight to UTF-8 (Utf8Table).
  BaseText Unscramble(std::string_view stored) const;
  // A plain text encoded to code page 1251 and scrambled, as the base holds it.
  BaseText Encode(std::u16string_view plain) const;
  PlainText Name(int32_t slot) const { return Decode(Record(slot).name); }
  PlainText Description(int32_t slot) const { return Decode(Record(slot).description); }
  PlainText Example(int32_t slot) const { return Decode(Record(slot).example); }

 protected:
  friend class Snapshot;
  Contents() = default;
  ~Contents() = default;
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  BaseStore store_;
  std::vector<PlainText> sections_;
};

// The base as it was at one generation, for readers that must not see it
// change under them (a search on another thread, an export): nothing the
// catalog does afterwards changes or frees it. Texts loaded from the file
// stay views of the file's bytes, which the snapshot shares; texts changed
// in this run are copied.
class Snapshot final : public Contents {
 public:
  Snapshot(const Contents& from, uint64_t generation);
  uint64_t Generation() const { return generation_; }

 private:
  uint64_t generation_;
};

// What an operation did: Refusal::None and the id it made (a new section's
// place, a new subsection's slot), or why it did nothing and, for a name
// taken, the id of what has the name.
struct Outcome {
  Refusal refusal = Refusal::None;
  int32_t id = -1;
  bool operator==(const Outcome&) const = default;
};

class Catalog final : public Contents {
 public:
  // A catalog on the base file `path`; nothing is read until Open.
  explicit Catalog(std::string path = BaseFileName);

  // ---- Opening. ----

  // Takes the base's lock, reads the whole base or creates a new one. On a
  // failure the catalog stays empty, every later write is refused, and
  // CatalogError says why in Russian.
  void Open();
  // Reads a base without the lock, for tools that only read. Throws StoreError.
  void OpenForReading();

  BaseFile& File() { return file_; }
  const BaseFile& File() const { return file_; }

  // Removes the characters with codes 32 and below from both ends.
  static PlainText TrimName(std::u16string_view name);

  // Counts in the whole records the file holds behind its counted ones (see
  // BaseFile::Uncounted) and reads the base anew.
  void RecoverUncounted();

  // ---- Changes: notices and snapshots. ----

  // Rises with every change that reached the file (undos and reloads
  // included), never otherwise.
  uint64_t Generation() const { return generation_; }
  // `listener` runs once at the end of every operation that changed the base,
  // failed or not, with the catalog as the file has it. Returns a handle for
  // Unlisten.
  int Listen(std::function<void()> listener);
  void Unlisten(int handle);
  // The base as it is now; the same snapshot until the next change.
  std::shared_ptr<const Snapshot> Snap() const;

  // ---- Listing. ----

  // The subsections of section `index` in table order, numbering their
  // positions 1, 2, 3 ... as the file will store them from the next write:
  // what showing a section to the user does.
  std::vector<int32_t> ListSection(int index);

  // ---- Operations. Each returns Refusal::None when done. ----

  // Adds a section under `name` (trimmed by the caller); id: its place.
  // NameTaken: id is the section that has the name.
  Outcome AddSection(const PlainText& name);
  // Renames section `index`; its own name counts as taken.
  Refusal RenameSection(int index, const PlainText& name);
  // Deletes section `index` with all its subsections; the sections behind it
  // move down one number. Once the file holds the new base a later failure
  // (header, reload) still throws, and when the base cannot be read back the
  // catalog takes no more writes; Generation() tells the caller whether the
  // file changed.
  Refusal DeleteSection(int index);

  // Adds a subsection to section `index` behind its others; its texts are
  // stored with CR LF breaks. id: its slot. NameTaken: id is the slot of the
  // subsection that has the name.
  Outcome AddSubsection(int index, const PlainText& name, const PlainText& description,
                        const PlainText& example);
  // Renames the subsection in `slot`; its own name counts as taken.
  Refusal RenameSubsection(int32_t slot, const PlainText& name);
  // Deletes the subsection in `slot`; the records behind it move down one
  // slot. As with a section, Generation() tells whether the file changed.
  Refusal DeleteSubsection(int32_t slot);
  // Stores both texts of the subsection in `slot`. A text equal to the stored
  // one once line breaks are counted alike (CR LF, CR and LF are one break)
  // keeps its stored bytes; a changed one is stored with CR LF breaks.
  Refusal SetTexts(int32_t slot, const PlainText& description, const PlainText& example);

  // Moves the subsection in `slot` to section `index`, behind that section's
  // others; its slot, name and texts stay. A name the target section already
  // has is NameTaken. Moving to its own section changes nothing.
  Refusal MoveSubsection(int32_t slot, int index);
  // Adds a copy of the subsection in `slot` to its section, both texts byte
  // for byte, named "<name> (копия)" or, when that is taken, "(копия 2)",
  // "(копия 3)" ...; id: the copy's slot.
  Outcome DuplicateSubsection(int32_t slot);

  // ---- Undo (see BaseFile): the changes of this run, taken back one by one. ----

  // What Undo takes back, UTF-8 ("удаление раздела «Git»"); empty for nothing.
  std::string UndoLabel() const { return file_.UndoLabel(); }
  // Puts the base back as it was before the last change not yet undone and
  // reads it anew. Throws CatalogError when refused (nothing changed then) or
  // when the base cannot be read back.
  void Undo();

 private:
  // Tells the listeners, at the end of an operation, when it changed the base.
  class Notice;

  void RewriteBase(int32_t skipRecord, int32_t deletedSection, const Change& change);
  // Appends `record` behind the last one; id: its slot.
  Outcome AppendRecord(SubsectionRecord record, const Change& change);
  // Rewrites the header and reads the file back after a delete that the file
  // already holds; collects what failed into `failure`.
  bool FollowFile(std::string& failure);

  BaseFile file_;
  uint64_t generation_ = 0;
  std::map<int, std::function<void()>> listeners_;
  int nextListener_ = 0;
  mutable std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace solvir

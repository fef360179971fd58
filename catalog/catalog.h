// The open base as users see it: sections in the order they were added, each
// section's subsections in table order, texts decoded when asked for, and the
// operations a user performs on them. Plain C++ on top of the store; the
// window, the tool, the tests and the benchmarks all work through this class.
//
// Every operation is one transaction: it validates, writes the file through
// the BaseFile, and when anything fails leaves memory exactly as the file has
// it, then throws CatalogError.
#pragma once

#include <cstdint>
#include <functional>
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
  NoSubsection,  // no subsection is selected, or the selected one is stale
  NoSection,     // no section is current
  NameTooLong,   // longer than MaxNameLength
};

// The longest section or subsection name, in characters: what a name field
// holds (QLineEdit's own limit). The format sets no limit short of the
// file's; a longer name could not be shown whole for editing, and cutting it
// down would store what nobody typed.
constexpr size_t MaxNameLength = 32767;

class Catalog {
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

  // ---- Reading. ----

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
  // The slots of the records of section `index`, in table order.
  std::vector<int32_t> SlotsOfSection(int index) const;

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

  // Removes the characters with codes 32 and below from both ends.
  static PlainText TrimName(std::u16string_view name);

  // ---- Selection: the current section, its listed subsections, the
  // selected one. ----

  // -1 when no section is current.
  int CurrentSection() const { return currentSection_; }
  // The current section's subsections as last listed (slots, table order).
  const std::vector<int32_t>& Listed() const { return listed_; }
  // Place in Listed() of the selected subsection, -1 for none.
  int SelectedSubsection() const { return selectedSubsection_; }
  // Slot of the subsection whose texts were last shown; 0 for none.
  int32_t CurrentRecord() const { return currentRecord_; }
  // True when CurrentRecord() is a live record of the current section at the
  // selected place: the pairing through which a subsection rename, delete and
  // text accept write. A delete or a reload breaks it.
  bool CurrentRecordIsSelected() const;

  // Makes `index` the current section and lists its subsections, numbering
  // their positions 1, 2, 3 ... in table order; no subsection is selected.
  void SelectSection(int index);
  // No current section, nothing listed.
  void ClearSection();
  // Selects listed subsection `place` and makes its record the current one.
  void SelectSubsection(int place);
  // Marks `place` of the listing as selected without changing the current
  // record (a refused name points at the subsection that has it).
  void HighlightSubsection(int place) { selectedSubsection_ = place; }
  void ClearSubsection();
  // Forgets the current record: nothing may write through it.
  void ForgetCurrentRecord() { currentRecord_ = 0; }

  // ---- Operations. Each returns Refusal::None when done. ----

  // Adds a section under `name` (trimmed by the caller) and makes it current.
  // NameTaken makes the section that has the name current instead.
  Refusal AddSection(const PlainText& name);
  // Renames the current section; its own name counts as taken.
  Refusal RenameSection(const PlainText& name);
  // Deletes the current section with all its subsections; the sections behind
  // it move down one number. Afterwards no section is current. Once the file
  // holds the new base a later failure (header, reload) still throws, and when
  // the base cannot be read back the catalog takes no more writes.
  void DeleteSection();

  // Adds a subsection to the current section and selects it (the current
  // record stays as it was); its texts are stored with CR LF breaks.
  // NameTaken highlights the subsection that has it.
  Refusal AddSubsection(const PlainText& name, const PlainText& description,
                        const PlainText& example);
  // Renames the selected subsection; its own name counts as taken.
  Refusal RenameSubsection(const PlainText& name);
  // Deletes the selected subsection; the records behind it move down one slot
  // and the section is listed anew.
  Refusal DeleteSubsection();
  // Stores both texts of the selected subsection. A text equal to the stored
  // one once line breaks are counted alike (CR LF, CR and LF are one break)
  // keeps its stored bytes; a changed one is stored with CR LF breaks.
  Refusal SetTexts(const PlainText& description, const PlainText& example);

  // ---- Undo (see BaseFile): the changes of this run, taken back one by one. ----

  // What Undo takes back, UTF-8 ("удаление раздела «Git»"); empty for nothing.
  std::string UndoLabel() const { return file_.UndoLabel(); }
  // Puts the base back as it was before the last change not yet undone and
  // reads it anew; afterwards no section is current. Throws CatalogError when
  // refused (nothing changed then) or when the base cannot be read back.
  void Undo();
  // Runs after every change that reached the file, undos included.
  void OnChange(std::function<void()> listener) { file_.OnChange(std::move(listener)); }

 private:
  void RewriteBase(int32_t skipRecord, int32_t deletedSection, const Change& change);
  // Rewrites the header and reads the file back after a delete that the file
  // already holds; collects what failed into `failure`.
  bool FollowFile(std::string& failure);
  int FindListed(const PlainText& name) const;
  int FindSection(const PlainText& name) const;

  BaseFile file_;
  BaseStore store_;
  std::vector<PlainText> sections_;
  int currentSection_ = -1;
  std::vector<int32_t> listed_;
  int selectedSubsection_ = -1;
  int32_t currentRecord_ = 0;
};

}  // namespace solvir

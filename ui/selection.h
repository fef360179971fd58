// Which section and subsection the user has chosen: the window's state, kept
// over the catalog's ids. The pairing it keeps (the current record is the
// listed subsection at the selected place, positions numbered as listed) is
// what a subsection rename, delete and text accept write through: once a
// change moves records, the pairing breaks and nothing writes through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "catalog/catalog.h"

namespace solvir::ui {

class Selection {
 public:
  explicit Selection(const Contents& base) : base_(&base) {}

  // -1 when no section is current.
  int CurrentSection() const { return currentSection_; }
  // The current section's subsections as last listed (slots, table order).
  const std::vector<int32_t>& Listed() const { return listed_; }
  // Place in Listed() of the selected subsection, -1 for none.
  int SelectedSubsection() const { return selectedSubsection_; }
  // Slot of the subsection whose texts were last shown; 0 for none.
  int32_t CurrentRecord() const { return currentRecord_; }
  // True when CurrentRecord() is a live record of the current section at the
  // selected place.
  bool CurrentRecordIsSelected() const {
    if (!base_->HoldsSlot(currentRecord_)) return false;
    if (currentSection_ < 0 || selectedSubsection_ < 0) return false;
    const SubsectionRecord& record = base_->Record(currentRecord_);
    return record.section == currentSection_ + 1 && record.position == selectedSubsection_ + 1;
  }
  // The place of `slot` in the listing; -1 when it is not listed.
  int PlaceOf(int32_t slot) const {
    const auto it = std::find(listed_.begin(), listed_.end(), slot);
    return it == listed_.end() ? -1 : static_cast<int>(it - listed_.begin());
  }

  // Section `index` current with `listed` (Catalog::ListSection); no
  // subsection selected.
  void SelectSection(int index, std::vector<int32_t> listed) {
    currentSection_ = index;
    listed_ = std::move(listed);
    selectedSubsection_ = -1;
  }
  // Another section current while the listing stays as it was (a refused
  // name points at the section that has it), or none (-1).
  void PointAtSection(int index) { currentSection_ = index; }
  void ClearSection() {
    currentSection_ = -1;
    listed_.clear();
    selectedSubsection_ = -1;
  }
  // Selects listed subsection `place` and makes its record the current one.
  void SelectSubsection(int place) {
    selectedSubsection_ = place;
    currentRecord_ = listed_[static_cast<size_t>(place)];
  }
  // A subsection just added: listed last and selected; the current record
  // stays as it was until it is clicked.
  void AddListed(int32_t slot) {
    listed_.push_back(slot);
    selectedSubsection_ = static_cast<int>(listed_.size()) - 1;
  }
  // Marks `place` of the listing as selected without changing the current
  // record (a refused name points at the subsection that has it).
  void HighlightSubsection(int place) { selectedSubsection_ = place; }
  void ClearSubsection() { selectedSubsection_ = -1; }
  // Forgets the current record: nothing may write through it.
  void ForgetCurrentRecord() { currentRecord_ = 0; }

 private:
  const Contents* base_;
  int currentSection_ = -1;
  std::vector<int32_t> listed_;
  int selectedSubsection_ = -1;
  int32_t currentRecord_ = 0;
};

}  // namespace solvir::ui

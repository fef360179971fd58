// Realistic bases for benchmarks and for trying the program on a big catalogue:
// Cyrillic names, multi-line descriptions and examples of varied length, built
// from a small Russian vocabulary and written through the store's own routines.
// The same shape and seed always give the same texts.
#pragma once

#include <cstdint>
#include <string>

#include "store/base.h"

namespace solvir::bench {

struct BaseShape {
  int32_t sections = 0;    // ordinary sections
  int32_t perSection = 0;  // subsections in each of them
  int32_t skew = 0;        // when > 0: one more section with this many subsections
  uint64_t seed = 1;

  int64_t RecordCount() const { return int64_t{sections} * perSection + (skew > 0 ? skew : 0); }
  int64_t SectionCount() const { return int64_t{sections} + (skew > 0 ? 1 : 0); }
};

// A base as the window holds it after loading: the header, the scrambled
// section-list text and the table, records in slots 1..recordCount.
struct GeneratedBase {
  BaseStore store;
  BaseText listText;
};

// Throws std::invalid_argument when the shape cannot be a base (negative
// numbers, subsections without sections, more records than a base can count).
GeneratedBase GenerateBase(const BaseShape& shape);

// Writes the base with SaveBase, replacing `fileName` when it exists.
void SaveGeneratedBase(const std::string& fileName, GeneratedBase& base);

// One more realistic record for `section` at `position`, scrambled with the
// header's key; different seeds give different records.
SubsectionRecord GenerateRecord(uint64_t seed, int32_t section, int32_t position,
                                const BaseHeader& hat);

}  // namespace solvir::bench

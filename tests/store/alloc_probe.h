// Records the largest single allocation made while a probe is alive, so tests
// can show that reading a hostile file never asks for more than the file holds.
#pragma once

#include <cstddef>

namespace solvir::testing {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  size_t largest() const;
};

}  // namespace solvir::testing

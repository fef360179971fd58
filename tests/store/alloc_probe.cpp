/*
 * Replaces global new and delete so each plain new and new[] request passes through Allocate,
 * which keeps the largest size seen while an AllocationProbe lives. Memory comes from malloc and
 * goes back through free.
 */
#include "tests/store/alloc_probe.h"

#include <cstdlib>
#include <new>

namespace {
bool tracking = false;
size_t largestSeen = 0;

void* Allocate(size_t n) {
  if (tracking && n > largestSeen) largestSeen = n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) {
  return Allocate(n);
}
void* operator new[](size_t n) {
  return Allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace solvir::testing {

// Constructing a probe resets the maximum, so each probe reports only sizes requested during its
// own lifetime.
AllocationProbe::AllocationProbe() {
  largestSeen = 0;
  tracking = true;
}
AllocationProbe::~AllocationProbe() {
  tracking = false;
}
size_t AllocationProbe::largest() const {
  return largestSeen;
}

}  // namespace solvir::testing

// Makes one kind of the store's I/O steps fail on purpose for as long as the
// object lives: the nth step of that kind (or, with `from`, the nth and every
// later one) fails with `error`, and a failing write lands `keep` of its
// bytes first. The tests of the store and of the window share it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "store/file_io.h"

namespace solvir::fault {

struct Spec {
  io::Op op = io::Op::Write;
  int nth = 1;  // 1-based, counted from the moment the fault is armed
  int error = EIO;
  size_t keep = 0;
  bool from = false;
};

class InjectedFault {
 public:
  explicit InjectedFault(Spec plan) {
    io::SetFaultHook([this, plan, seen = 0](io::Op op, size_t& bytes) mutable {
      if (op != plan.op) return 0;
      ++seen;
      if (plan.from ? seen < plan.nth : seen != plan.nth) return 0;
      if (op == io::Op::Write) bytes = std::min(bytes, plan.keep);
      fired_ = true;
      return plan.error;
    });
  }
  ~InjectedFault() { io::SetFaultHook(nullptr); }
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;

  // Whether the step came and failed.
  bool Fired() const { return fired_; }

 private:
  bool fired_ = false;
};

}  // namespace solvir::fault

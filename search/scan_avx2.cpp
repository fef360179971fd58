// The scanning loop for CPUs with AVX2: this file alone is compiled with -mavx2.
#include "search/scan_loop.h"

namespace solvir::search::detail {

size_t FindAvx2(const Term& term, std::string_view text, const KeyStream& keys, size_t from) {
  return FindWith<32>(term, text, keys, from);
}

}  // namespace solvir::search::detail

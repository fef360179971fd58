// A base as JSON and back: the plain texts of a base next to the header values
// the file holds, so a dump can be read, searched, edited and built into a new
// base again.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/base.h"
#include "store/basefile.h"

namespace solvir::kbf {

inline constexpr const char* DumpFormat = "solvir-kbf dump 1";

// A dump that cannot become a base; the message names the field or record.
class DumpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the whole base file `fileName` as a dump through `write`, with its
// texts unscrambled and decoded from code page 1251, one record at a time:
// memory stays the same whatever the base's size. The file is validated
// first, so a damaged base writes nothing; throws StoreError.
void WriteDump(const std::string& fileName, const std::function<void(std::string_view)>& write);

// A base built from a dump, ready for SaveBase: texts encoded and scrambled
// under the dump's key text.
struct BaseImage {
  BaseHeader hat{};  // listLength: bytes 76..79 as the dump gives them
  BaseText listText;
  RecordTable table;  // slots 1..recordCount, as SaveBase takes them
  // Characters code page 1251 cannot hold, each stored as one '?'.
  long long lostCharacters = 0;
};

// Reads the text of a dump without ever holding it as a tree: the document's
// shape is walked first, then each part, and each record, is parsed by
// itself. Throws DumpError for anything that is not JSON ("not valid JSON:
// ... (at byte offset N)"), or is missing, ill-typed or out of range.
BaseImage ImageFromJson(std::string_view json);

}  // namespace solvir::kbf

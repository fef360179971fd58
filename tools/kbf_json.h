// A base as JSON and back: the plain texts of a base next to the header values
// the file holds, so a dump can be read, searched, edited and built into a new
// base again.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <vector>

#include "base.h"
#include "basefile.h"

namespace solvir::kbf {

inline constexpr const char* DumpFormat = "solvir-kbf dump 1";

// A dump that cannot become a base; the message names the field or record.
class DumpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole base with its texts unscrambled and decoded from code page 1251.
QJsonObject DumpBase(const ParsedBase& base);

// A base built from a dump, ready for SaveBase: texts encoded and scrambled
// under the dump's key text.
struct BaseImage {
  BaseHeader hat{};  // listLength: bytes 76..79 as the dump gives them
  BaseText listText;
  std::vector<SubsectionRecord> records;  // in table order
  // Characters code page 1251 cannot hold, each stored as one '?'.
  long long lostCharacters = 0;
};

// Throws DumpError for anything missing, ill-typed or out of range.
BaseImage ImageFromDump(const QJsonDocument& doc);

}  // namespace solvir::kbf

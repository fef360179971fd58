// The base's plain texts (std::u16string) and Qt's strings share UTF-16: these
// pass between them without a conversion.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace solvir::text {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string_view ToU16View(QStringView text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace solvir::text

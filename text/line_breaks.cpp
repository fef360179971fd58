/*
 * Turns each CR LF pair and each lone CR into one LF: "a\r\n\rb" becomes "a\n\nb".
 */
#include "text/line_breaks.h"

namespace solvir::text {

std::u16string WithLineFeeds(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      out += text[i];
      continue;
    }
    out += u'\n';
    if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  return out;
}

}  // namespace solvir::text

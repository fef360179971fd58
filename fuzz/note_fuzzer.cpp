// libFuzzer target over the note format (notes/note_format.h): ParseNote on
// any text, and the promise the export rests on: whatever name, description
// and example AppendNote writes, ParseNote reads back exactly. The input is
// split at its first two 0xFF bytes (never part of UTF-8) into the three
// texts; without them it is one note file as read from disk.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "notes/note_format.h"

namespace {

void Check(bool ok, const char* what, const QString& text) {
  if (ok) return;
  std::fprintf(stderr, "note_fuzzer: %s\n%s\n", what, text.toUtf8().constData());
  std::abort();
}

QString Text(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace solvir::notes;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\xFF');
  const size_t second = first == std::string_view::npos ? first : input.find('\xFF', first + 1);
  if (second == std::string_view::npos) {
    const ParsedNote note = ParseNote(Text(input));
    Check(note.hasHeading || note.name.isEmpty(), "a name without a heading", note.name);
    return 0;
  }
  const QString name = Text(input.substr(0, first));
  const QString description = Text(input.substr(first + 1, second - first - 1));
  const QString example = Text(input.substr(second + 1));
  for (const int level : {1, 2}) {
    QString text;
    AppendNote(text, level, name, description, example);
    const ParsedNote note = ParseNote(text);
    Check(note.hasHeading, "the heading is lost", text);
    Check(note.name == name, "the name does not read back", text);
    Check(note.description == description, "the description does not read back", text);
    Check(note.example == example, "the example does not read back", text);
    Check(!note.textAfterBlocks, "text after the example", text);
  }
  return 0;
}

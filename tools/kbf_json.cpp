/*
 * Converts a base file to a JSON dump and a dump back into a BaseImage. WriteDump has ScanBaseFile
 * check the whole file first, then writes the header, each record and the section names as
 * hand-built JSON through JsonOut, which hands the caller pieces of about a megabyte; JsonText
 * turns stored code page 1251 bytes into escaped UTF-8 strings. ImageFromJson goes the other way:
 * JsonWalker checks the document's shape and counts records, Qt parses the small top-level parts,
 * and then each record is parsed alone by ParseValue and read through a Context that names where
 * an error sits. Every failure in reading a dump is thrown as DumpError.
 */
#include "tools/kbf_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "store/codepage.h"
#include "store/section_list.h"
#include "text/qt_text.h"

namespace solvir::kbf {
namespace {

// Room for text bytes in each fixed header field: one byte less than the field, which keeps the
// last byte for the terminating zero that PutField's memset leaves.
constexpr size_t KeyTextRoom = sizeof(BaseHeader::keyText) - 1;
constexpr size_t BaseTitleRoom = sizeof(BaseHeader::baseTitle) - 1;

// Takes the QString's UTF-16 code units as they are; the length comes from size(), so embedded
// zero characters are kept for PutField to reject.
std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

std::string Quoted(const char* key) {
  return std::string("\"") + key + "\"";
}

// Where a value sits, for the messages: "header", "record 3", ...
class Context {
 public:
  // Only a reference to the object is kept, so the QJsonObject must outlive the Context;
  // ImageFromJson builds each Context over a named local.
  Context(const QJsonObject& object, std::string where)
      : object_(object), where_(std::move(where)) {}

  // Messages read as where, colon, what: for example "record 3: \"name\" is missing".
  [[noreturn]] void Fail(const std::string& what) const { throw DumpError(where_ + ": " + what); }

  QJsonValue Value(const char* key) const {
    const QJsonValue value = object_.value(QLatin1String(key));
    // Only an absent key fails here. A key present with null passes, and each typed reader below
    // then rejects it because null is neither string, number, array nor object.
    if (value.isUndefined()) Fail(Quoted(key) + " is missing");
    return value;
  }

  QString String(const char* key) const {
    const QJsonValue value = Value(key);
    if (!value.isString()) Fail(Quoted(key) + " must be a string");
    return value.toString();
  }

  int32_t Int32(const char* key) const {
    const QJsonValue value = Value(key);
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number ||
        number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
      Fail(Quoted(key) + " must be a whole number from -2147483648 to 2147483647");
    return static_cast<int32_t>(number);
  }

  double Date(const char* key) const {
    const QJsonValue value = Value(key);
    // A plain number, or one of the three strings that Number writes for values JSON cannot hold,
    // so a dumped NaN or infinite savedDate reads back unchanged.
    if (value.isDouble()) return value.toDouble();
    const QString text = value.toString();
    if (text == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
    // Fail never returns, so no value is needed after it.
    Fail(Quoted(key) + " must be a number (or \"NaN\", \"Infinity\", \"-Infinity\")");
  }

  QJsonArray Array(const char* key) const {
    const QJsonValue value = Value(key);
    if (!value.isArray()) Fail(Quoted(key) + " must be an array");
    return value.toArray();
  }

  QJsonObject Object(const char* key) const {
    const QJsonValue value = Value(key);
    if (!value.isObject()) Fail(Quoted(key) + " must be an object");
    return value.toObject();
  }

 private:
  const QJsonObject& object_;
  std::string where_;
};

// Code page 1251 bytes of a text, counting the characters that became '?'.
BaseText Encode(const QString& text, long long& lost) {
  const std::u16string wide = ToU16(text);
  BaseText bytes = ToBaseText(wide);
  lost += std::count(bytes.begin(), bytes.end(), '?') - std::count(wide.begin(), wide.end(), u'?');
  return bytes;
}

// A header text field: 8-bit bytes and the terminating zero must fit.
void PutField(const Context& header, const char* key, size_t room, char* field, size_t size,
              long long& lost) {
  // The text is encoded first, so the room is checked in code page bytes, not in characters. A
  // zero byte inside would be read as the field's terminating zero.
  const BaseText bytes = Encode(header.String(key), lost);
  if (bytes.find('\0') != BaseText::npos)
    header.Fail(Quoted(key) + " must not contain a zero character");
  if (bytes.size() > room)
    header.Fail(Quoted(key) + " takes " + std::to_string(bytes.size()) +
                " bytes in code page 1251, more than the " + std::to_string(room) +
                " its field holds");
  // The whole field is zeroed before the copy, so every byte after the text, the terminator
  // included, is zero whatever the header held before.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), bytes.size());
}

}  // namespace

namespace {

// Code page 1251 bytes to UTF-8 inside a JSON string, by a table made once
// from the store's own decoding: what QJsonDocument writes, without a
// document of the whole base behind it.
class JsonText {
 public:
  JsonText() {
    for (int b = 0; b < 256; ++b) {
      std::string& out = table_[static_cast<size_t>(b)];
      const char16_t c = FromBaseText(std::string(1, static_cast<char>(b)))[0];
      switch (c) {
        case u'"':
          out = "\\\"";
          break;
        case u'\\':
          out = "\\\\";
          break;
        case u'\b':
          out = "\\b";
          break;
        case u'\f':
          out = "\\f";
          break;
        case u'\n':
          out = "\\n";
          break;
        case u'\r':
          out = "\\r";
          break;
        case u'\t':
          out = "\\t";
          break;
        default:
          if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out = std::string("\\u00") + hex[c >> 4] + hex[c & 0xf];
          } else if (c < 0x80) {
            out = std::string(1, static_cast<char>(c));
          } else if (c < 0x800) {
            // Two bytes: U+0416 gives 0xC0|0x10 = D0 and 0x80|0x16 = 96.
            out = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
          } else {
            // Three bytes: U+2116 gives E2, 0x80|0x04 = 84 and 0x80|0x16 = 96.
            out = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                   static_cast<char>(0x80 | (c & 0x3F))};
          }
      }
    }
  }
  // Each byte is replaced by its table entry, so no decoding happens per call; an empty view gives
  // "".
  void Append(std::string& out, std::string_view bytes) const {
    out += '"';
    for (const char b : bytes) out += table_[static_cast<unsigned char>(b)];
    out += '"';
  }

 private:
  std::array<std::string, 256> table_;
};

// The output in pieces of a megabyte.
class JsonOut {
 public:
  // Only a reference to the caller's write function is kept, so that function must outlive this
  // object. The extra quarter reserved lets the text run past a piece before the next check.
  explicit JsonOut(const std::function<void(std::string_view)>& write) : write_(write) {
    text_.reserve(Piece + Piece / 4);
  }
  std::string& text() { return text_; }
  // Called after each record, so every piece passed to write ends at a record boundary and, except
  // the last, holds at least Piece bytes.
  void FlushWhenFull() {
    if (text_.size() >= Piece) Flush();
  }
  void Flush() {
    // write is never called with empty text.
    if (!text_.empty()) write_(text_);
    text_.clear();
  }

 private:
  static constexpr size_t Piece = 1 << 20;
  const std::function<void(std::string_view)>& write_;
  std::string text_;
};

// NaN and the infinities become the strings that Context::Date accepts. Other values use to_chars'
// shortest form that reads back to the same double, so 45000.5 is written as 45000.5.
std::string Number(double value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

// Reads the file twice. The first ScanBaseFile call checks the whole file and returns its layout
// before any byte is written; the second visits the records one by one with the header already
// known.
void WriteDump(const std::string& fileName, const std::function<void(std::string_view)>& write) {
  // A damaged base must not leave half a dump that looks like a backup.
  const BaseLayout layout = ScanBaseFile(fileName);
  const BaseHeader& hat = layout.hat;
  // Static, so the 256-entry table is built on the first call and reused by later dumps.
  static const JsonText json;
  JsonOut out(write);
  // Everything is appended to JsonOut's buffer through this reference; only FlushWhenFull and
  // Flush pass it on to write.
  std::string& text = out.text();
  // The keys in the order QJsonDocument gives them, as earlier dumps had them.
  text += "{\n    \"format\": \"";
  text += DumpFormat;
  text += "\",\n    \"header\": {\n        \"baseTitle\": ";
  json.Append(text, BaseTitleOf(hat));
  text += ",\n        \"keyText\": ";
  json.Append(text, KeyTextOf(hat));
  // listLength is taken from the scan's layout, not from hat; ImageFromJson puts this value back
  // into hat.listLength.
  text += ",\n        \"listLength\": " + std::to_string(layout.headerListLength);
  text += ",\n        \"magic\": ";
  // strnlen keeps the read within the field's four bytes, whether or not a zero ends the text
  // inside them.
  json.Append(text, std::string_view(hat.magic, strnlen(hat.magic, 4)));
  text += ",\n        \"recordCount\": " + std::to_string(hat.recordCount);
  text += ",\n        \"savedDate\": " + Number(hat.savedDate);
  text += ",\n        \"sectionCount\": " + std::to_string(hat.sectionCount);
  text += ",\n        \"version\": " + std::to_string(hat.version);
  text += "\n    },\n    \"records\": [";
  // Records are numbered from 1: index 1 opens the array without a comma, and each later record
  // begins with one. CryptText under the header gives the plain texts, the same call ImageFromJson
  // uses to scramble them back.
  ScanBaseFile(fileName, [&](const BaseLayout&, int32_t index, const SubsectionRecord& rec) {
    text += index == 1 ? "\n        {\n            \"description\": "
                       : ",\n        {\n            \"description\": ";
    json.Append(text, CryptText(rec.description, hat));
    text += ",\n            \"example\": ";
    json.Append(text, CryptText(rec.example, hat));
    text += ",\n            \"name\": ";
    json.Append(text, CryptText(rec.name, hat));
    text += ",\n            \"position\": " + std::to_string(rec.position);
    text += ",\n            \"section\": " + std::to_string(rec.section);
    text += "\n        }";
    out.FlushWhenFull();
  });
  text += "\n    ],\n    \"sections\": [";
  // Section names come back as UTF-16 and are turned into code page bytes again, so the same byte
  // table serves them.
  const std::vector<std::u16string> names = ReadSectionListText(layout.listText, hat);
  bool first = true;
  for (const std::u16string& name : names) {
    text += first ? "\n        " : ",\n        ";
    first = false;
    json.Append(text, ToBaseText(name));
  }
  text += "\n    ]\n}\n";
  // Hands over whatever is left, below a piece, as the final write.
  out.Flush();
}

namespace {

// The shape of a JSON document, walked without building it: where each value
// begins and ends. Values are then parsed one at a time by QJsonDocument.
class JsonWalker {
 public:
  // Knows only the document's structure. Strings are passed over without checking their escapes,
  // and a scalar is any run of letters, digits, '-', '+' and '.'; a bare word is checked by Qt
  // only when its part goes through ParseValue.
  explicit JsonWalker(std::string_view text) : text_(text) {}

  size_t offset() const { return pos_; }
  bool AtEnd() {
    SkipSpace();
    return pos_ == text_.size();
  }
  // The next significant character, or 0 at the end.
  char Next() {
    SkipSpace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  // The offset in an error is where the unexpected character stands, after white space.
  void Expect(char c) {
    if (Next() != c) Fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  // Passes over one value; returns its text.
  std::string_view Value() {
    // SkipSpace runs before pos_ is read, so the returned text starts at the value's first
    // character.
    const size_t start = (SkipSpace(), pos_);
    SkipValue(0);
    return text_.substr(start, pos_ - start);
  }
  // An object's key, as written between its quotes.
  std::string_view Key() {
    if (Next() != '"') Fail("expected a key");
    // start is just past the opening quote, and after SkipString pos_ is just past the closing
    // one. For a key "ab" whose quote is at 10, start is 11, pos_ ends at 14 and the length is 2.
    // Escapes stay as written.
    const size_t start = pos_ + 1;
    SkipString();
    return text_.substr(start, pos_ - 1 - start);
  }
  // After a member or an element: true when another follows.
  bool More(char close) {
    // Consumes the comma or the closing character it finds.
    const char c = Next();
    if (c == ',') {
      ++pos_;
      return true;
    }
    if (c != close) Fail(std::string("expected ',' or '") + close + "'");
    ++pos_;
    return false;
  }

  [[noreturn]] void Fail(const std::string& what) const { FailAt(what, pos_); }
  [[noreturn]] static void FailAt(const std::string& what, size_t offset) {
    throw DumpError("not valid JSON: " + what + " (at byte offset " + std::to_string(offset) + ")");
  }

 private:
  // Deeper than any dump, shallow enough for the stack.
  static constexpr int MaxDepth = 256;

  // Only the four JSON white-space characters are skipped.
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // A backslash passes over the next byte whatever it is, so an escaped quote does not end the
  // string. Unescaped bytes below 0x20 are refused, as JSON requires, and bytes from 0x80 up pass
  // untouched.
  void SkipString() {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return;
      if (c == '\\')
        ++pos_;
      else if (static_cast<unsigned char>(c) < 0x20)
        FailAt("a control character in a string", pos_ - 1);
    }
    // Reached when the text ends inside a string.
    Fail("unterminated string");
  }
  void SkipValue(int depth) {
    // The top value is walked at depth 0 and each nested object or array adds one, so a value at
    // depth 257 is refused.
    if (depth > MaxDepth) Fail("too deeply nested");
    const char c = Next();
    if (c == '"') {
      SkipString();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      // An empty object or array closes here, with no member looked for.
      if (Next() == close) {
        ++pos_;
        return;
      }
      // After the first member each further one needs a comma. A trailing comma makes the next
      // turn look for a key or value and fail on the closing character.
      do {
        if (c == '{') {
          Key();
          Expect(':');
        }
        SkipValue(depth + 1);
      } while (More(close));
    } else {
      const size_t start = pos_;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
              text_[pos_] == '+' || text_[pos_] == '.'))
        ++pos_;
      // At the end of the text Next gives '\0', which no scalar character matches, so that case
      // gets its own message.
      if (pos_ == start)
        Fail(c == '\0' ? "the text ends where a value should be" : "expected a value");
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// One value parsed by Qt; `offset` places its errors in the whole document.
QJsonValue ParseValue(std::string_view text, size_t offset) {
  // A bare scalar is no document to Qt: it goes into an array of one.
  QByteArray wrapped;
  wrapped.reserve(static_cast<qsizetype>(text.size() + 2));
  wrapped.append('[');
  wrapped.append(text.data(), static_cast<qsizetype>(text.size()));
  wrapped.append(']');
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
  // error.offset counts from the '[' added in front, so one is taken off to point into the
  // original text; the max keeps an error at the wrapper's start at the value's own offset.
  if (error.error != QJsonParseError::NoError)
    JsonWalker::FailAt(error.errorString().toStdString(),
                       offset + static_cast<size_t>(std::max(0, error.offset - 1)));
  return doc.array().at(0);
}

// The top level's members by name, where each value stands.
struct Part {
  // The member's source text and its byte offset in the whole dump, so errors from ParseValue
  // point into the dump; present marks that the member was seen.
  std::string_view text;
  size_t offset = 0;
  bool present = false;
};

}  // namespace

BaseImage ImageFromJson(std::string_view json) {
  // The whole document's shape first: nothing is built from a text that is
  // no JSON, and the records are counted without being parsed.
  JsonWalker walker(json);
  const char first = walker.Next();
  // A value that is not an object is still walked to its end, so text that is not JSON at all is
  // reported as such, and only valid JSON gets the not-an-object message.
  if (first != '{') {
    (void)walker.Value();
    if (!walker.AtEnd()) walker.Fail("text after the document");
    throw DumpError("the dump must be a JSON object");
  }
  // A repeated key writes over its Part, so the last one counts; unknown keys are walked and
  // dropped.
  Part format, headerPart, sectionsPart, recordsPart;
  qsizetype recordCount = 0;
  walker.Expect('{');
  if (walker.Next() == '}') {
    walker.Expect('}');
  } else {
    do {
      const size_t keyAt = walker.offset();
      std::string_view key = walker.Key();
      std::string decoded;
      if (key.find('\\') != std::string_view::npos) {
        decoded = ParseValue(json.substr(keyAt, key.size() + 2), keyAt).toString().toStdString();
        key = decoded;
      }
      walker.Expect(':');
      Part* part = key == "format"     ? &format
                   : key == "header"   ? &headerPart
                   : key == "sections" ? &sectionsPart
                   : key == "records"  ? &recordsPart
                                       : nullptr;
      const char opens = walker.Next();
      const size_t at = walker.offset();
      // Any element counts here; whether each one is an object is checked when the records are
      // read.
      if (part == &recordsPart && opens == '[') {
        // Walked element by element: the count is all this pass keeps.
        recordCount = 0;
        walker.Expect('[');
        if (walker.Next() == ']') {
          walker.Expect(']');
        } else {
          do {
            (void)walker.Value();
            ++recordCount;
          } while (walker.More(']'));
        }
        *part = {json.substr(at, walker.offset() - at), at, true};
      } else {
        const std::string_view value = walker.Value();
        if (part) *part = {value, at, true};
      }
    } while (walker.More('}'));
  }
  if (!walker.AtEnd()) walker.Fail("text after the document");

  // The small parts as Qt values; a missing one reads as undefined.
  QJsonObject top;
  // Only format, header and sections go through Qt here. A records array is stood for by an empty
  // QJsonArray, so dump.Array can check its presence and type without parsing every record; a
  // records value that is not an array is parsed, so Array reports its type.
  for (const auto& [name, part] : {std::pair{"format", &format}, std::pair{"header", &headerPart},
                                   std::pair{"sections", &sectionsPart}})
    if (part->present) top.insert(QLatin1String(name), ParseValue(part->text, part->offset));
  if (recordsPart.present && recordsPart.text.front() != '[')
    top.insert(QLatin1String("records"), ParseValue(recordsPart.text, recordsPart.offset));
  else if (recordsPart.present)
    top.insert(QLatin1String("records"), QJsonArray());
  const Context dump(top, "dump");
  if (const QString format = dump.String("format"); format != QLatin1String(DumpFormat))
    dump.Fail("\"format\" is \"" + format.toStdString() + "\", expected \"" + DumpFormat + "\"");

  BaseImage image;
  BaseHeader& hat = image.hat;
  const QJsonObject headerObject = dump.Object("header");
  const Context header(headerObject, "header");
  if (const QString magic = header.String("magic"); magic != QLatin1String("kbf"))
    header.Fail("\"magic\" is \"" + magic.toStdString() + "\"; a base has \"kbf\"");
  if (const int32_t version = header.Int32("version"); version != 1)
    header.Fail("\"version\" is " + std::to_string(version) + "; only version 1 exists");
  // The header starts from NewBaseHeader with the dump's saved date; the text fields and counts
  // read next are written into it. keyText is set before any text is scrambled, because
  // MakeSectionListText and CryptText take hat.
  NewBaseHeader(hat, header.Date("savedDate"));
  PutField(header, "keyText", KeyTextRoom, hat.keyText, sizeof hat.keyText, image.lostCharacters);
  PutField(header, "baseTitle", BaseTitleRoom, hat.baseTitle, sizeof hat.baseTitle,
           image.lostCharacters);
  hat.sectionCount = header.Int32("sectionCount");
  hat.recordCount = header.Int32("recordCount");
  hat.listLength = header.Int32("listLength");

  const QJsonArray sections = dump.Array("sections");
  std::vector<std::u16string> names;
  names.reserve(static_cast<size_t>(sections.size()));
  // Each name is checked in turn, with its place from 1 in the message.
  for (qsizetype i = 0; i < sections.size(); ++i) {
    const std::string where = "section " + std::to_string(i + 1);
    if (!sections[i].isString()) throw DumpError(where + ": a section name must be a string");
    names.push_back(ToU16(sections[i].toString()));
    if (names.back().find_first_of(u"\r\n") != std::u16string::npos)
      throw DumpError(where + ": the name holds a line break, which would split the section list");
    Encode(sections[i].toString(), image.lostCharacters);  // only to count what is lost
  }
  // Each pair holds the earlier and the repeated section's places, both counted from 1, so the
  // repeat's name is names[second - 1].
  if (const auto repeats = RepeatedNames(names); !repeats.empty())
    throw DumpError("section " + std::to_string(repeats[0].second) + ": the name \"" +
                    text::ToQString(names[repeats[0].second - 1]).toStdString() +
                    "\" is the name of section " + std::to_string(repeats[0].first) +
                    " already (names are compared in code page 1251, where '?' stands for "
                    "each character it cannot hold)");
  image.listText = MakeSectionListText(names, hat);

  (void)dump.Array("records");  // there, and an array
  // recordCount is the walker's count, so the header must match the elements actually present: a
  // recordCount of 5 with four records fails.
  if (recordCount != hat.recordCount)
    header.Fail("\"recordCount\" is " + std::to_string(hat.recordCount) +
                " but \"records\" holds " + std::to_string(recordCount) + " records");
  // The program sizes its table as recordCount + SpareSlots.
  if (hat.recordCount > std::numeric_limits<int32_t>::max() - SpareSlots)
    header.Fail("\"recordCount\" is beyond any base");
  // Slot 0 stays unused and records go in 1..recordCount, so three records give a table of four.
  image.table.resize(static_cast<size_t>(recordCount) + 1);
  // Each record parsed by itself, straight into its slot.
  JsonWalker records(recordsPart.text);
  records.Expect('[');
  for (qsizetype i = 0; i < recordCount; ++i) {
    if (i > 0) records.Expect(',');
    const char opens = records.Next();
    const size_t at = records.offset();
    const std::string_view element = records.Value();
    const std::string where = "record " + std::to_string(i + 1);
    // The first character decides the object check, so an element that is not an object fails
    // before Qt parses it.
    if (opens != '{') throw DumpError(where + ": a record must be an object");
    const QJsonObject object = ParseValue(element, recordsPart.offset + at).toObject();
    const Context record(object, where);
    SubsectionRecord& rec = image.table[static_cast<size_t>(i) + 1];
    rec.section = record.Int32("section");
    // A record of no listed section would be in the base but never shown.
    if (rec.section < 1 || static_cast<size_t>(rec.section) > names.size())
      record.Fail("\"section\" is " + std::to_string(rec.section) +
                  (names.empty() ? std::string(", but \"sections\" is empty")
                                 : ", not a place in \"sections\" (1 to " +
                                       std::to_string(names.size()) + ")"));
    rec.position = record.Int32("position");
    // Each text is encoded to code page 1251, counting lost characters, then scrambled by
    // CryptText under the header whose keyText is already set.
    rec.name = CryptText(Encode(record.String("name"), image.lostCharacters), hat);
    rec.description = CryptText(Encode(record.String("description"), image.lostCharacters), hat);
    rec.example = CryptText(Encode(record.String("example"), image.lostCharacters), hat);
  }
  return image;
}

}  // namespace solvir::kbf

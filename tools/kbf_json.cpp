#include "kbf_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "codepage.h"
#include "section_list.h"

namespace solvir::kbf {
namespace {

constexpr size_t KeyTextRoom = sizeof(BaseHeader::keyText) - 1;
constexpr size_t BaseTitleRoom = sizeof(BaseHeader::baseTitle) - 1;

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

QString Plain(std::string_view scrambled, const BaseHeader& hat) {
  return ToQString(FromBaseText(CryptText(scrambled, hat)));
}

// JSON has no NaN or infinity; a damaged date still has to survive a round trip.
QJsonValue DateValue(double date) {
  if (std::isnan(date)) return QStringLiteral("NaN");
  if (std::isinf(date)) return date > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  return date;
}

std::string Quoted(const char* key) {
  return std::string("\"") + key + "\"";
}

// Where a value sits, for the messages: "header", "record 3", ...
class Context {
 public:
  Context(const QJsonObject& object, std::string where)
      : object_(object), where_(std::move(where)) {}

  [[noreturn]] void Fail(const std::string& what) const { throw DumpError(where_ + ": " + what); }

  QJsonValue Value(const char* key) const {
    const QJsonValue value = object_.value(QLatin1String(key));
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
    if (value.isDouble()) return value.toDouble();
    const QString text = value.toString();
    if (text == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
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
  const BaseText bytes = Encode(header.String(key), lost);
  if (bytes.find('\0') != BaseText::npos)
    header.Fail(Quoted(key) + " must not contain a zero character");
  if (bytes.size() > room)
    header.Fail(Quoted(key) + " takes " + std::to_string(bytes.size()) +
                " bytes in code page 1251, more than the " + std::to_string(room) +
                " its field holds");
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), bytes.size());
}

}  // namespace

QJsonObject DumpBase(const ParsedBase& base) {
  const BaseHeader& hat = base.hat;
  QJsonObject header;
  header.insert("magic",
                QString::fromLatin1(hat.magic, static_cast<qsizetype>(strnlen(hat.magic, 4))));
  header.insert("version", hat.version);
  header.insert("savedDate", DateValue(hat.savedDate));
  header.insert("keyText", ToQString(FromBaseText(KeyTextOf(hat))));
  header.insert("baseTitle", ToQString(FromBaseText(BaseTitleOf(hat))));
  header.insert("sectionCount", hat.sectionCount);
  header.insert("recordCount", hat.recordCount);
  header.insert("listLength", base.headerListLength);

  QJsonArray sections;
  for (const std::u16string& name : ReadSectionListText(base.listText, hat))
    sections.append(ToQString(name));

  QJsonArray records;
  for (const SubsectionRecord& rec : base.records) {
    QJsonObject record;
    record.insert("section", rec.section);
    record.insert("position", rec.position);
    record.insert("name", Plain(rec.name, hat));
    record.insert("description", Plain(rec.description, hat));
    record.insert("example", Plain(rec.example, hat));
    records.append(record);
  }

  QJsonObject dump;
  dump.insert("format", QLatin1String(DumpFormat));
  dump.insert("header", header);
  dump.insert("sections", sections);
  dump.insert("records", records);
  return dump;
}

BaseImage ImageFromDump(const QJsonDocument& doc) {
  if (!doc.isObject()) throw DumpError("the dump must be a JSON object");
  const QJsonObject top = doc.object();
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
  for (qsizetype i = 0; i < sections.size(); ++i) {
    const std::string where = "section " + std::to_string(i + 1);
    if (!sections[i].isString()) throw DumpError(where + ": a section name must be a string");
    names.push_back(ToU16(sections[i].toString()));
    if (names.back().find_first_of(u"\r\n") != std::u16string::npos)
      throw DumpError(where + ": the name holds a line break, which would split the section list");
    Encode(sections[i].toString(), image.lostCharacters);  // only to count what is lost
  }
  if (const auto repeats = RepeatedNames(names); !repeats.empty())
    throw DumpError("section " + std::to_string(repeats[0].second) + ": the name \"" +
                    ToQString(names[repeats[0].second - 1]).toStdString() +
                    "\" is the name of section " + std::to_string(repeats[0].first) +
                    " already (names are compared in code page 1251, where '?' stands for "
                    "each character it cannot hold)");
  image.listText = MakeSectionListText(names, hat);

  const QJsonArray records = dump.Array("records");
  if (records.size() != hat.recordCount)
    header.Fail("\"recordCount\" is " + std::to_string(hat.recordCount) +
                " but \"records\" holds " + std::to_string(records.size()) + " records");
  // The program sizes its table as recordCount + SpareSlots.
  if (hat.recordCount > std::numeric_limits<int32_t>::max() - SpareSlots)
    header.Fail("\"recordCount\" is beyond any base");
  image.records.reserve(static_cast<size_t>(records.size()));
  for (qsizetype i = 0; i < records.size(); ++i) {
    const std::string where = "record " + std::to_string(i + 1);
    if (!records[i].isObject()) throw DumpError(where + ": a record must be an object");
    const QJsonObject object = records[i].toObject();
    const Context record(object, where);
    SubsectionRecord& rec = image.records.emplace_back();
    rec.section = record.Int32("section");
    // A record of no listed section would be in the base but never shown.
    if (rec.section < 1 || static_cast<size_t>(rec.section) > names.size())
      record.Fail("\"section\" is " + std::to_string(rec.section) +
                  (names.empty() ? std::string(", but \"sections\" is empty")
                                 : ", not a place in \"sections\" (1 to " +
                                       std::to_string(names.size()) + ")"));
    rec.position = record.Int32("position");
    rec.name = CryptText(Encode(record.String("name"), image.lostCharacters), hat);
    rec.description = CryptText(Encode(record.String("description"), image.lostCharacters), hat);
    rec.example = CryptText(Encode(record.String("example"), image.lostCharacters), hat);
  }
  return image;
}

}  // namespace solvir::kbf

// libFuzzer target over the JSON a base is imported from (`solvir-kbf
// import`): ImageFromJson on any bytes. Besides the sanitizers and the
// fuzzer's memory and time limits, the target aborts when an image it accepts
// disagrees with the dump: a record count the table does not hold, or a
// section list that does not read back as the dump's sections. (The header's
// section count is the file's own field and is kept as the dump gives it.)
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "store/section_list.h"
#include "tools/kbf_json.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "json_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace solvir;
  kbf::BaseImage image;
  try {
    image = kbf::ImageFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;  // refused with a message: what a bad dump must get
  }
  Check(image.hat.recordCount >= 0, "a negative record count");
  Check(image.table.size() > static_cast<size_t>(image.hat.recordCount),
        "the table holds fewer slots than the records counted");
  const QJsonArray given = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data),
                                                              static_cast<qsizetype>(size)))
                               .object()
                               .value(QLatin1String("sections"))
                               .toArray();
  const auto sections = ReadSectionListText(image.listText, image.hat);
  Check(sections.size() == static_cast<size_t>(given.size()),
        "the section list does not read back as the dump's sections");
  return 0;
}

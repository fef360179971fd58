// solvir-genbase: writes a realistic base of a given shape, for benchmarks and
// for trying the program on a big catalogue.
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/generate.h"

namespace {

// Printed for -h and --help, and appended to the messages for a missing value, an unknown option,
// a second FILE or missing required arguments.
constexpr const char* Usage =
    "usage: solvir-genbase FILE --sections S --per-section P [--skew N] [--seed X] [--force]\n"
    "\n"
    "Writes a base of S sections with P subsections each; --skew N adds one more\n"
    "section with N subsections. The texts depend only on the numbers and the\n"
    "seed (default 1); the header carries today's date. An existing FILE is left\n"
    "alone unless --force is given.\n";

// The whole text must be the number: from_chars stops at the first non-digit, so "12x" leaves ptr
// short of end and fails. A value out of T's range fails through ec. For the unsigned seed, "-1"
// does not parse at all.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Returns 2 so main can return it directly as the usage exit status.
int Fail(const std::string& message) {
  std::fprintf(stderr, "solvir-genbase: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  solvir::bench::BaseShape shape;
  bool haveSections = false;
  bool havePerSection = false;
  bool force = false;

  // Options and FILE may come in any order; a value option consumes the next argument.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (arg == "--force") {
      force = true;
      continue;
    }
    const bool takesValue =
        arg == "--sections" || arg == "--per-section" || arg == "--skew" || arg == "--seed";
    if (takesValue) {
      // A value option given last has nothing to read.
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value\n" + Usage);
      const std::string_view value = argv[++i];
      bool ok;
      if (arg == "--seed") {
        ok = ParseNumber(value, shape.seed);
      } else if (arg == "--sections") {
        // from_chars accepts a leading minus for signed types, so negative counts are rejected
        // here.
        ok = ParseNumber(value, shape.sections) && shape.sections >= 0;
        haveSections = true;
      } else if (arg == "--per-section") {
        ok = ParseNumber(value, shape.perSection) && shape.perSection >= 0;
        havePerSection = true;
      } else {
        ok = ParseNumber(value, shape.skew) && shape.skew >= 0;
      }
      if (!ok)
        return Fail(std::string(arg) + " takes a whole number of 0 or more, not \"" +
                    std::string(value) + "\"");
      continue;
    }
    // Every other argument starting with "-", including "-" alone, is an option, so FILE cannot
    // start with a dash.
    if (arg.starts_with("-")) return Fail("unknown option " + std::string(arg) + "\n" + Usage);
    if (!file.empty()) return Fail("only one FILE, please\n" + std::string(Usage));
    file = arg;
  }
  // FILE, --sections and --per-section are required; --skew and --seed keep their defaults.
  if (file.empty() || !haveSections || !havePerSection) return Fail(std::string("\n") + Usage);

  struct stat st {};
  // Anything existing at the name, file or folder, stops the run unless --force is given.
  if (!force && ::stat(file.c_str(), &st) == 0)
    return Fail(file + " already exists; give --force to replace it");

  try {
    solvir::bench::GeneratedBase base = solvir::bench::GenerateBase(shape);
    solvir::bench::SaveGeneratedBase(file, base);
    // The size is read back only for the report; if stat fails, 0 bytes are reported.
    if (::stat(file.c_str(), &st) != 0) st.st_size = 0;
    std::printf("%s: %lld sections, %lld records, %lld bytes\n", file.c_str(),
                static_cast<long long>(shape.SectionCount()),
                static_cast<long long>(shape.RecordCount()), static_cast<long long>(st.st_size));
  } catch (const std::exception& e) {
    // An invalid shape from GenerateBase, or a failure while saving, ends with exit status 2 like
    // the usage errors.
    return Fail(e.what());
  }
  return 0;
}

// The search engine on a base of 100,000 records (about 100 MB): a word found
// nowhere, so that every byte of every text is looked at, against one memchr
// pass over the same bytes; the name search run at every keystroke of a word
// being typed; and a common word with thousands of results.
//
// Every figure is the CPU time of the measuring thread: the work is all CPU
// and memory, and on a shared machine wall time mostly measured the other
// processes (the same run gave 1.5 and 3.1 times memchr).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "bench/generate.h"
#include "bench/raw_io.h"
#include "search/search.h"
#include "bench/summary.h"

namespace {

namespace fs = std::filesystem;
using namespace solvir;

constexpr bench::BaseShape Shape{.sections = 250, .perSection = 400, .skew = 0, .seed = 1};
constexpr int Repetitions = 5;

// Russian words the generator never writes: the first, "программист", shares
// its first eight letters with "программы", which the texts hold thousands of
// times, so the scanner pays for its near-misses too.
constexpr std::u16string_view Absent = u"программист";
constexpr std::u16string_view Typed = u"сохранение";
constexpr std::u16string_view Common = u"шифрование";

class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }

  std::string dir;
  std::unique_ptr<Catalog> catalog;
  std::vector<std::string_view> texts;  // every text of every record, scrambled
  std::vector<std::string_view> names;
  int64_t textBytes = 0;
  int64_t nameBytes = 0;
  int rareByte = 0;  // the byte memchr looks for: the one the texts hold least

  ~Fixture() {
    catalog.reset();
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }

 private:
  Fixture() {
    dir = bench::MakeTempDirectory("solvir-search-bench");
    const std::string path = dir + "/base.kbf";
    std::fprintf(stderr, "Generating a base of %lld records ...\n",
                 static_cast<long long>(Shape.RecordCount()));
    {
      bench::GeneratedBase base = bench::GenerateBase(Shape);
      bench::SaveGeneratedBase(path, base);
    }
    catalog = std::make_unique<Catalog>(path);
    catalog->OpenForReading();
    std::array<int64_t, 256> counts{};
    for (int32_t slot = 1; slot <= catalog->RecordCount(); ++slot) {
      const SubsectionRecord& r = catalog->Record(slot);
      texts.insert(texts.end(), {r.name, r.description, r.example});
      names.push_back(r.name);
      nameBytes += static_cast<int64_t>(r.name.size());
    }
    for (std::string_view t : texts) {
      textBytes += static_cast<int64_t>(t.size());
      for (char c : t) ++counts[static_cast<unsigned char>(c)];
    }
    rareByte = static_cast<int>(std::min_element(counts.begin(), counts.end()) - counts.begin());
    std::fprintf(stderr,
                 "Base: %d records, %.1f MB of texts (%.1f MB names), memchr looks for 0x%02X "
                 "(%lld times)\n",
                 catalog->RecordCount(), static_cast<double>(textBytes) / 1e6,
                 static_cast<double>(nameBytes) / 1e6, rareByte,
                 static_cast<long long>(counts[static_cast<size_t>(rareByte)]));
  }
};

template <typename Body>
void Guarded(benchmark::State& state, Body body) {
  try {
    body(Fixture::Get());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// One memchr pass over every text, restarting behind each byte it finds.
int64_t MemchrPass(const std::vector<std::string_view>& texts, int byte) {
  int64_t found = 0;
  for (std::string_view t : texts) {
    const char* p = t.data();
    const char* end = p + t.size();
    while (p < end) {
      const void* at = std::memchr(p, byte, static_cast<size_t>(end - p));
      if (!at) break;
      ++found;
      p = static_cast<const char*>(at) + 1;
    }
  }
  return found;
}

double ThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs `body` once per iteration and reports its CPU time.
template <typename Body>
void TimeCpu(benchmark::State& state, Body body) {
  for (auto _ : state) {
    const double start = ThreadSeconds();
    body();
    state.SetIterationTime(ThreadSeconds() - start);
  }
}

void NoMatch(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const search::Query query(Absent);
    if (!search::Find(*f.catalog, query).empty())
      throw std::runtime_error("the absent word was found");
    TimeCpu(state, [&] { benchmark::DoNotOptimize(search::Find(*f.catalog, query).data()); });
    state.SetBytesProcessed(state.iterations() * f.textBytes);
  });
}

void NoMatchMemchr(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    TimeCpu(state, [&] { benchmark::DoNotOptimize(MemchrPass(f.texts, f.rareByte)); });
    state.SetBytesProcessed(state.iterations() * f.textBytes);
  });
}

// The figure is the slowest keystroke of typing the word: each prefix is
// looked for in the names of sections and subsections, as the window does
// while the user types.
void Keystrokes(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    size_t results = 0;
    for (auto _ : state) {
      double slowest = 0;
      for (size_t n = 1; n <= Typed.size(); ++n) {
        const double start = ThreadSeconds();
        const std::vector<search::Hit> hits = search::Find(
            *f.catalog, search::Query(Typed.substr(0, n)), search::InName | search::InSection);
        slowest = std::max(slowest, ThreadSeconds() - start);
        if (n == 1) results = hits.size();
      }
      state.SetIterationTime(slowest);
    }
    state.counters["first_key_hits"] = static_cast<double>(results);
  });
}

void KeystrokeMemchr(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    TimeCpu(state, [&] { benchmark::DoNotOptimize(MemchrPass(f.names, f.rareByte)); });
  });
}

void CommonWord(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const search::Query query(Common);
    size_t results = 0;
    TimeCpu(state, [&] {
      const std::vector<search::Hit> hits = search::Find(*f.catalog, query);
      results = hits.size();
      benchmark::DoNotOptimize(hits.data());
    });
    state.counters["hits"] = static_cast<double>(results);
  });
}

void Register() {
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Search_no_match", NoMatch)->UseManualTime()->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Search_no_match_raw_memchr", NoMatchMemchr)
      ->UseManualTime()
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Search_keystroke", Keystrokes)->UseManualTime()->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Search_keystroke_raw_memchr", KeystrokeMemchr)
      ->UseManualTime()
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Search_common_word", CommonWord)
      ->UseManualTime()
      ->Unit(kMillisecond);
}

bool PrintSummary(const bench::SummaryReporter& r) {
  std::vector<bench::SummaryRow> rows;
  const std::optional<bench::SummaryRow> all[] = {
      bench::PairRow(r, "search, word found nowhere / memchr", "Search_no_match",
                     "Search_no_match_raw_memchr", 3.0, false),
      bench::PairRow(r, "search names, slowest keystroke / memchr", "Search_keystroke",
                     "Search_keystroke_raw_memchr", 0.016, true),
      bench::PairRow(r, "search, common word / memchr of all texts", "Search_common_word",
                     "Search_no_match_raw_memchr", 0.050, true),
  };
  for (const auto& row : all)
    if (row) rows.push_back(*row);
  return bench::PrintSummary(rows);
}

}  // namespace

int main(int argc, char** argv) {
  bool color = false;
  if (!bench::InitializeBenchmarks(argc, argv, Repetitions, color)) return 2;
  Register();
  bench::SummaryReporter reporter(color);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return PrintSummary(reporter) ? 0 : 1;
}

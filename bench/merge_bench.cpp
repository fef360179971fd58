// The three-way merge on bases of 100,000 records (about 100 MB each) where
// each of two computers changed 1% of the subsections (texts changed, some
// added, some deleted), against loading the two bases it merges. Measured:
// the three loaded bases read into the merge's form (as the tool reads them), and the
// merge itself; the files are read outside the timing on both sides of the
// pair only where the reference reads them.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/raw_io.h"
#include "bench/summary.h"
#include "catalog/catalog.h"
#include "catalog/merge.h"

namespace {

namespace fs = std::filesystem;
using namespace solvir;
// Every figure is the CPU time of the measuring thread, the kernel's reading
// of the files included: on a shared machine wall time mostly measures the
// other processes.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
};

constexpr bench::BaseShape Shape{.sections = 250, .perSection = 400, .skew = 0, .seed = 1};
constexpr int Repetitions = 5;

double Seconds(Clock::time_point start) {
  return Clock::now() - start;
}

// One computer's 1%: every hundredth subsection from `offset` gets a new
// description, and every thousandth a new record beside it or is deleted.
void Change(bench::GeneratedBase& base, int offset) {
  RecordTable& table = base.store.table;
  BaseHeader& hat = base.store.header;
  std::vector<SubsectionRecord> changed(1);
  for (int32_t slot = 1; slot <= hat.recordCount; ++slot) {
    SubsectionRecord record = table[static_cast<size_t>(slot)];
    if (slot % 1000 == offset) continue;  // deleted
    if (slot % 100 == offset) {
      const BaseText plain =
          CryptText(record.description, hat) + "\r\nправка " + std::to_string(offset);
      record.description = CryptText(plain, hat);
    }
    changed.push_back(record);
    if (slot % 1000 == offset + 50)
      changed.push_back(
          bench::GenerateRecord(static_cast<uint64_t>(slot * 10 + offset), record.section, 0, hat));
  }
  hat.recordCount = static_cast<int32_t>(changed.size() - 1);
  // The copies own their texts: the table no longer needs the file's bytes.
  table = RecordTable(changed.size());
  for (size_t slot = 0; slot < changed.size(); ++slot) table[slot] = std::move(changed[slot]);
}

class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  std::string dir, ancestor, ours, theirs;
  std::unique_ptr<Catalog> loaded[3];  // ancestor, ours, theirs

  ~Fixture() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }

 private:
  Fixture() {
    dir = bench::MakeTempDirectory("solvir-merge-bench");
    ancestor = dir + "/ancestor.kbf";
    ours = dir + "/ours.kbf";
    theirs = dir + "/theirs.kbf";
    std::fprintf(stderr, "Generating three bases of %lld records ...\n",
                 static_cast<long long>(Shape.RecordCount()));
    const std::pair<std::string, int> files[] = {{ancestor, -1}, {ours, 3}, {theirs, 7}};
    for (const auto& [file, offset] : files) {
      bench::GeneratedBase base = bench::GenerateBase(Shape);
      if (offset >= 0) Change(base, offset);
      bench::SaveGeneratedBase(file, base);
    }
    int i = 0;
    for (const std::string& file : {ancestor, ours, theirs}) {
      loaded[i] = std::make_unique<Catalog>(file);
      loaded[i++]->OpenForReading();
    }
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

void Merge(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    size_t events = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      const PlainBase o = ReadStoredBase(*f.loaded[0]);
      const PlainBase a = ReadStoredBase(*f.loaded[1]);
      const PlainBase b = ReadStoredBase(*f.loaded[2]);
      const MergeResult result = MergeBases(&o, a, b);
      state.SetIterationTime(Seconds(start));
      events = result.events.size();
      benchmark::DoNotOptimize(result.base.subsections.data());
    }
    state.counters["events"] = static_cast<double>(events);
  });
}

void LoadBoth(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    for (auto _ : state) {
      Catalog ours(f.ours);
      Catalog theirs(f.theirs);
      const auto start = Clock::now();
      ours.OpenForReading();
      theirs.OpenForReading();
      state.SetIterationTime(Seconds(start));
      benchmark::DoNotOptimize(ours.RecordCount() + theirs.RecordCount());
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  bool color = false;
  if (!bench::InitializeBenchmarks(argc, argv, Repetitions, color)) return 2;
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Merge_100000_one_percent", Merge)
      ->UseManualTime()
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Merge_raw_load_both", LoadBoth)
      ->UseManualTime()
      ->Unit(kMillisecond);
  bench::SummaryReporter reporter(color);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::vector<bench::SummaryRow> rows;
  if (auto row = bench::PairRow(reporter, "merge, 2 x 1% changed / loading both",
                                "Merge_100000_one_percent", "Merge_raw_load_both", 2.0))
    rows.push_back(*row);
  return bench::PrintSummary(rows) ? 0 : 1;
}

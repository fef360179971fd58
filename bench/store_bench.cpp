// The base store on a base of 100,000 records (about 100 MB), each routine
// beside the plain work it cannot avoid: copying the texts, reading the file,
// writing it with the same flush and rename, appending to a small base. The
// summary after the run gives the ratio of every pair against its limit.
//
// The base is generated once per process into a temporary directory, or copied
// from $SOLVIR_BENCH_BASE (generated there first when that file is missing).
// Nothing outside the temporary directory is ever written to, except that once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"
#include "store/file_io.h"
#include "bench/generate.h"
#include "bench/raw_io.h"
#include "bench/summary.h"

namespace {

namespace fs = std::filesystem;
using namespace solvir;
using solvir::bench::ReadWholeFile;
using solvir::bench::WriteRaw;

constexpr bench::BaseShape BigShape{.sections = 250, .perSection = 400, .skew = 0, .seed = 1};
constexpr bench::BaseShape SmallShape{.sections = 10, .perSection = 10, .skew = 0, .seed = 1};
// Every save flushes 100 MB and every append flushes twice: a fixed, modest
// number of them keeps the whole run within a minute or so.
constexpr int SaveIterations = 4;
constexpr int AppendIterations = 40;
constexpr int Repetitions = 5;

void SyncFile(const std::string& name) {
  io::File file = io::File::OpenReadWrite(name);
  file.Sync();
  file.Close();
}

// A copy that is on disk before any timing starts, so that no write-back of
// it lands inside a measured flush.
void CopyDurably(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  SyncFile(to);
}

// Starts a flushing benchmark on a quiet disk: what earlier ones left to write
// back, or to discard after a rename dropped a 100 MB file, is done first.
void SettleDisk() {
  ::sync();
}

// Everything the benchmarks share, made on first use.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }

  std::string dir;
  std::string basePath;       // the 100,000-record base; only ever read
  std::string smallPath;      // a 100-record base, grown by the append benchmark
  std::string bigAppendPath;  // a copy of the big base, grown by the append benchmark
  std::string fileBytes;      // the big base's bytes
  BaseStore loaded;           // the big base as the window holds it
  BaseText listText;
  std::vector<std::string_view> texts;  // every text of the loaded base
  int64_t textBytes = 0;
  std::vector<SubsectionRecord> newRecords;  // what the append benchmarks add

  ~Fixture() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }

 private:
  Fixture() {
    dir = solvir::bench::MakeTempDirectory("solvir-bench");
    try {
      Build();
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
      throw;
    }
  }

  void Build() {
    basePath = dir + "/base.kbf";
    smallPath = dir + "/append-100.kbf";
    bigAppendPath = dir + "/append-100000.kbf";

    const char* reuse = std::getenv("SOLVIR_BENCH_BASE");
    if (reuse && *reuse) {
      if (!fs::exists(reuse)) {
        std::fprintf(stderr, "Generating %s ...\n", reuse);
        bench::GeneratedBase big = bench::GenerateBase(BigShape);
        bench::SaveGeneratedBase(reuse, big);
      }
      CopyDurably(reuse, basePath);
    } else {
      std::fprintf(stderr, "Generating a base of %lld records ...\n",
                   static_cast<long long>(BigShape.RecordCount()));
      bench::GeneratedBase big = bench::GenerateBase(BigShape);
      bench::SaveGeneratedBase(basePath, big);
    }
    CopyDurably(basePath, bigAppendPath);
    bench::GeneratedBase small = bench::GenerateBase(SmallShape);
    bench::SaveGeneratedBase(smallPath, small);

    if (!ReadBaseHeader(basePath, loaded.header))
      throw std::runtime_error(basePath + " is missing");
    loaded.AllocateTable();
    LoadBase(basePath, listText, loaded.table, loaded.header);
    fileBytes = ReadWholeFile(basePath);

    texts.emplace_back(listText);
    for (int32_t i = 1; i <= loaded.header.recordCount; ++i) {
      const SubsectionRecord& rec = loaded.table[static_cast<size_t>(i)];
      texts.insert(texts.end(), {rec.name, rec.description, rec.example});
    }
    for (std::string_view t : texts) textBytes += static_cast<int64_t>(t.size());

    for (uint64_t seed = 1; seed <= 16; ++seed)
      newRecords.push_back(bench::GenerateRecord(seed, 1, 1, loaded.header));

    std::fprintf(stderr, "Base: %d records, %zu texts, %.1f MB in %s\n", loaded.header.recordCount,
                 texts.size(), fileBytes.size() / 1e6, dir.c_str());
  }
};

// Runs `body`, turning a failure into a skipped benchmark with its reason.
template <typename Body>
void Guarded(benchmark::State& state, Body body) {
  try {
    body(Fixture::Get());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// --- CryptText over every text of the base, against copying the same bytes.

void CryptTexts(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    for (auto _ : state) {
      for (std::string_view t : f.texts) {
        BaseText out = CryptText(t, f.loaded.header);
        benchmark::DoNotOptimize(out.data());
      }
    }
    state.SetBytesProcessed(state.iterations() * f.textBytes);
  });
}

void CopyTexts(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    for (auto _ : state) {
      for (std::string_view t : f.texts) {
        std::string out(t);
        benchmark::DoNotOptimize(out.data());
      }
    }
    state.SetBytesProcessed(state.iterations() * f.textBytes);
  });
}

// --- LoadBase into a fresh table, as at start-up, against reading the file
// into one string with one read. Only the load itself is timed: making the
// empty table and freeing the results are left out on both sides.

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void LoadWholeBase(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    for (auto _ : state) {
      BaseStore store;
      store.header.recordCount = f.loaded.header.recordCount;
      store.AllocateTable();
      BaseText list;
      const auto start = Clock::now();
      LoadBase(f.basePath, list, store.table, store.header);
      state.SetIterationTime(Seconds(start));
      benchmark::DoNotOptimize(store.table.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.fileBytes.size()));
  });
}

void ReadFileBytes(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    for (auto _ : state) {
      const auto start = Clock::now();
      const int fd = ::open(f.basePath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw std::runtime_error("cannot open " + f.basePath);
      const off_t size = ::lseek(fd, 0, SEEK_END);
      std::string bytes;
      bytes.resize(static_cast<size_t>(size));
      const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
      ::close(fd);
      state.SetIterationTime(Seconds(start));
      if (got != size) throw std::runtime_error("short read of " + f.basePath);
      benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.fileBytes.size()));
  });
}

// --- SaveBase of the loaded base, against writing its bytes in one piece to a
// new file beside the target, flushing, renaming over it and flushing the
// directory: the same steps, without the encoding. Each side replaces its own
// 100 MB file, so both pay for dropping the old one.

void SaveWholeBase(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const std::string target = f.dir + "/save-store.kbf";
    SaveBase(target, f.listText, f.loaded.table, f.loaded.header, -1, -1);  // the file to replace
    SettleDisk();
    for (auto _ : state) SaveBase(target, f.listText, f.loaded.table, f.loaded.header, -1, -1);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.fileBytes.size()));
  });
}

void WriteFileBytes(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const std::string target = f.dir + "/save-raw.kbf";
    WriteRaw(target, f.fileBytes);
    SettleDisk();
    for (auto _ : state) WriteRaw(target, f.fileBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.fileBytes.size()));
  });
}

// --- AppendRecord on the big base against the same on a 100-record base: the
// cost of an addition must not grow with the base.

void AppendTo(benchmark::State& state, std::string Fixture::*file) {
  Guarded(state, [&](Fixture& f) {
    const std::string& path = f.*file;
    BaseHeader hat{};
    if (!ReadBaseHeader(path, hat)) throw std::runtime_error(path + " is missing");
    // Where the records end is known to whoever opened the base, as the
    // window's base file knows it: the append never reads the base.
    int64_t end = ParseBaseFile(path).end;
    size_t next = 0;
    SettleDisk();
    for (auto _ : state) {
      ++hat.recordCount;
      end = AppendRecord(path, f.newRecords[next++ % f.newRecords.size()], hat, end);
    }
  });
}

void AppendToBig(benchmark::State& state) {
  AppendTo(state, &Fixture::bigAppendPath);
}
void AppendToSmall(benchmark::State& state) {
  AppendTo(state, &Fixture::smallPath);
}

// --- The pairs and their limits.

struct Pair {
  const char* target;
  const char* store;
  const char* raw;
  double limit;
};

constexpr Pair Pairs[] = {
    {"CryptText / copy", "CryptText", "CryptText_raw_copy", 2.0},
    {"LoadBase / read", "LoadBase", "LoadBase_raw_read", 2.0},
    {"SaveBase / write+fsync+rename", "SaveBase", "SaveBase_raw_write", 1.5},
    {"AppendRecord 100000 / 100 rec.", "AppendRecord_100000", "AppendRecord_100", 2.0},
};

// The order matters: the flushing pairs come last and the 100 MB rewrites at
// the very end, because the disk is slow for a while after one of them. With
// random interleaving the append figures swung fivefold for that reason.
void Register() {
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark("CryptText", CryptTexts)->UseRealTime()->Unit(kMillisecond);
  benchmark::RegisterBenchmark("CryptText_raw_copy", CopyTexts)->UseRealTime()->Unit(kMillisecond);
  benchmark::RegisterBenchmark("LoadBase", LoadWholeBase)->UseManualTime()->Unit(kMillisecond);
  benchmark::RegisterBenchmark("LoadBase_raw_read", ReadFileBytes)
      ->UseManualTime()
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("AppendRecord_100000", AppendToBig)
      ->UseRealTime()
      ->Iterations(AppendIterations)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("AppendRecord_100", AppendToSmall)
      ->UseRealTime()
      ->Iterations(AppendIterations)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("SaveBase", SaveWholeBase)
      ->UseRealTime()
      ->Iterations(SaveIterations)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("SaveBase_raw_write", WriteFileBytes)
      ->UseRealTime()
      ->Iterations(SaveIterations)
      ->Unit(kMillisecond);
}

// Prints the table; false when a pair missed its limit.
bool PrintSummary(const bench::SummaryReporter& reporter) {
  std::vector<bench::SummaryRow> rows;
  for (const Pair& pair : Pairs)
    if (auto row = bench::PairRow(reporter, pair.target, pair.store, pair.raw, pair.limit))
      rows.push_back(*row);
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

// What the benchmark programs share for their summaries: a console reporter
// that keeps each benchmark's figure, and the rows of the one table bench/run
// prints at the end of a whole run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace solvir::bench {

// The console output as usual, and per benchmark the figure the summary uses:
// the median of the repetitions, or the one run when there are none.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.error_occurred) {
        failed_.insert(name);
        continue;
      }
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") median_[name] = seconds;
      } else {
        single_[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  bool Failed(const std::string& name) const { return failed_.count(name) != 0; }

  bool Find(const std::string& name, double& seconds) const {
    for (const auto* figures : {&median_, &single_}) {
      if (auto it = figures->find(name); it != figures->end()) {
        seconds = it->second;
        return true;
      }
    }
    return false;
  }

 private:
  std::map<std::string, double> median_;
  std::map<std::string, double> single_;
  std::set<std::string> failed_;
};

// One line of the final table. `result` is PASS, MISS or ERROR.
struct SummaryRow {
  std::string target;
  std::string measured;
  std::string reference;
  std::string ratio;
  std::string limit;
  std::string result;
};

inline std::string Millis(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  return text;
}

inline std::string Fixed(double value, const char* format = "%.2f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The row of a measured benchmark beside its reference: the ratio against
// `limit` times, or with `absolute` the figure against `limit` seconds.
// ERROR when either failed; none when the filter left them out.
inline std::optional<SummaryRow> PairRow(const SummaryReporter& r, const std::string& target,
                                         const std::string& measured, const std::string& reference,
                                         double limit, bool absolute = false) {
  SummaryRow row{
      target, "-", "-", "-", absolute ? Fixed(limit * 1e3, "%.0f ms") : Fixed(limit, "%.1fx"),
      "ERROR"};
  double m = 0;
  double w = 0;
  if (r.Failed(measured) || r.Failed(reference)) return row;
  if (!r.Find(measured, m) || !r.Find(reference, w)) return std::nullopt;
  row.measured = Millis(m);
  row.reference = Millis(w);
  row.ratio = w > 0 ? Fixed(m / w) : "-";
  const bool met = absolute ? m <= limit : w > 0 && m / w <= limit;
  row.result = met ? "PASS" : "MISS";
  return row;
}

// Prints the rows as a table and, when $SOLVIR_BENCH_SUMMARY names a file,
// appends them there tab-separated, for bench/run to gather the table of the
// whole run. False when a row is not a PASS.
inline bool PrintSummary(const std::vector<SummaryRow>& rows) {
  bool allMet = true;
  std::printf("\n%-44s %14s %14s %7s %9s  %s\n", "target", "measured", "reference", "ratio",
              "limit", "result");
  for (const SummaryRow& r : rows) {
    allMet = allMet && r.result == "PASS";
    std::printf("%-44s %14s %14s %7s %9s  %s\n", r.target.c_str(), r.measured.c_str(),
                r.reference.c_str(), r.ratio.c_str(), r.limit.c_str(), r.result.c_str());
  }
  std::fflush(stdout);
  const char* file = std::getenv("SOLVIR_BENCH_SUMMARY");
  if (file && *file) {
    if (std::FILE* out = std::fopen(file, "a")) {
      for (const SummaryRow& r : rows)
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\n", r.target.c_str(), r.measured.c_str(),
                     r.reference.c_str(), r.ratio.c_str(), r.limit.c_str(), r.result.c_str());
      std::fclose(out);
    }
  }
  return allMet;
}

// The Google Benchmark defaults of our programs ahead of the caller's flags,
// which come later and so win; then the colour the caller asked for, which a
// reporter of our own does not learn by itself (on a terminal by default).
inline bool InitializeBenchmarks(int argc, char** argv, int repetitions, bool& color) {
  static std::string reps;
  static std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
  reps = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::vector<char*> args = {argv[0], reps.data(), aggregatesOnly.data()};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
  color = ::isatty(STDOUT_FILENO) != 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_color=", 0) == 0) {
      const std::string value = arg.substr(18);
      color = value != "false" && value != "no";
    }
  }
  return true;
}

}  // namespace solvir::bench

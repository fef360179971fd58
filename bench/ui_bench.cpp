// The window on bases of 100,000 records (about 100 MB), driven headless on
// the offscreen platform through what a click selects and what a button press
// runs,
// and letting Qt handle what they posted (layout, painting) inside the timing.
// Each handler is set beside the plain work it cannot avoid in the same run:
// decoding and sorting the names, decoding the texts, writing the same bytes
// with the same flush and rename, reading the file. The summary after the run
// gives every target with its figure and limit.
//
// Two bases are generated per process into a temporary directory: 1,000
// sections of 100 subsections, and 900 of 100 with one more section of 10,000.
// Start-up and peak memory are measured in child processes (ui_startup, built
// beside this program), one per start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"
#include "store/codepage.h"
#include "text/collation.h"
#include "store/file_io.h"
#include "bench/generate.h"
#include "ui/list_models.h"
#include "ui/main_window.h"
#include "search/search.h"
#include "ui/search_window.h"
#include "bench/raw_io.h"
#include "bench/summary.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace solvir;
using solvir::bench::ReadWholeFile;
using solvir::bench::WriteRaw;
using ui::MainWindow;

constexpr bench::BaseShape WideShape{.sections = 1000, .perSection = 100, .skew = 0, .seed = 1};
constexpr bench::BaseShape SkewedShape{
    .sections = 900, .perSection = 100, .skew = 10000, .seed = 2};
constexpr int WriteIterations = 4;
constexpr int StartIterations = 3;
constexpr int Repetitions = 5;
constexpr size_t HugeTextChars = 1 << 20;

using Clock = std::chrono::steady_clock;

// Every question answered Yes; a message or an error box means the handler
// did not do what is measured, and fails the benchmark.
class YesDialogs final : public ui::Dialogs {
 public:
  int MessageDlg(const QString&, ui::MsgDlgType) override { return ui::mrYes; }
  void ShowMessage(const QString& text) override { boxes.append(text); }
  void ShowError(const QString& text) override { boxes.append(text); }
  QStringList boxes;
};

// One window on the base in its own directory. The window reads and writes
// Quilmar_Base.kbf in the current directory, so every use enters it first.
struct Window {
  std::string dir;
  YesDialogs dialogs;
  std::unique_ptr<MainWindow> form;

  void Enter() const { fs::current_path(dir); }
  std::string BasePath() const { return dir + "/" + BaseFileName; }

  // The section (its place in stored order) with the most (or, for
  // `fewest`, the fewest) subsections.
  int SectionIndex(bool fewest) const {
    const Catalog& catalog = form->catalog();
    std::map<int32_t, int> counts;
    for (int32_t j = 1; j <= catalog.RecordCount(); ++j) ++counts[catalog.Record(j).section];
    auto pick = std::max_element(counts.begin(), counts.end(), [&](auto& a, auto& b) {
      return fewest ? a.second > b.second : a.second < b.second;
    });
    return pick->first - 1;
  }

  // What a left release over a section's row runs.
  void ClickSection(int index) const {
    form->ShowSection(index);
    QCoreApplication::processEvents();
  }

  // What a left release over a subsection's row runs; `place` in the listing.
  void ClickSubsection(int place) const {
    form->ShowSubsection(place);
    QCoreApplication::processEvents();
  }

  int Listed() const { return static_cast<int>(form->selection().Listed().size()); }

  void Check() {
    if (dialogs.boxes.isEmpty()) return;
    const std::string text = dialogs.boxes.join(u'\n').toStdString();
    dialogs.boxes.clear();
    throw std::runtime_error("the window showed: " + text);
  }
};

class Fixture;
Fixture* made = nullptr;  // the fixture, once a benchmark has made it

class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }

  std::string root;
  Window wide;    // 1,000 sections of 100
  Window skewed;  // 900 of 100 and one of 10,000
  Window huge;    // one section: a 1 MB line without a blank, 1 MB of words on one line
  std::string emptyDir;
  std::string startDir;  // a copy of the wide base
  std::string startupHelper;
  int64_t wideFileBytes = 0;

  ~Fixture() { Release(); }

  // The windows go before the application object does; main calls this.
  void Release() {
    wide.form.reset();
    skewed.form.reset();
    huge.form.reset();
    std::error_code ignored;
    fs::current_path(oldDir_, ignored);
    if (!root.empty()) fs::remove_all(root, ignored);
    root.clear();
  }

 private:
  Fixture() {
    made = this;
    oldDir_ = fs::current_path();
    root = solvir::bench::MakeTempDirectory("solvir-ui-bench").string();
    try {
      Build();
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
      throw;
    }
  }

  static void Generate(Window& w, const std::string& dir, const bench::BaseShape& shape) {
    fs::create_directory(dir);
    w.dir = dir;
    std::fprintf(stderr, "Generating %lld records in %lld sections ...\n",
                 static_cast<long long>(shape.RecordCount()),
                 static_cast<long long>(shape.SectionCount()));
    bench::GeneratedBase base = bench::GenerateBase(shape);
    bench::SaveGeneratedBase(w.BasePath(), base);
  }

  static void Open(Window& w) {
    w.Enter();
    w.form = std::make_unique<MainWindow>(w.dialogs);
    w.form->show();
    QCoreApplication::processEvents();
    w.Check();
  }

  // Two subsections whose descriptions are one line of a megabyte each: one
  // with nowhere to wrap, one of words.
  static void GenerateHuge(Window& w, const std::string& dir) {
    fs::create_directory(dir);
    w.dir = dir;
    bench::GeneratedBase base =
        bench::GenerateBase({.sections = 1, .perSection = 2, .skew = 0, .seed = 3});
    std::u16string unbroken(HugeTextChars, u'ж');
    std::u16string words;
    while (words.size() < HugeTextChars) words += u"слово ";
    for (const auto& [slot, text] : {std::pair{1, &unbroken}, std::pair{2, &words}})
      base.store.table[slot].description = CryptText(ToBaseText(*text), base.store.header);
    bench::SaveGeneratedBase(w.BasePath(), base);
  }

  void Build() {
    Generate(wide, root + "/wide", WideShape);
    Generate(skewed, root + "/skewed", SkewedShape);
    GenerateHuge(huge, root + "/huge");
    Open(huge);
    wideFileBytes = static_cast<int64_t>(fs::file_size(wide.BasePath()));
    ::sync();
    Open(wide);
    Open(skewed);

    startupHelper = (fs::read_symlink("/proc/self/exe").parent_path() / "ui_startup").string();
    emptyDir = root + "/empty";
    fs::create_directory(emptyDir);
    // The windows above hold their bases' locks; the started copies need a
    // base of their own.
    startDir = root + "/startup";
    fs::create_directory(startDir);
    fs::copy_file(wide.BasePath(), startDir + "/" + BaseFileName);
    ::sync();
    std::fprintf(stderr, "Bases in %s\n", root.c_str());
  }

  fs::path oldDir_;
};

template <typename Body>
void Guarded(benchmark::State& state, Body body) {
  try {
    body(Fixture::Get());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// --- Section click: the subsections of one section listed, sorted, shown.
// Raw: finding the section's records in the table, decoding and sorting their
// names.

// Unscrambled and decoded from code page 1251, as the window shows a text.
QString Decode(const Catalog& catalog, std::string_view stored) {
  return QString::fromStdU16String(catalog.Decode(stored));
}

QStringList DecodedNamesOf(const Catalog& catalog, int32_t section) {
  QStringList names;
  for (int32_t j = 1; j <= catalog.RecordCount(); ++j) {
    const SubsectionRecord& record = catalog.Record(j);
    if (record.section != section) continue;
    names.append(Decode(catalog, record.name));
  }
  return names;
}

void SectionClick(benchmark::State& state, Window Fixture::*which, bool fewest) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.*which;
    w.Enter();
    const int index = w.SectionIndex(fewest);
    for (auto _ : state) w.ClickSection(index);
    w.Check();
    state.counters["subsections"] = w.form->subsectionList->Count();
  });
}

void SectionClickRaw(benchmark::State& state, Window Fixture::*which, bool fewest) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.*which;
    const int32_t section = w.SectionIndex(fewest) + 1;
    for (auto _ : state) {
      QStringList names = DecodedNamesOf(w.form->catalog(), section);
      text::SortRussian(names);
      benchmark::DoNotOptimize(names.data());
    }
  });
}

// --- Subsection click: a subsection of the 10,000-subsection section made
// current, its texts shown. Raw: finding its record and decoding both texts.

void SubsectionClick(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.skewed;
    w.Enter();
    w.ClickSection(w.SectionIndex(false));
    const int rows = w.Listed();
    int i = 0;
    for (auto _ : state) w.ClickSubsection((i++ * 7919) % rows);
    w.Check();
  });
}

void SubsectionClickRaw(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.skewed;
    if (w.Listed() < 10000) w.ClickSection(w.SectionIndex(false));
    const Catalog& catalog = w.form->catalog();
    const int32_t section = w.form->selection().CurrentSection() + 1;
    const int32_t positions = w.Listed();
    int i = 0;
    for (auto _ : state) {
      const int32_t position = (i++ * 7919) % positions + 1;
      for (int32_t j = 1; j <= catalog.RecordCount(); ++j) {
        const SubsectionRecord& record = catalog.Record(j);
        if (record.section != section || record.position != position) continue;
        QString d = Decode(catalog, record.description);
        QString e = Decode(catalog, record.example);
        benchmark::DoNotOptimize(d.data());
        benchmark::DoNotOptimize(e.data());
      }
    }
  });
}

// --- A description of one 1 MB line: the click that shows it (laid out and
// painted), and the scroll to its end with a copy of it. Raw: decoding it.

void HugeText(benchmark::State& state, bool scrollAndCopy) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.huge;
    w.Enter();
    w.ClickSection(0);
    int i = 0;
    for (auto _ : state) {
      if (scrollAndCopy) state.PauseTiming();
      w.ClickSubsection(i++ % 2);
      w.form->repaint();
      if (!scrollAndCopy) continue;
      state.ResumeTiming();
      QScrollBar* bar = w.form->descriptionPane->verticalScrollBar();
      bar->setValue(bar->maximum());
      w.form->repaint();
      w.form->copyButton->click();
      QCoreApplication::processEvents();
    }
    w.Check();
  });
}

void HugeTextRaw(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const Catalog& catalog = f.huge.form->catalog();
    for (auto _ : state) {
      QString d = Decode(catalog, catalog.Record(1).description);
      benchmark::DoNotOptimize(d.data());
    }
  });
}

// --- The subsection list model filled with 10,000 names in Russian order.
// Raw: sorting the same names in a QStringList.

void FillSorted(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.skewed;
    w.Enter();
    if (w.Listed() < 10000) w.ClickSection(w.SectionIndex(false));
    ui::SubsectionListModel model(w.form->base());
    for (auto _ : state) model.Reload(w.form->selection().Listed());
    state.counters["names"] = model.rowCount();
  });
}

void FillSortedRaw(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.skewed;
    if (w.Listed() < 10000) w.ClickSection(w.SectionIndex(false));
    const QStringList master = DecodedNamesOf(w.form->catalog(), w.SectionIndex(false) + 1);
    for (auto _ : state) {
      QStringList names = master;
      text::SortRussian(names);
      benchmark::DoNotOptimize(names.data());
    }
  });
}

// --- The writing handlers, both phases each, against writing the bytes of the
// base as it then is beside it, flushing, renaming over it and flushing the
// directory.

void SectionRename(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.wide;
    w.Enter();
    w.ClickSection(w.SectionIndex(false));
    const QString name = w.form->sectionNameField->text();
    ::sync();
    int i = 0;
    for (auto _ : state) {
      w.form->renameSectionButton->click();  // asks, opens the field
      w.form->sectionNameField->setText(i++ % 2 == 0 ? name + QStringLiteral(" (новый)") : name);
      w.form->renameSectionButton->click();  // accepts, rewrites the base
      QCoreApplication::processEvents();
    }
    w.Check();
  });
}

void TextAccept(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    Window& w = f.wide;
    w.Enter();
    w.ClickSection(w.SectionIndex(false));
    w.ClickSubsection(w.Listed() / 2);
    const QString text = w.form->descriptionPane->Text();
    ::sync();
    int i = 0;
    for (auto _ : state) {
      w.form->editTextsButton->click();  // asks, unlocks the panes
      w.form->descriptionPane->setPlainText(i++ % 2 == 0 ? text + QStringLiteral("!") : text);
      w.form->editTextsButton->click();  // accepts, rewrites the base
      QCoreApplication::processEvents();
    }
    w.Check();
  });
}

void WriteRawBytes(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const std::string bytes = ReadWholeFile(f.wide.BasePath());
    const std::string target = f.root + "/raw-write.kbf";
    WriteRaw(target, bytes);
    ::sync();
    for (auto _ : state) WriteRaw(target, bytes);
  });
}

// --- Start-up in a child process, to an idle window: time and peak memory.

struct StartFigures {
  double peakBytes = 0;
};
std::map<std::string, StartFigures> startFigures;

// Runs ui_startup on `dir`; returns the seconds it reports and its peak RSS.
// The child reports the peak itself (VmHWM): the rusage of a spawned child
// also counts the parent's pages it ran on until its exec.
double RunStartup(const Fixture& f, const std::string& dir, double& peakBytes) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string helper = f.startupHelper;
  std::string arg = dir;
  char* argv[] = {helper.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + helper);
  }
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("ui_startup failed on " + dir);
  double seconds = 0;
  int sections = 0;
  int records = 0;
  long long peakKb = 0;
  if (std::sscanf(text.c_str(), "%lf %d %d %lld", &seconds, &sections, &records, &peakKb) != 4)
    throw std::runtime_error("ui_startup said: " + text);
  peakBytes = static_cast<double>(peakKb) * 1024.0;
  return seconds;
}

void Startup(benchmark::State& state, const std::string& name, std::string Fixture::*dirOf) {
  Guarded(state, [&](Fixture& f) {
    const std::string dir = f.*dirOf;
    double peak = 0;
    RunStartup(f, dir, peak);  // the first start of the empty base writes its header
    for (auto _ : state) {
      const double seconds = RunStartup(f, dir, peak);
      state.SetIterationTime(seconds);
      startFigures[name].peakBytes = std::max(startFigures[name].peakBytes, peak);
    }
    state.counters["peak_MB"] = startFigures[name].peakBytes / 1e6;
  });
}

// The file read by dd, a process of its own as the start-up is.
void ReadFileBytes(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const std::string path = f.startDir + "/" + BaseFileName;
    bench::RawReadSeconds(path);  // the page cache warm
    for (auto _ : state) state.SetIterationTime(bench::RawReadSeconds(path));
  });
}

// --- Search in the window: a keystroke (the names, at once) against the same
// search of the names alone; a common word's results shown (the texts, on
// the search's own thread) against the engine's search of the texts.

const QString kTyped = QStringLiteral("сохранение");
const QString kCommon = QStringLiteral("шифрование");

ui::SearchWindow& SearchOf(Window& w) {
  w.Enter();
  if (!w.form->searchWindow()) w.form->OpenSearch();
  return *w.form->searchWindow();
}

void SearchKeystroke(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    ui::SearchWindow& search = SearchOf(f.wide);
    int i = 0;
    // What a keystroke holds the window up for: the search of the names,
    // and starting (here: and stopping) the search of the texts.
    for (auto _ : state) {
      search.field->setText(kTyped.left(i++ % kTyped.size() + 1));
      search.StopTextSearch();
    }
  });
}

void SearchKeystrokeRaw(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    int i = 0;
    for (auto _ : state) {
      const search::Query query(kTyped.left(i++ % kTyped.size() + 1).toStdU16String());
      benchmark::DoNotOptimize(
          search::Find(f.wide.form->catalog(), query, search::InName | search::InSection).data());
    }
  });
}

void SearchShown(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    ui::SearchWindow& search = SearchOf(f.wide);
    int i = 0;
    for (auto _ : state) {
      // A space more or less: the same results, a new search each time.
      search.field->setText(i++ % 2 == 0 ? kCommon : kCommon + u' ');
      search.WaitForTexts();
    }
    state.counters["results"] = search.results->model()->rowCount();
  });
}

void SearchShownRaw(benchmark::State& state) {
  Guarded(state, [&](Fixture& f) {
    const search::Query query(kCommon.toStdU16String());
    for (auto _ : state)
      benchmark::DoNotOptimize(search::Find(f.wide.form->catalog(), query).data());
  });
}

void Register() {
  using benchmark::kMillisecond;
  auto add = [](const char* name, auto fn) {
    return benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(kMillisecond);
  };
  add("SectionClick_100", [](benchmark::State& s) { SectionClick(s, &Fixture::wide, true); });
  add("SectionClick_100_raw",
      [](benchmark::State& s) { SectionClickRaw(s, &Fixture::wide, true); });
  add("SectionClick_10000", [](benchmark::State& s) { SectionClick(s, &Fixture::skewed, false); });
  add("SectionClick_10000_raw",
      [](benchmark::State& s) { SectionClickRaw(s, &Fixture::skewed, false); });
  add("SubsectionClick", SubsectionClick);
  add("SubsectionClick_raw", SubsectionClickRaw);
  add("HugeText_shown", [](benchmark::State& s) { HugeText(s, false); });
  add("HugeText_scrolled_copied", [](benchmark::State& s) { HugeText(s, true); });
  add("HugeText_raw", HugeTextRaw);
  add("FillSorted_10000", FillSorted);
  add("FillSorted_10000_raw", FillSortedRaw);
  add("SearchKeystroke", SearchKeystroke);
  add("SearchKeystroke_raw", SearchKeystrokeRaw);
  add("SearchShown", SearchShown);
  add("SearchShown_raw", SearchShownRaw);
  benchmark::RegisterBenchmark("Startup_100000",
                               [](benchmark::State& s) { Startup(s, "large", &Fixture::startDir); })
      ->UseManualTime()
      ->Iterations(StartIterations)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Startup_empty",
                               [](benchmark::State& s) { Startup(s, "empty", &Fixture::emptyDir); })
      ->UseManualTime()
      ->Iterations(StartIterations)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Startup_raw_read", ReadFileBytes)
      ->UseManualTime()
      ->Unit(kMillisecond);
  // The 100 MB rewrites last, as in store_bench: the disk is slow for a while
  // after each.
  add("SectionRename", SectionRename)->Iterations(WriteIterations);
  add("TextAccept", TextAccept)->Iterations(WriteIterations);
  add("Write_raw", WriteRawBytes)->Iterations(WriteIterations);
}

bool PrintSummary(const bench::SummaryReporter& r, int64_t fileBytes) {
  std::vector<bench::SummaryRow> rows;
  const std::optional<bench::SummaryRow> pairs[] = {
      bench::PairRow(r, "section click, 100 subs. / decode+sort", "SectionClick_100",
                     "SectionClick_100_raw", 0.016, true),
      bench::PairRow(r, "section click, 10000 subs. / decode+sort", "SectionClick_10000",
                     "SectionClick_10000_raw", 0.016, true),
      bench::PairRow(r, "subsection click / decode texts", "SubsectionClick", "SubsectionClick_raw",
                     0.016, true),
      bench::PairRow(r, "1 MB line shown / decoding it", "HugeText_shown", "HugeText_raw", 0.100,
                     true),
      bench::PairRow(r, "1 MB line scrolled+copied / decoding", "HugeText_scrolled_copied",
                     "HugeText_raw", 0.100, true),
      bench::PairRow(r, "list model of 10000 names / text::SortRussian", "FillSorted_10000",
                     "FillSorted_10000_raw", 0.050, true),
      bench::PairRow(r, "search keystroke, names / engine", "SearchKeystroke",
                     "SearchKeystroke_raw", 0.016, true),
      bench::PairRow(r, "common word shown / engine, texts", "SearchShown", "SearchShown_raw",
                     0.050, true),
      bench::PairRow(r, "section rename accept / write+fsync+ren.", "SectionRename", "Write_raw",
                     1.5, false),
      bench::PairRow(r, "text accept / write+fsync+ren.", "TextAccept", "Write_raw", 1.5, false),
  };
  for (const auto& row : pairs)
    if (row) rows.push_back(*row);
  // Start-up: the large base against the empty one plus three reads of the file.
  bench::SummaryRow start{"start-up 100000 / empty + 3x dd read", "-", "-", "-", "1.0x", "ERROR"};
  double large = 0;
  double empty = 0;
  double read = 0;
  const bool startRan = r.Failed("Startup_100000") || r.Find("Startup_100000", large);
  if (!r.Failed("Startup_100000") && !r.Failed("Startup_empty") && !r.Failed("Startup_raw_read") &&
      r.Find("Startup_100000", large) && r.Find("Startup_empty", empty) &&
      r.Find("Startup_raw_read", read)) {
    const double allowed = empty + 3 * read;
    start.measured = bench::Millis(large);
    start.reference = bench::Millis(allowed);
    start.ratio = bench::Fixed(large / allowed);
    start.result = large <= allowed ? "PASS" : "MISS";
  }
  if (startRan) rows.push_back(start);
  bench::SummaryRow memory{"peak RSS over empty base / file size", "-", "-", "-", "1.1x", "ERROR"};
  if (startFigures.count("large") && startFigures.count("empty") && fileBytes > 0) {
    const double extra = startFigures["large"].peakBytes - startFigures["empty"].peakBytes;
    const double ratio = extra / static_cast<double>(fileBytes);
    memory.measured = bench::Fixed(extra / 1e6, "%.1f MB");
    memory.reference = bench::Fixed(static_cast<double>(fileBytes) / 1e6, "%.1f MB");
    memory.ratio = bench::Fixed(ratio);
    memory.result = ratio <= 1.1 ? "PASS" : "MISS";
  }
  if (startRan) rows.push_back(memory);
  return bench::PrintSummary(rows);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bool color = false;
  if (!bench::InitializeBenchmarks(argc, argv, Repetitions, color)) return 2;
  Register();
  bench::SummaryReporter reporter(color);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int64_t fileBytes = 0;
  if (made) {
    fileBytes = made->wideFileBytes;
    made->Release();
  }
  return PrintSummary(reporter, fileBytes) ? 0 : 1;
}

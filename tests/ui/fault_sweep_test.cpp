// Fault injection at every step: each writing operation of the window (the
// undo too, with the backup each rewrite keeps) is run
// once per I/O step it takes, with that one step failing in each way it can
// fail. After every failure the window must have said so, the file must hold
// the base as it was before the operation or as it is after it (never
// anything in between), and the window must go on working: a later write
// succeeds and leaves lists, memory and file in agreement.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/backups.h"
#include "store/basefile.h"
#include "store/file_io.h"
#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

using ui::MainWindow;

const QString kProbe = QStringLiteral("Проверка");
const QString kRestart = QStringLiteral("перезапустите программу");

// The content of a base file that matters to the user.
struct Content {
  QStringList sections;
  std::vector<FixtureRecord> records;
  int32_t sectionCount = 0;
  int32_t recordCount = 0;
  bool operator==(const Content& other) const = default;
};

std::vector<FixtureRecord> WithoutPositions(std::vector<FixtureRecord> records) {
  for (FixtureRecord& r : records) r.position = 0;
  return records;
}

std::string OpName(io::Op op) {
  switch (op) {
    case io::Op::Open:
      return "open";
    case io::Op::Read:
      return "read";
    case io::Op::Write:
      return "write";
    case io::Op::Sync:
      return "sync";
    case io::Op::Truncate:
      return "truncate";
    case io::Op::Rename:
      return "rename";
    case io::Op::Close:
      return "close";
    case io::Op::Link:
      return "link";
    case io::Op::MakeDirectory:
      return "mkdir";
    case io::Op::Remove:
      return "remove";
    case io::Op::Lock:
      return "lock";
    case io::Op::SyncFolder:
      return "folder sync";
  }
  return "?";
}

// One way a step can fail.
struct FailureKind {
  const char* name;
  int error;
  bool halfWrite = false;  // half the bytes of the write land before the error
};

// The failures that can happen at a step of this kind: a read cannot run out
// of space, and only a write can be cut short.
std::vector<FailureKind> KindsFor(io::Op op) {
  if (op == io::Op::Read) return {{"EIO", EIO}};
  std::vector<FailureKind> kinds = {{"ENOSPC", ENOSPC}, {"EIO", EIO}};
  if (op == io::Op::Write) kinds.push_back({"half write", ENOSPC, true});
  return kinds;
}

// A writing operation: `prepare` brings the window to the moment before the
// write (no fault yet), `act` is the user's action that writes.
struct Operation {
  const char* name;
  std::function<void(MainWindow&)> prepare;
  std::function<void(MainWindow&)> act;
};

// Collects the checks of one run: a failed check is reported with the
// scenario, and a run with any failed check counts as one that lost something.
class Checks {
 public:
  explicit Checks(std::string scenario) : scenario_(std::move(scenario)) {}
  void Expect(bool condition, const std::string& what) {
    if (condition) return;
    ok_ = false;
    ADD_FAILURE() << scenario_ << ": " << what;
  }
  bool ok() const { return ok_; }

 private:
  std::string scenario_;
  bool ok_ = true;
};

class FaultSweep : public UiTest {
 protected:
  // The file's content, or nothing when it does not parse.
  static std::optional<Content> ReadContent() {
    try {
      (void)ParseBaseFile(BaseFileName);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    const StoredBase stored = ReadStoredBase();
    return Content{stored.sections, stored.records, stored.hat.sectionCount,
                   stored.hat.recordCount};
  }

  void TearDown() override {
    io::SetFaultHook(nullptr);
    UiTest::TearDown();
  }

  MainWindow& FreshWindow() {
    CloseWindow();
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
    WriteBase(kFourSections, kFourRecords);
    return StartWindow();
  }

  void SelectSection(const QString& name) { ReleaseMouseOver(*Form().sectionList, name); }
  void SelectSubsection(const QString& name) { ReleaseMouseOver(*Form().subsectionList, name); }

  std::vector<Operation> Operations() {
    return {
        {"section add",
         [this](MainWindow& f) {
           MouseClick(*f.addSectionButton);
           Retype(*f.sectionNameField, QStringLiteral("Новый"));
         },
         [](MainWindow& f) { MouseClick(*f.addSectionButton); }},
        {"section rename",
         [this](MainWindow& f) {
           SelectSection(QStringLiteral("Второй"));
           dialogs.AnswerYes();
           MouseClick(*f.renameSectionButton);
           Retype(*f.sectionNameField, QStringLiteral("Иной"));
         },
         [](MainWindow& f) { MouseClick(*f.renameSectionButton); }},
        {"section delete",
         [this](MainWindow&) {
           SelectSection(QStringLiteral("Второй"));
           dialogs.AnswerYes();
         },
         [](MainWindow& f) { MouseClick(*f.deleteSectionButton); }},
        {"subsection add",
         [this](MainWindow& f) {
           SelectSection(QStringLiteral("Первый"));
           MouseClick(*f.addSubsectionButton);
           Retype(*f.subsectionNameField, QStringLiteral("п-три"));
         },
         [](MainWindow& f) { MouseClick(*f.addSubsectionButton); }},
        {"subsection rename",
         [this](MainWindow& f) {
           SelectSection(QStringLiteral("Второй"));
           SelectSubsection(QStringLiteral("в-два"));
           dialogs.AnswerYes();
           MouseClick(*f.renameSubsectionButton);
           Retype(*f.subsectionNameField, QStringLiteral("в-иное"));
         },
         [](MainWindow& f) { MouseClick(*f.renameSubsectionButton); }},
        {"subsection delete",
         [this](MainWindow&) {
           SelectSection(QStringLiteral("Второй"));
           SelectSubsection(QStringLiteral("в-один"));
           dialogs.AnswerYes();
         },
         [](MainWindow& f) { MouseClick(*f.deleteSubsectionButton); }},
        {"undo",
         [this](MainWindow& f) {
           // A change to take back, made with the disk working.
           SelectSection(QStringLiteral("Второй"));
           dialogs.AnswerYes();
           MouseClick(*f.renameSectionButton);
           Retype(*f.sectionNameField, QStringLiteral("Иной"));
           MouseClick(*f.renameSectionButton);
         },
         [](MainWindow& f) { PressKey(*f.sectionList, Qt::Key_Z, Qt::ControlModifier); }},
        {"text accept",
         [this](MainWindow& f) {
           SelectSection(QStringLiteral("Третий"));
           SelectSubsection(QStringLiteral("т-а"));
           dialogs.AnswerYes();
           MouseClick(*f.editTextsButton);
           Type(*f.descriptionPane, QStringLiteral("Новое: "));
         },
         [](MainWindow& f) { MouseClick(*f.editTextsButton); }},
    };
  }

  // The names of the file's records of section `index` (0-based), in table order.
  static QStringList NamesOfSection(const Content& content, int index) {
    QStringList names;
    for (const FixtureRecord& r : content.records)
      if (r.section == index + 1) names.append(r.name);
    return names;
  }

  static QStringList Sorted(QStringList list) {
    list.sort();
    return list;
  }

  // Lists and memory against the file; with a section selected, its
  // subsection lists against the file's records of it.
  void CheckWindowMatchesFile(Checks& checks, const Content& file) {
    MainWindow& f = Form();
    checks.Expect(MemorySections() == file.sections, "the catalog's sections differ from the file");
    checks.Expect(Sorted(Items(*f.sectionList)) == Sorted(file.sections),
                  "the section list differs from the file");
    checks.Expect(f.catalog().Header().sectionCount == file.sectionCount,
                  "sectionCount in memory differs from the file");
    checks.Expect(f.catalog().Header().recordCount == file.recordCount,
                  "recordCount in memory differs from the file");
    // Positions are numbered afresh in memory whenever a section is listed
    // and reach the file with the next rewrite: they are left out here.
    checks.Expect(WithoutPositions(MemoryRecords()) == WithoutPositions(file.records),
                  "the table in memory differs from the file: memory " +
                      ::testing::PrintToString(MemoryRecords()) + " file " +
                      ::testing::PrintToString(file.records));
    const int selected = f.selection().CurrentSection();
    if (selected >= 0) {
      checks.Expect(
          ListedNames() == NamesOfSection(file, selected),
          "the catalog's listing differs from the file's records of the selected section");
      checks.Expect(Sorted(Items(*f.subsectionList)) == Sorted(ListedNames()),
                    "the subsection list differs from the catalog's listing");
    }
  }

  // Nothing but the base, its lock and its backups may be left in the
  // directory; among the backups no half-made copy, and none that is a second
  // name of the live base (an append would change it in place).
  static std::vector<std::string> StrayFiles() {
    std::vector<std::string> stray;
    const std::string folder = std::string(BaseFileName) + ".backups";
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name != BaseFileName && name != std::string(BaseFileName) + ".lock" && name != folder)
        stray.push_back(name);
    }
    if (!std::filesystem::is_directory(folder)) return stray;
    const auto base = std::filesystem::canonical(BaseFileName);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!IsBackupName(name))
        stray.push_back(folder + "/" + name);
      else if (std::filesystem::equivalent(entry.path(), base))
        stray.push_back(folder + "/" + name + " (the base itself)");
    }
    return stray;
  }

  // While a subsection is worked on the section buttons are locked; choosing
  // a section again opens them, as a user would do.
  void OpenSectionButtons(Checks& checks) {
    MainWindow& f = Form();
    if (f.addSectionButton->isEnabled() || !f.sectionList->isEnabled() ||
        f.sectionList->Count() == 0)
      return;
    ReleaseMouseOver(*f.sectionList, 0);
    checks.Expect(dialogs.TakeBoxes().empty(), "selecting a section showed a box");
  }

  // The window goes on: a pending text edit is accepted again, an open name
  // field is cancelled, and then a section is added; afterwards lists, memory
  // and file agree, and the sections holding records list them as the file does.
  void CheckStillUsable(Checks& checks) {
    MainWindow& f = Form();
    if (f.mode() == ui::Mode::EditingTexts) {
      MouseClick(*f.editTextsButton);
      checks.Expect(dialogs.TakeBoxes().empty(), "the repeated text accept showed a box");
      checks.Expect(f.mode() != ui::Mode::EditingTexts, "the repeated text accept did not finish");
    }
    if (Visible(f.cancelSectionButton)) MouseClick(*f.cancelSectionButton);
    if (Visible(f.cancelSubsectionButton)) MouseClick(*f.cancelSubsectionButton);
    checks.Expect(dialogs.TakeBoxes().empty(), "cancelling showed a box");
    OpenSectionButtons(checks);
    checks.Expect(f.addSectionButton->isEnabled(),
                  "sections cannot be added any more; enabled: " + EnabledInLockGroup() +
                      (Visible(f.cancelSubsectionButton) ? " (sBitBtn11 shown)" : ""));
    if (!f.addSectionButton->isEnabled()) return;

    const std::optional<Content> before = ReadContent();
    MouseClick(*f.addSectionButton);
    Retype(*f.sectionNameField, kProbe);
    MouseClick(*f.addSectionButton);
    checks.Expect(dialogs.TakeBoxes().empty(), "the follow-up section add showed a box");
    const std::optional<Content> after = ReadContent();
    checks.Expect(after.has_value(), "the file does not parse after the follow-up add");
    if (!after || !before) return;
    Content expected = *before;
    expected.sections.append(kProbe);
    ++expected.sectionCount;
    // Positions are numbered afresh whenever a section is listed, so the
    // follow-up may store new ones; everything else must be as it was.
    checks.Expect(after->sections == expected.sections &&
                      WithoutPositions(after->records) == WithoutPositions(expected.records),
                  "the follow-up add did not store exactly one more section; before " +
                      ::testing::PrintToString(before->records) + " after " +
                      ::testing::PrintToString(after->records));
    CheckWindowMatchesFile(checks, *after);
    for (int i = 0; i < after->sections.size(); ++i) {
      if (NamesOfSection(*after, i).isEmpty()) continue;
      SelectSection(after->sections[i]);
      checks.Expect(dialogs.TakeBoxes().empty(), "selecting a section showed a box");
      checks.Expect(f.selection().CurrentSection() == i, "the section did not become current");
      CheckWindowMatchesFile(checks, *after);
    }
  }
};

TEST_F(FaultSweep, EveryStepOfEveryWriteFailsSafely) {
  int injected = 0;
  int lost = 0;
  int unneeded = 0;
  int restarts = 0;
  std::vector<std::string> strays, restartScenarios, perOperation;
  const std::vector<Operation> operations = Operations();
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    // A clean run: the steps the operation takes, and what the file holds
    // before and after it.
    MainWindow& clean = FreshWindow();
    // After the preparation, which may itself write (a change for the undo).
    operation.prepare(clean);
    const std::optional<Content> before = ReadContent();
    ASSERT_TRUE(before.has_value());
    std::vector<io::Op> steps;
    io::SetFaultHook([&steps](io::Op op, size_t&) {
      steps.push_back(op);
      return 0;
    });
    operation.act(clean);
    io::SetFaultHook(nullptr);
    for (const Box& box : dialogs.TakeBoxes())
      ASSERT_TRUE(box.kind == BoxKind::Confirmation || box.kind == BoxKind::Warning)
          << "the clean run showed " << ::testing::PrintToString(box);
    const std::optional<Content> after = ReadContent();
    ASSERT_TRUE(after.has_value());
    ASSERT_FALSE(*after == *before) << "the clean run changed nothing";
    ASSERT_FALSE(steps.empty());
    std::string stepNames;
    size_t faultsHere = 0;
    for (io::Op op : steps) {
      stepNames += (stepNames.empty() ? "" : " ") + OpName(op);
      faultsHere += KindsFor(op).size();
    }
    perOperation.push_back(std::string(operation.name) + ": " + std::to_string(steps.size()) +
                           " steps (" + stepNames + "), " + std::to_string(faultsHere) + " faults");

    for (size_t k = 0; k < steps.size(); ++k) {
      for (const FailureKind& kind : KindsFor(steps[k])) {
        std::ostringstream scenario;
        scenario << operation.name << ", step " << k << " (" << OpName(steps[k]) << ") fails with "
                 << kind.name;
        Checks checks(scenario.str());
        MainWindow& f = FreshWindow();
        operation.prepare(f);
        size_t seen = 0;
        std::optional<io::Op> hit;  // the step that was made to fail
        io::SetFaultHook([&, k](io::Op op, size_t& bytes) {
          if (seen++ != k) return 0;
          hit = op;
          if (kind.halfWrite) bytes /= 2;
          return kind.error;
        });
        operation.act(f);
        io::SetFaultHook(nullptr);
        ++injected;

        checks.Expect(hit.has_value(), "the step was never reached");
        checks.Expect(!hit || *hit == steps[k], "step " + std::to_string(k) + " was a " +
                                                    (hit ? OpName(*hit) : "") + " this time");
        int errors = 0;
        QString lastError;
        for (const Box& box : dialogs.TakeBoxes()) {
          if (box.kind == BoxKind::Confirmation || box.kind == BoxKind::Warning) continue;
          lastError = box.text;
          checks.Expect(box.kind == BoxKind::Error,
                        "a box other than an error: " + box.text.toStdString());
          ++errors;
        }
        const std::optional<Content> now = ReadContent();
        checks.Expect(now.has_value(), "the file does not parse");
        if (errors == 0) {
          ++unneeded;
          checks.Expect(now && *now == *after, "no error was shown, but the operation is not done");
        } else {
          checks.Expect(errors == 1, std::to_string(errors) + " error boxes");
          checks.Expect(now && (*now == *before || *now == *after),
                        "the file is neither the base before nor the base after the operation");
        }
        for (const std::string& name : StrayFiles()) strays.push_back(scenario.str() + ": " + name);

        // Right after the failure, too, the window shows and holds what the
        // file holds; a later write would otherwise store what failed.
        if (now) CheckWindowMatchesFile(checks, *now);
        if (f.catalog().File().Usable()) {
          CheckStillUsable(checks);
        } else {
          // The window could not read the base back and takes no more writes
          // in this run. It must have said so, hold what the file holds, and
          // refuse the next write without touching the file; a restart then
          // carries on from the file.
          ++restarts;
          restartScenarios.push_back(scenario.str());
          checks.Expect(lastError.contains(kRestart),
                        "the window stopped writing without saying so");
          const std::string bytes = FileBytes();
          OpenSectionButtons(checks);
          MouseClick(*f.addSectionButton);
          Retype(*f.sectionNameField, kProbe);
          MouseClick(*f.addSectionButton);
          const std::vector<Box> refusal = dialogs.TakeBoxes();
          checks.Expect(
              refusal.size() == 1 && refusal[0].kind == BoxKind::Error,
              "the refused write did not show one error: " + ::testing::PrintToString(refusal) +
                  ", enabled: " + EnabledInLockGroup());
          checks.Expect(FileBytes() == bytes, "the refused write changed the file");
          CloseWindow();
          StartWindow();
          checks.Expect(dialogs.TakeBoxes().empty(), "the restart showed a box");
          checks.Expect(Form().catalog().File().Usable(), "the restarted window takes no writes");
          if (Form().catalog().File().Usable()) CheckStillUsable(checks);
        }
        if (!checks.ok()) ++lost;
      }
    }
  }
  CloseWindow();

  std::printf(
      "fault sweep: %d faults injected over %zu operations, %d lost anything"
      " (%d hit a step whose failure did not matter, %d needed a restart)\n",
      injected, operations.size(), lost, unneeded, restarts);
  for (const std::string& line : perOperation) std::printf("  %s\n", line.c_str());
  for (const std::string& scenario : restartScenarios)
    std::printf("  needed a restart: %s\n", scenario.c_str());
  EXPECT_EQ(lost, 0);
  // A single failed step never costs the window its base: reads are retried.
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(strays.empty()) << "files left beside the base: " << ::testing::PrintToString(strays);
}

}  // namespace
}  // namespace solvir::uitest

// crash_driver DIR SEED [OPERATIONS]
//
// Opens the base in DIR as the program's start-up does (or creates it), then
// runs the operations users perform through the same catalog as the window,
// until OPERATIONS are done or it is killed. The crash test kills it with
// SIGKILL at random moments.
//
// Undo is one of the operations: it takes back the changes of this run one by
// one, as Ctrl+Z does, through the backups every rewrite keeps.
//
// Before each operation the driver works out on a plain model what the base
// must hold afterwards and writes that fingerprint to the journal; after it,
// it checks that memory and the file both hold exactly that, and journals the
// operation as done. Every journal line is flushed to disk first, so after a
// kill the journal names the state before and after the interrupted operation.
//
// Positions are left out of the fingerprint: the catalog renumbers them in
// memory whenever it lists a section, and they reach the file only with the
// next rewrite.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/base.h"
#include "store/basefile.h"
#include "catalog/catalog.h"
#include "store/codepage.h"
#include "tests/crash/crash_state.h"
#include "store/section_list.h"

namespace {

using namespace solvir;
using crash::JournalEntry;

// What the file must read back as: the model the operations are checked against.
struct Content {
  BaseHeader hat{};
  std::vector<std::u16string> sections;
  std::vector<SubsectionRecord> records;  // slots 1..recordCount

  uint64_t Hash() const {
    return crash::ContentHash(hat, MakeSectionListText(sections, hat), records.data(),
                              records.size());
  }
};

enum class Kind {
  AddSection,
  RenameSection,
  DeleteSection,
  AddSubsection,
  RenameSubsection,
  DeleteSubsection,
  EditTexts,
  Undo
};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::AddSection:
      return "add-section";
    case Kind::RenameSection:
      return "rename-section";
    case Kind::DeleteSection:
      return "delete-section";
    case Kind::AddSubsection:
      return "add-subsection";
    case Kind::RenameSubsection:
      return "rename-subsection";
    case Kind::DeleteSubsection:
      return "delete-subsection";
    case Kind::EditTexts:
      return "edit-texts";
    case Kind::Undo:
      return "undo";
  }
  return "?";
}

struct Operation {
  Kind kind = Kind::AddSection;
  int32_t section = 0;  // 1-based
  int32_t record = 0;   // slot
  std::u16string name;
  std::u16string description;
  std::u16string example;
};

// Words for texts of the size people write: a few kilobytes of Cyrillic prose.
constexpr const char16_t* Words[] = {
    u"база",   u"раздел", u"подраздел", u"описание", u"пример", u"ключ",   u"текст",
    u"запись", u"файл",   u"строка",    u"список",   u"окно",   u"кнопка", u"поле",
    u"и",      u"в",      u"на",        u"для",      u"—",      u"№",      u"Ёлка",
    u"2024",   u"x = 1;", u"«цитата»",  u"…",        u"€",      u"\t",     u"\r\n"};

class Driver {
 public:
  explicit Driver(uint64_t seed) : rng_(seed) {}

  void Open() {
    catalog_.Open();
    model_ = MemoryContent();
    const uint64_t hash = model_.Hash();
    CheckFile(hash, "at start-up");
    Journal({JournalEntry::Type::State, 0, "", hash});
  }

  void Run(long operations) {
    for (int k = 1; operations < 0 || k <= operations; ++k) {
      const Operation op = Choose();
      const uint64_t before = model_.Hash();
      // An undo gives back the base before the change it takes back, which
      // the model knows only by its fingerprint: memory, once checked against
      // it, becomes the model.
      const bool undo = op.kind == Kind::Undo;
      const Content after = undo ? Content{} : Apply(model_, op);
      const uint64_t hash = undo ? history_[NextUndo() - 1] : after.Hash();
      Journal({JournalEntry::Type::Begin, k, KindName(op.kind), hash});
      Perform(op);
      model_ = undo ? MemoryContent() : after;
      if (MemoryContent().Hash() != hash) Die(k, op, "memory differs from the model");
      CheckFile(hash, ("after operation " + std::to_string(k)).c_str());
      // The catalog's own bookkeeping: a run of undos goes further back,
      // any other change ends it, and every change, an undo too, can be
      // taken back.
      const size_t next = NextUndo();
      history_.push_back(before);
      undoing_ = undo;
      if (undo) undoFrom_ = next - 1;
      Journal({JournalEntry::Type::Done, k, "", 0});
    }
  }

 private:
  Content MemoryContent() const {
    Content c;
    c.hat = catalog_.Header();
    c.sections = catalog_.Sections();
    for (int32_t slot = 1; slot <= catalog_.RecordCount(); ++slot)
      c.records.push_back(catalog_.Record(slot));
    return c;
  }

  void CheckFile(uint64_t hash, const char* when) const {
    if (crash::ContentHash(ParseBaseFile(BaseFileName)) != hash) {
      std::fprintf(stderr, "crash_driver: the file differs from memory %s\n", when);
      std::exit(4);
    }
  }

  [[noreturn]] static void Die(int k, const Operation& op, const char* what) {
    std::fprintf(stderr, "crash_driver: operation %d (%s): %s\n", k, KindName(op.kind), what);
    std::exit(4);
  }

  void Journal(const JournalEntry& entry) {
    if (journal_ < 0) {
      journal_ =
          ::open(crash::JournalFile, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
      if (journal_ < 0) std::perror("crash_driver: journal"), std::exit(5);
    }
    const std::string line = crash::FormatEntry(entry);
    if (::write(journal_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        ::fsync(journal_) != 0)
      std::perror("crash_driver: journal"), std::exit(5);
  }

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  std::u16string Prose(size_t minChars, size_t maxChars) {
    const size_t target = minChars + Below(maxChars - minChars + 1);
    std::u16string text;
    text.reserve(target + 16);
    while (text.size() < target) {
      text += Words[Below(std::size(Words))];
      text += u' ';
    }
    return text;
  }

  std::u16string Name(const char16_t* prefix) {
    std::u16string name = prefix;
    for (char c : std::to_string(rng_())) name += static_cast<char16_t>(c);
    return name;
  }

  BaseText Stored(const std::u16string& text) const { return catalog_.Encode(text); }

  size_t NextUndo() const { return undoing_ ? undoFrom_ : history_.size(); }

  // An operation the window would allow on the current base, with its texts.
  Operation Choose() {
    const auto sections = static_cast<int32_t>(model_.sections.size());
    const auto records = static_cast<int32_t>(model_.records.size());
    const bool room = static_cast<size_t>(catalog_.RecordCount()) + 1 < catalog_.Capacity();
    const bool grow = records < 120;
    // Weights in the order of Kind; impossible operations weigh nothing.
    const double weights[] = {
        sections < 4 ? 30.0 : 5.0,                        // add section
        sections > 0 ? 6.0 : 0.0,                         // rename section
        sections > 4 ? 4.0 : 0.0,                         // delete section
        sections > 0 && room ? (grow ? 35.0 : 12.0) : 0,  // add subsection
        records > 0 ? 8.0 : 0.0,                          // rename subsection
        records > 0 ? (grow ? 6.0 : 25.0) : 0.0,          // delete subsection
        records > 0 ? 25.0 : 0.0,                         // edit texts
        // Only as far back as the newest backups reach, which the budget
        // never removes.
        NextUndo() > 0 && history_.size() - NextUndo() < 5 ? 10.0 : 0.0,  // undo
    };
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    Operation op;
    op.kind = static_cast<Kind>(pick(rng_));
    switch (op.kind) {
      case Kind::AddSection:
        op.name = Name(u"Раздел ");
        break;
      case Kind::RenameSection:
        op.section = static_cast<int32_t>(Below(static_cast<size_t>(sections))) + 1;
        op.name = Name(u"Раздел ");
        break;
      case Kind::DeleteSection:
        op.section = static_cast<int32_t>(Below(static_cast<size_t>(sections))) + 1;
        break;
      case Kind::AddSubsection:
        op.section = static_cast<int32_t>(Below(static_cast<size_t>(sections))) + 1;
        op.name = Name(u"Подраздел ");
        break;
      case Kind::RenameSubsection:
        op.record = static_cast<int32_t>(Below(static_cast<size_t>(records))) + 1;
        op.name = Name(u"Подраздел ");
        break;
      case Kind::DeleteSubsection:
        op.record = static_cast<int32_t>(Below(static_cast<size_t>(records))) + 1;
        break;
      case Kind::EditTexts:
        op.record = static_cast<int32_t>(Below(static_cast<size_t>(records))) + 1;
        op.description = Prose(200, 40000);
        op.example = Prose(0, 4000);
        break;
      case Kind::Undo:
        break;
    }
    return op;
  }

  // The model: what each operation means for the content of the base.
  Content Apply(Content c, const Operation& op) const {
    switch (op.kind) {
      case Kind::AddSection:
        c.sections.push_back(op.name);
        ++c.hat.sectionCount;
        break;
      case Kind::RenameSection:
        c.sections[static_cast<size_t>(op.section - 1)] = op.name;
        break;
      case Kind::DeleteSection: {
        c.sections.erase(c.sections.begin() + (op.section - 1));
        std::vector<SubsectionRecord> kept;
        for (SubsectionRecord rec : c.records) {
          if (rec.section == op.section) continue;
          if (rec.section > op.section) --rec.section;
          kept.push_back(std::move(rec));
        }
        c.records = std::move(kept);
        break;
      }
      case Kind::AddSubsection: {
        SubsectionRecord rec;
        rec.section = op.section;
        rec.position = 1;
        for (const SubsectionRecord& other : c.records) rec.position += other.section == op.section;
        rec.name = Stored(op.name);
        rec.description = Stored(u"");
        rec.example = Stored(u"");
        c.records.push_back(std::move(rec));
        break;
      }
      case Kind::RenameSubsection:
        c.records[static_cast<size_t>(op.record - 1)].name = Stored(op.name);
        break;
      case Kind::DeleteSubsection:
        c.records.erase(c.records.begin() + (op.record - 1));
        break;
      case Kind::EditTexts:
        c.records[static_cast<size_t>(op.record - 1)].description = Stored(op.description);
        c.records[static_cast<size_t>(op.record - 1)].example = Stored(op.example);
        break;
      case Kind::Undo:
        break;
    }
    c.hat.recordCount = static_cast<int32_t>(c.records.size());
    return c;
  }

  // Lists the section of `slot` as a click on it would (which numbers its
  // subsections' positions), and gives the slot back.
  int32_t ShowRecord(int32_t slot) {
    catalog_.ListSection(catalog_.Record(slot).section - 1);
    return slot;
  }

  static void Done(Refusal refusal) {
    if (refusal != Refusal::None) throw std::runtime_error("the catalog refused an operation");
  }

  // What a user does for each operation, through the catalog.
  void Perform(const Operation& op) {
    switch (op.kind) {
      case Kind::AddSection:
        Done(catalog_.AddSection(op.name).refusal);
        break;
      case Kind::RenameSection:
        catalog_.ListSection(op.section - 1);
        Done(catalog_.RenameSection(op.section - 1, op.name));
        break;
      case Kind::DeleteSection:
        catalog_.ListSection(op.section - 1);
        Done(catalog_.DeleteSection(op.section - 1));
        break;
      case Kind::AddSubsection:
        catalog_.ListSection(op.section - 1);
        Done(catalog_.AddSubsection(op.section - 1, op.name, u"", u"").refusal);
        break;
      case Kind::RenameSubsection:
        Done(catalog_.RenameSubsection(ShowRecord(op.record), op.name));
        break;
      case Kind::DeleteSubsection:
        Done(catalog_.DeleteSubsection(ShowRecord(op.record)));
        break;
      case Kind::EditTexts:
        Done(catalog_.SetTexts(ShowRecord(op.record), op.description, op.example));
        break;
      case Kind::Undo:
        if (catalog_.UndoLabel().empty()) throw std::runtime_error("nothing to undo");
        catalog_.Undo();
        break;
    }
  }

  std::mt19937_64 rng_;
  Catalog catalog_;
  Content model_;
  // The fingerprint of the base before each change of this run, as the
  // catalog keeps the way back to it.
  std::vector<uint64_t> history_;
  size_t undoFrom_ = 0;
  bool undoing_ = false;
  int journal_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "Usage: crash_driver DIR SEED [OPERATIONS]\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  try {
    Driver driver(std::strtoull(argv[2], nullptr, 10));
    driver.Open();
    driver.Run(argc == 4 ? std::strtol(argv[3], nullptr, 10) : -1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash_driver: %s\n", e.what());
    return 3;
  }
  return 0;
}

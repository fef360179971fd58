// One writer per base: a second copy of the program on the same base writes
// nothing, a lock left by a copy that ended locks nobody out, and a base that
// something else changed is never overwritten.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/ui/harness.h"

namespace solvir::uitest {
namespace {

class OneWriterTest : public UiTest {
 protected:
  // Adds a section through the window, as a user would.
  void AddSection(const QString& name) {
    ui::MainWindow& form = Form();
    MouseClick(*form.addSectionButton);
    form.sectionNameField->clear();
    Type(*form.sectionNameField, name);
    PressKey(*form.sectionNameField, Qt::Key_Return);
  }

  static std::vector<Box> ErrorsIn(ScriptedDialogs& d) {
    std::vector<Box> errors;
    for (const Box& box : d.TakeBoxes())
      if (box.kind == BoxKind::Error) errors.push_back(box);
    return errors;
  }
};

TEST_F(OneWriterTest, SecondCopyOnTheSameBaseSaysSoAndWritesNothing) {
  WriteBase({"Первый"}, {});
  StartWindow();
  const std::string before = FileBytes();

  ScriptedDialogs secondDialogs;
  {
    ui::MainWindow second(secondDialogs);
    const std::vector<Box> errors = ErrorsIn(secondDialogs);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith("База Quilmar_Base.kbf уже открыта."))
        << errors[0].text.toStdString();
    EXPECT_FALSE(second.catalog().File().Usable());
    EXPECT_FALSE(Enabled(second.addSectionButton));
    // Even a road to a write that bypasses the window is refused.
    EXPECT_THROW(second.catalog().AddSection(u"Чужой"), CatalogError);
    EXPECT_TRUE(ErrorsIn(secondDialogs).empty());
    EXPECT_EQ(FileBytes(), before);
  }

  // The first copy goes on writing.
  AddSection(QStringLiteral("Второй"));
  EXPECT_EQ(ReadStoredBase().sections, QStringList({"Первый", "Второй"}));
}

TEST_F(OneWriterTest, LockOfACopyThatEndedLocksNobodyOut) {
  WriteBase({"Первый"}, {});
  // A lock file as a crashed copy leaves it: present, but held by no one.
  std::ofstream(std::string(BaseFileName) + ".lock") << "";
  StartWindow();
  EXPECT_TRUE(Form().catalog().File().Usable());
  CloseWindow();
  StartWindow();  // and after a copy closed normally
  AddSection(QStringLiteral("Второй"));
  EXPECT_EQ(ReadStoredBase().sections, QStringList({"Первый", "Второй"}));
}

TEST_F(OneWriterTest, BaseChangedBySomethingElseIsNotOverwritten) {
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"replaced by another base",
       [] {
         WriteBase({"Чужой", "Ещё"}, {});
       }},
      {"grown in place", [] { std::ofstream(BaseFileName, std::ios::app) << "tail"; }},
      {"edited in place, keeping its size and modification time",
       [] {
         // Past the kernel's coarse clock tick, so the status change time moves.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         struct stat st {};
         ASSERT_EQ(::stat(BaseFileName, &st), 0);
         std::fstream file(BaseFileName, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(36);  // the base title
         file.put('X');
         file.close();
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, BaseFileName, times, 0), 0);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    WriteBase({"Первый"}, {});
    StartWindow();
    c.change();
    const std::string foreign = FileBytes();
    AddSection(QStringLiteral("Второй"));
    const std::vector<Box> errors = ErrorsIn(dialogs);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains("изменена вне программы")) << errors[0].text.toStdString();
    EXPECT_EQ(FileBytes(), foreign);
    // The window's lists tell the same story as its memory: the add was undone.
    EXPECT_EQ(MemorySections(), QStringList({"Первый"}));
    EXPECT_EQ(Items(*Form().sectionList), QStringList({"Первый"}));
    CloseWindow();
  }
}

}  // namespace
}  // namespace solvir::uitest

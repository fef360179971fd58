// Error boxes speak Russian from the first line to the last: a store failure
// is told by what it means for the user, its English detail goes to standard
// error only.
#include <QRegularExpression>

#include <cerrno>
#include <string>

#include "store/file_io.h"
#include "tests/ui/harness.h"
#include "tests/common/injected_fault.h"

namespace solvir::uitest {
namespace {

const QString kSection = QStringLiteral("Раздел");

class RussianErrorsTest : public UiTest {};

TEST_F(RussianErrorsTest, AFailedWriteIsToldInRussian) {
  struct WriteCase {
    int error;
    QString sentence;
  };
  const WriteCase kCases[] = {
      {ENOSPC, QStringLiteral("Нет места на диске.")},
      {EACCES, QStringLiteral("Нет прав на запись в папку ")},
      {EROFS, QStringLiteral("Диск смонтирован только для чтения.")},
      {EIO, QStringLiteral("Ошибка ввода-вывода: ")},
  };
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(c.error);
    WriteBase({kSection}, {});
    ui::MainWindow& f = StartWindow();
    MouseClick(*f.addSectionButton);
    Retype(*f.sectionNameField, QStringLiteral("Новый"));
    {
      fault::InjectedFault fault({io::Op::Rename, 1, c.error});
      MouseClick(*f.addSectionButton);
    }

    const std::vector<Box> boxes = dialogs.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    const QStringList lines = boxes[0].text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << boxes[0].text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Не удалось записать базу Quilmar_Base.kbf."));
    EXPECT_TRUE(lines[1].startsWith(c.sentence)) << lines[1].toStdString();
    CloseWindow();
  }
}

TEST_F(RussianErrorsTest, ADamagedBaseIsToldWithTheByteOfTheDamage) {
  WriteBase({kSection}, {});
  std::string bytes = FileBytes();
  bytes[72] = 2;  // the header counts records the file has no room for
  WriteFileBytes(BaseFileName, bytes);

  StartWindow();

  const std::vector<Box> boxes = dialogs.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const QStringList lines = boxes[0].text.split(u'\n');
  ASSERT_EQ(lines.size(), 2) << boxes[0].text.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Не удалось открыть базу Quilmar_Base.kbf."));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Файл базы повреждён: ")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral(", байт 72."))) << lines[1].toStdString();
  // No English words: the technical detail went to standard error.
  EXPECT_FALSE(lines[1].contains(QRegularExpression(QStringLiteral("\\b(damaged|at byte|the)\\b"))))
      << lines[1].toStdString();
}

}  // namespace
}  // namespace solvir::uitest

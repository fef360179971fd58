// Bases: the main menu «База» with opening, creating and the recent bases,
// a base file dropped on the window, switching the window to another base,
// and counting in the records an interrupted add left behind.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include <filesystem>

#include "ui/main_window.h"
#include "ui/search_window.h"

namespace solvir::ui {
namespace {

const QString kRecentKey = QStringLiteral("bases/recent");
constexpr int kRecentShown = 10;
const QString kBaseFilter = QStringLiteral("Базы Сольвир (*.kbf);;Все файлы (*)");
const QString kBaseExtension = QStringLiteral(".kbf");

// Names as the file system holds them; the list shows them as Qt decodes them.
QString Shown(const std::string& path) {
  return QFile::decodeName(path.c_str());
}

}  // namespace

void MainWindow::BuildBaseMenu() {
  menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("mainMenu"));
  baseMenu = menuBar->addMenu(QStringLiteral("Ба&за"));
  baseMenu->setObjectName(QStringLiteral("baseMenu"));
  openBaseAction = baseMenu->addAction(QStringLiteral("&Открыть…"));
  openBaseAction->setObjectName(QStringLiteral("openBaseAction"));
  openBaseAction->setShortcut(QKeySequence::Open);
  newBaseAction = baseMenu->addAction(QStringLiteral("&Создать…"));
  newBaseAction->setObjectName(QStringLiteral("newBaseAction"));
  newBaseAction->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
  recentMenu = baseMenu->addMenu(QStringLiteral("&Недавние"));
  recentMenu->setObjectName(QStringLiteral("recentMenu"));
  baseMenu->addSeparator();
  baseMenu->addAction(exportAction);
  baseMenu->addSeparator();
  quitAction = baseMenu->addAction(QStringLiteral("&Выход"));
  quitAction->setObjectName(QStringLiteral("quitAction"));
  quitAction->setShortcut(QKeySequence::Quit);
  for (QAction* a : {openBaseAction, newBaseAction, quitAction}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  connect(openBaseAction, &QAction::triggered, this,
          [this] { guard_.Run([this] { OnOpenBase(); }); });
  connect(newBaseAction, &QAction::triggered, this,
          [this] { guard_.Run([this] { OnNewBase(); }); });
  connect(quitAction, &QAction::triggered, this, [this] { close(); });
  connect(recentMenu, &QMenu::aboutToShow, this, [this] { ShowRecent(); });

  // The original drew its main menu outside the form's client area: every
  // control keeps its place below the bar, and the window is the bar taller.
  layout()->setMenuBar(menuBar);
  const int bar = menuBar->sizeHint().height();
  setMinimumSize(kClientWidth, kClientHeight + bar);
  resize(kClientWidth, kClientHeight + bar);
  setAcceptDrops(true);
}

QStringList MainWindow::RecentBases() const {
  const QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
  return settings.value(kRecentKey).toStringList();
}

void MainWindow::RememberBase() {
  const QString path = Shown(catalog_->File().Path());
  QStringList recent = RecentBases();
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kRecentShown) recent.removeLast();
  QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
  settings.setValue(kRecentKey, recent);
}

// Bases that are gone are dropped; the list never offers what cannot open.
void MainWindow::ShowRecent() {
  recentMenu->clear();
  QStringList recent = RecentBases();
  const qsizetype before = recent.size();
  recent.removeIf([](const QString& path) { return !QFileInfo(path).isFile(); });
  if (recent.size() != before) {
    QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
    settings.setValue(kRecentKey, recent);
  }
  for (const QString& path : recent) {
    QAction* open = recentMenu->addAction(path);
    connect(open, &QAction::triggered, this, [this, path] {
      guard_.Run([this, path] { OpenBaseFile(QFile::encodeName(path).toStdString()); });
    });
  }
  if (recent.isEmpty()) recentMenu->addAction(QStringLiteral("(нет)"))->setEnabled(false);
}

void MainWindow::OnOpenBase() {
  const QString path = dialogs_.AskOpenFileName(QStringLiteral("Открыть базу"), kBaseFilter);
  if (!path.isEmpty()) OpenBaseFile(QFile::encodeName(path).toStdString());
}

void MainWindow::OnNewBase() {
  QString path = dialogs_.AskSaveFileName(QStringLiteral("Создать базу"), kBaseFilter);
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += kBaseExtension;
  // A new base is made only where there is nothing: a file of that name is
  // somebody's, base or not.
  if (QFileInfo::exists(path)) {
    dialogs_.ShowMessage(
        QStringLiteral("Файл %1 уже существует. Новая база не создана; чтобы открыть его, "
                       "выберите «Открыть…».")
            .arg(path));
    return;
  }
  OpenBaseFile(QFile::encodeName(path).toStdString());
}

bool MainWindow::OpenBaseFile(const std::string& path) {
  // An open edit ends as Esc ends it, asking where typed text would be lost.
  if (Editing(mode_)) {
    OnCancelKey();
    if (Editing(mode_)) return false;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec && absolute.lexically_normal() ==
                 std::filesystem::path(catalog_->File().Path()).lexically_normal())
    return true;  // the base on show already
  SwitchTo(std::make_shared<Catalog>(path));
  return true;
}

void MainWindow::SwitchTo(std::shared_ptr<Catalog> base) {
  // The search belongs to the base it searched.
  if (search_) {
    search_->StopTextSearch();
    delete search_;
    search_ = nullptr;
  }
  catalog_->Unlisten(changeListener_);
  base_ = std::move(base);  // the last holder of the old base lets its lock go here
  catalog_ = base_.get();
  selection_ = Selection(*base_);
  sections_->SetBase(base_);
  subsections_->SetBase(base_);
  ListenToBase();
  ShowUndone();
  ShowCaption(*sectionsCaption, QStringLiteral("Список разделов:"));
  OpenBase();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  const std::string path = QFile::encodeName(urls.front().toLocalFile()).toStdString();
  guard_.Run([this, path] { OpenBaseFile(path); });
}

// An add cut short (a crash, a full disk) can leave whole records behind the
// ones the header counts; any write would drop them, so the base opened
// read-only. The user chooses: count them in, or read only.
void MainWindow::OfferRecovery() {
  const int64_t uncounted = catalog_->File().Uncounted();
  if (uncounted == 0) return;
  const QString question =
      QStringLiteral(
          "В файле базы %1 за последним учтённым подразделом лежат ещё целые подразделы "
          "(%2), которых база не учитывает: вероятно, добавление подраздела было прервано.\n"
          "Вернуть подразделы в базу? Файл в нынешнем виде сохранится в резервных копиях.\n"
          "«Отмена» откроет базу только для чтения.")
          .arg(Shown(catalog_->File().DisplayName()))
          .arg(uncounted);
  if (dialogs_.MessageDlg(question, MsgDlgType::Confirmation) != mrYes) {
    dialogs_.ShowMessage(QString::fromStdString(catalog_->File().OpenNotice()));
    return;
  }
  catalog_->RecoverUncounted();
  sections_->Reload();
  ShowSectionCount();
}

}  // namespace solvir::ui

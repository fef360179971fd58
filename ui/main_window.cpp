#include "ui/main_window.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "store/codepage.h"
#include "ui/search_window.h"

namespace solvir::ui {
namespace {

// Six short lines; the label centres and wraps them.
const QString kCreditText = QStringLiteral(
    "Сольвир\n"
    "справочник\n"
    "по разделам\n"
    "описания\n"
    "и примеры\n"
    "2013");

// A base that is there to be opened, as opposed to one the start creates.
bool BaseExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

// The caption names a base other than the one a plain start opens (the
// default file of the current folder), so that windows on two bases can be
// told apart; a screen reader gets its full path. The plain start's caption
// stays as it always was.
void NameBaseInCaption(QWidget& window, const std::string& basePath) {
  const QString caption = kProgramName + QStringLiteral(" ") + kVersionText;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::path(basePath).lexically_normal();
  if (base == std::filesystem::absolute(BaseFileName, ec).lexically_normal()) {
    window.setWindowTitle(caption);
    return;
  }
  window.setWindowTitle(caption + QStringLiteral(" — ") +
                        QFile::decodeName(base.filename().c_str()));
  window.setAccessibleDescription(QFile::decodeName(base.c_str()));
}

}  // namespace

QFont TahomaFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

MainWindow::MainWindow(Dialogs& dialogs, const std::string& baseFile, QWidget* parent)
    : MainWindow(dialogs, std::make_shared<Catalog>(baseFile), parent) {}

MainWindow::MainWindow(Dialogs& dialogs, std::shared_ptr<Catalog> base, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      base_(std::move(base)),
      catalog_(base_.get()),
      selection_(*base_) {
  guard_.SetReporter([this](const QString& message) { dialogs_.ShowError(message); });
  setObjectName(QStringLiteral("Form1"));
  setFont(TahomaFont());
  setWindowIcon(QIcon(QStringLiteral(":/solvir/solvir.svg")));
  BuildControls();
  BuildKeys();
  BindEvents();
  BuildUndo();
  BuildOrganise();
  BuildBaseMenu();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, minimumSize(), desktop));
  RestoreSettings();
  ApplySkin();
  SetApplicationTitle(kProgramName);
  creditLabel->setText(kCreditText);
  // An error while opening is shown, and the window opens in the state reached.
  Handle([this] { OpenBase(); });
}

MainWindow::~MainWindow() {
  // The base may outlive the window: nothing of the window may hear of its
  // changes any more.
  catalog_->Unlisten(changeListener_);
}

template <class Handler>
void MainWindow::Handle(Handler handler) {
  guard_.Run(handler);
}

MainWindow::Unheld MainWindow::AskAboutUnheld(std::initializer_list<std::u16string_view> texts) {
  // A paste of a foreign script can hold thousands; the first few say enough.
  constexpr size_t kShown = 20;
  std::u32string unheld;
  std::unordered_set<char32_t> seen;
  for (const std::u16string_view text : texts) {
    for (const char32_t c : UnheldCharacters(text))
      if (seen.insert(c).second) unheld.push_back(c);
  }
  if (unheld.empty()) return Unheld::None;
  QStringList shown;
  for (size_t i = 0; i < std::min(unheld.size(), kShown); ++i)
    shown.append(QString::fromUcs4(&unheld[i], 1));
  QString list = shown.join(u' ');
  if (unheld.size() > kShown) list += QStringLiteral(" и ещё %1").arg(unheld.size() - kShown);
  return dialogs_.MessageDlg(
             QStringLiteral("Кодировка базы (Windows-1251) не может хранить эти знаки, "
                            "они будут сохранены как «?»:\n%1\nСохранить так?")
                 .arg(list),
             MsgDlgType::Confirmation) == mrYes
             ? Unheld::Accepted
             : Unheld::Declined;
}

void MainWindow::BuildControls() {
  // The sections and subsections columns share the left of the splitter, in
  // the ratio of their default heights (110 : 395): both lists grow, and the
  // default size gives each exactly its height. The texts take the right.
  auto* left = new QWidget;
  auto* right = new QWidget;
  left->setObjectName(QStringLiteral("listsPanel"));
  right->setObjectName(QStringLiteral("panePanel"));
  auto* lists = new QVBoxLayout(left);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->setSpacing(0);
  lists->addLayout(BuildSectionsPanel(left), 22);
  lists->addLayout(BuildSubsectionsPanel(left), 79);
  BuildTextsPanel(right);
  // The original form stacked the two columns' controls in one order, the
  // later on top (a list over its name field's last pixels, a cancel button
  // inside its field); the columns are built one after the other, so their
  // stack is put back in that order.
  for (QWidget* w : std::initializer_list<QWidget*>{
           sectionsCaption, subsectionsCaption, creditLabel, addSectionButton, renameSectionButton,
           addSubsectionButton, renameSubsectionButton, deleteSectionButton, deleteSubsectionButton,
           sectionNameField, subsectionNameField, cancelSectionButton, cancelSubsectionButton,
           sectionList, subsectionList})
    w->raise();

  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("listsAndPane"));
  splitter->setHandleWidth(6);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(left);
  splitter->addWidget(right);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(8, 8, 9, 7);
  window->addWidget(splitter);
  setMinimumSize(kClientWidth, kClientHeight);

  // The order the window has always had: the description and the buttons
  // first, then the name fields, the example and the cancel buttons, the
  // lists last.
  const QWidget* const tabOrder[] = {descriptionPane,
                                     copyButton,
                                     addSectionButton,
                                     renameSectionButton,
                                     addSubsectionButton,
                                     renameSubsectionButton,
                                     deleteSectionButton,
                                     deleteSubsectionButton,
                                     editTextsButton,
                                     switchTextButton,
                                     sectionNameField,
                                     subsectionNameField,
                                     examplePane,
                                     cancelSectionButton,
                                     cancelSubsectionButton,
                                     sectionList,
                                     subsectionList};
  for (size_t i = 1; i < std::size(tabOrder); ++i)
    setTabOrder(const_cast<QWidget*>(tabOrder[i - 1]), const_cast<QWidget*>(tabOrder[i]));

  sectionsCaption->setBuddy(sectionList);
  subsectionsCaption->setBuddy(subsectionList);
  const std::pair<QWidget*, const char*> accessible[] = {
      {sectionList, "Список разделов"},
      {subsectionList, "Список подразделов"},
      {sectionNameField, "Название раздела"},
      {subsectionNameField, "Название подраздела"},
      {descriptionPane, "Описание"},
      {examplePane, "Пример"},
      {copyButton, "Копировать показанный текст"},
      {deleteSectionButton, "Удалить раздел"},
      {deleteSubsectionButton, "Удалить подраздел"},
      {cancelSectionButton, "Отменить ввод названия раздела"},
      {cancelSubsectionButton, "Отменить ввод названия подраздела"},
      {creditLabel, "О программе"},
      {splitter, "Граница между списками и текстом"},
  };
  for (const auto& [w, text] : accessible) w->setAccessibleName(QString::fromUtf8(text));
  const std::pair<QWidget*, const char*> tips[] = {
      {addSectionButton, "Добавить раздел (Ins или Ctrl+N в списке разделов); принять — Enter"},
      {renameSectionButton, "Переименовать раздел (F2 в списке разделов); принять — Enter"},
      {deleteSectionButton, "Удалить раздел с его подразделами (Delete в списке разделов)"},
      {addSubsectionButton,
       "Добавить подраздел (Ins или Ctrl+N в списке подразделов); принять — Enter"},
      {renameSubsectionButton,
       "Переименовать подраздел (F2 в списке подразделов); принять — Enter"},
      {deleteSubsectionButton, "Удалить подраздел (Delete в списке подразделов)"},
      {editTextsButton,
       "Изменить описание и пример (Ctrl+E); принять — Ctrl+Enter, отменить — Esc"},
      {copyButton, "Копировать показанный текст (Ctrl+Shift+C)"},
      {switchTextButton, "Показать пример или описание (Ctrl+Tab)"},
      {cancelSectionButton, "Отменить (Esc)"},
      {cancelSubsectionButton, "Отменить (Esc)"},
  };
  for (const auto& [w, text] : tips) w->setToolTip(QString::fromUtf8(text));

  paneMenu = new QMenu(this);
  paneMenu->setObjectName(QStringLiteral("PopupMenu1"));
  copyAllAction = paneMenu->addAction(QStringLiteral("Копировать все"));
  copyAllAction->setObjectName(QStringLiteral("r1"));
  descriptionPane->SetPopupMenu(paneMenu);
  examplePane->SetPopupMenu(paneMenu);

  // The search, from anywhere in the window and from the lists' menus.
  findAction = new QAction(QStringLiteral("Найти…"), this);
  findAction->setObjectName(QStringLiteral("findAction"));
  findAction->setShortcut(QKeySequence::Find);
  findAction->setShortcutContext(Qt::WindowShortcut);
  addAction(findAction);
  paneMenu->addAction(findAction);
  for (QWidget* list : std::initializer_list<QWidget*>{sectionList, subsectionList}) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->addAction(findAction);
  }
  exportAction = new QAction(QStringLiteral("Экспорт…"), this);
  exportAction->setObjectName(QStringLiteral("exportAction"));
  sectionList->addAction(exportAction);
  auto* nextMatch = new QAction(this);
  nextMatch->setShortcuts({QKeySequence::FindNext});
  auto* previousMatch = new QAction(this);
  previousMatch->setShortcuts({QKeySequence::FindPrevious});
  addAction(nextMatch);
  addAction(previousMatch);
  connect(nextMatch, &QAction::triggered, this, [this] { GoToMatch(1); });
  connect(previousMatch, &QAction::triggered, this, [this] { GoToMatch(-1); });

  SetMode(Mode::Idle);
  ShowPaneCaption(false);
}

void MainWindow::BindEvents() {
  const std::pair<QPushButton*, void (MainWindow::*)()> clicks[] = {
      {copyButton, &MainWindow::OnCopy},
      {addSectionButton, &MainWindow::OnAddSection},
      {renameSectionButton, &MainWindow::OnRenameSection},
      {addSubsectionButton, &MainWindow::OnAddSubsection},
      {renameSubsectionButton, &MainWindow::OnRenameSubsection},
      {deleteSectionButton, &MainWindow::OnDeleteSection},
      {deleteSubsectionButton, &MainWindow::OnDeleteSubsection},
      {editTextsButton, &MainWindow::OnEditTexts},
      {switchTextButton, &MainWindow::OnSwitchText},
      {cancelSectionButton, &MainWindow::OnCancelSectionName},
      {cancelSubsectionButton, &MainWindow::OnCancelSubsectionName},
  };
  for (const auto& [button, handler] : clicks)
    connect(button, &QPushButton::clicked, this,
            [this, handler = handler] { Handle([this, handler] { (this->*handler)(); }); });
  connect(findAction, &QAction::triggered, this, [this] { Handle([this] { OpenSearch(); }); });
  connect(exportAction, &QAction::triggered, this, [this] { Handle([this] { OnExport(); }); });
  for (TextPane* pane : {descriptionPane, examplePane})
    connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
      if (!found_.description.empty() || !found_.example.empty()) ShowMatches();
    });
  // "Копировать все" copies even while the copy button is locked by an edit.
  connect(copyAllAction, &QAction::triggered, this, [this] { Handle([this] { OnCopy(); }); });
  sectionNameField->OnKey([this](int key) { OnSectionNameKey(key); });
  subsectionNameField->OnKey([this](int key) { OnSubsectionNameKey(key); });
  sectionList->OnRelease([this](Qt::MouseButton b) { OnSectionReleased(b); });
  subsectionList->OnRelease([this](Qt::MouseButton b) { OnSubsectionReleased(b); });
  // The highlighted entry is the current one, however the highlight moved.
  sectionList->OnHighlight([this](int row) { ShowSection(sections_->PlaceAt(row)); });
  subsectionList->OnHighlight([this](int row) { ShowSubsection(subsections_->PlaceAt(row)); });
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) sectionList->setFocus();
}

void MainWindow::OpenBase() {
  NameBaseInCaption(*this, catalog_->File().Path());
  const bool existed = BaseExists(catalog_->File().Path());
  try {
    catalog_->Open();
  } catch (...) {
    // Of the whole window only the (empty) section list stays enabled.
    ShowDescription();
    SetMode(Mode::NoBase);
    throw;
  }
  sections_->Reload();
  if (existed) ShowSectionCount();
  RememberBase();
  // A base opened for reading only (it cannot or must not be written) says
  // why once; every write then refuses with the same reason. Records an
  // interrupted add left behind are offered back instead.
  if (catalog_->File().Uncounted() > 0)
    OfferRecovery();
  else if (!catalog_->File().OpenNotice().empty())
    dialogs_.ShowMessage(QString::fromStdString(catalog_->File().OpenNotice()));
}

std::array<QWidget*, kModeControls> MainWindow::ModeControls() const {
  return {sectionNameField,
          sectionList,
          addSectionButton,
          renameSectionButton,
          deleteSectionButton,
          subsectionNameField,
          subsectionList,
          addSubsectionButton,
          renameSubsectionButton,
          deleteSubsectionButton,
          descriptionPane,
          examplePane,
          copyButton,
          editTextsButton,
          switchTextButton};
}

void ShowCaption(QLabel& label, const QString& caption) {
  // Widens to show the whole caption, never narrower than it was placed.
  label.setText(caption);
  label.resize(std::max(label.minimumWidth(), label.sizeHint().width()), label.height());
}

}  // namespace solvir::ui

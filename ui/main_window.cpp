#include "main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>

#include <filesystem>

#include "search_window.h"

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

// A skin bigger than this is not a style sheet; it is left alone.
constexpr qint64 kMaxSkinBytes = 1 << 20;

QFont TahomaFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

// Lists, fields and panes: black text on white while enabled. A disabled one
// keeps the style's greyed look, so the user sees what is locked.
void PaintWhite(QWidget& widget) {
  QPalette palette = widget.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Text, Qt::black);
  }
  widget.setPalette(palette);
  widget.setFont(TahomaFont());
}

// Labels write in the system highlight colour.
void PaintHighlight(QWidget& widget) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  widget.setPalette(palette);
}

// A base that is there to be opened, as opposed to one the start creates.
bool BaseExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, const std::string& baseFile, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), catalog_(baseFile) {
  guard_.SetReporter([this](const QString& message) { dialogs_.ShowError(message); });
  // A search of the texts reads the base on a thread of its own: it stops
  // before any handler may change what it reads.
  guard_.SetBefore([this] {
    if (search_) search_->StopTextSearch();
  });
  setObjectName(QStringLiteral("Form1"));
  setFont(TahomaFont());
  setWindowIcon(QIcon(QStringLiteral(":/solvir/solvir.svg")));
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                  QSize(kClientWidth, kClientHeight), desktop));
  BuildControls();
  BindEvents();
  BuildUndo();
  ApplySkin();
  setWindowTitle(kProgramName + QStringLiteral(" ") + kVersionText);
  SetApplicationTitle(kProgramName);
  creditLabel->setText(kCreditText);
  // An error while opening is shown, and the window opens in the state reached.
  Handle([this] { OpenBase(); });
}

MainWindow::~MainWindow() = default;

template <class Handler>
void MainWindow::Handle(Handler handler) {
  guard_.Run(handler);
}

void MainWindow::BuildControls() {
  // Creation order is stacking order and tab order: where controls overlap
  // (a cancel button over its name field, the two panes) the later is on top.
  auto place = [this](QWidget* w, const char* name, QRect rect) {
    w->setObjectName(QString::fromLatin1(name));
    w->setParent(this);
    w->setGeometry(rect);
  };
  auto label = [&](const char* name, QRect rect, const QString& caption) {
    auto* l = new QLabel(this);
    place(l, name, rect);
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(rect.width());
    PaintHighlight(*l);
    ShowCaption(*l, caption);
    return l;
  };
  sectionsCaption = label("sLabelFX1", {8, 10, 97, 19}, QStringLiteral("Список разделов:"));
  paneCaption = label("sLabelFX3", {397, 8, 59, 19}, kDescription + u':');
  subsectionsCaption = label("sLabelFX5", {8, 118, 116, 19}, QStringLiteral("Список подразделов:"));
  creditLabel = label("sLabelFX2", {316, 240, 75, 265}, {});
  creditLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  creditLabel->setWordWrap(true);

  descriptionPane = new TextPane(this);
  place(descriptionPane, "sRichEdit1", {397, 29, 548, 484});

  auto button = [&](const char* name, QRect rect, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    place(b, name, rect);
    b->setAutoDefault(false);
    return b;
  };
  copyButton = button("sBitBtn2", {600, 8, 111, 21}, QStringLiteral("Копировать"));
  addSectionButton = button("sBitBtn3", {316, 27, 75, 25}, kAdd);
  renameSectionButton = button("sBitBtn4", {316, 58, 75, 25}, kChange);
  addSubsectionButton = button("sBitBtn5", {316, 138, 75, 25}, kAdd);
  renameSubsectionButton = button("sBitBtn6", {316, 164, 75, 25}, kChange);
  deleteSectionButton = button("sBitBtn7", {316, 89, 75, 25}, QStringLiteral("Удалить"));
  deleteSubsectionButton = button("sBitBtn8", {316, 195, 75, 25}, QStringLiteral("Удалить"));
  editTextsButton = button("sBitBtn9", {834, 8, 111, 21}, kChange);
  switchTextButton = button("sBitBtn10", {717, 8, 111, 21}, kExample);

  sectionNameField = new NameField(this, guard_);
  place(sectionNameField, "sEdit1", {8, 29, 302, 21});
  subsectionNameField = new NameField(this, guard_);
  place(subsectionNameField, "sEdit2", {8, 137, 302, 21});

  examplePane = new TextPane(this);
  place(examplePane, "sRichEdit2", {397, 29, 548, 484});
  examplePane->setVisible(false);

  cancelSectionButton = button("sBitBtn1", {245, 30, 65, 20}, QStringLiteral("отмена"));
  cancelSubsectionButton = button("sBitBtn11", {245, 138, 65, 20}, QStringLiteral("отмена"));

  sections_ = new SectionListModel(catalog_, this);
  subsections_ = new SubsectionListModel(catalog_, this);
  sectionList = new CatalogList(this, guard_);
  place(sectionList, "sListBox3", {8, 48, 302, 68});
  sectionList->setModel(sections_);
  subsectionList = new CatalogList(this, guard_);
  place(subsectionList, "sListBox4", {8, 156, 302, 357});
  subsectionList->setModel(subsections_);

  for (QWidget* w :
       std::initializer_list<QWidget*>{sectionList, subsectionList, sectionNameField,
                                       subsectionNameField, descriptionPane, examplePane})
    PaintWhite(*w);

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
}

void MainWindow::ApplySkin() {
  QFile skin(QDir::current().filePath(kSkinFile));
  if (!skin.open(QIODevice::ReadOnly) || skin.size() > kMaxSkinBytes) return;
  setStyleSheet(QString::fromUtf8(skin.read(kMaxSkinBytes)));
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) sectionList->setFocus();
}

void MainWindow::OpenBase() {
  const bool existed = BaseExists(catalog_.File().Path());
  try {
    catalog_.Open();
  } catch (...) {
    // Of the whole window only the (empty) section list stays enabled.
    ShowDescription();
    SetMode(Mode::NoBase);
    throw;
  }
  sections_->Reload();
  if (existed) ShowSectionCount();
  // A base opened for reading only (it cannot or must not be written) says
  // why once; every write then refuses with the same reason.
  if (!catalog_.File().OpenNotice().empty())
    dialogs_.ShowMessage(QString::fromStdString(catalog_.File().OpenNotice()));
}

std::array<QWidget*, 15> MainWindow::ModeControls() const {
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

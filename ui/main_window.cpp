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
  // Three panels in layouts, so that at the default size every control stands
  // where the original form placed it, and a larger window gives its space to
  // the lists and the pane: the section and subsection columns with their
  // buttons, a splitter, the pane with its buttons. Rows whose controls
  // overlap by a few pixels (a name field and the list below it, a cancel
  // button inside its field) share grid rows; within a panel the later
  // control is on top.
  auto* left = new QWidget;
  auto* right = new QWidget;
  left->setObjectName(QStringLiteral("listsPanel"));
  right->setObjectName(QStringLiteral("panePanel"));

  auto name = [](QWidget* w, const char* objectName) {
    w->setObjectName(QString::fromLatin1(objectName));
    return w;
  };
  auto label = [&](QWidget* parent, const char* objectName, QSize size, const QString& caption) {
    auto* l = new QLabel(parent);
    name(l, objectName);
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(size.width());
    l->setFixedHeight(size.height());
    PaintHighlight(*l);
    ShowCaption(*l, caption);
    return l;
  };
  auto button = [&](QWidget* parent, const char* objectName, QSize size, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    name(b, objectName);
    b->setFixedSize(size);
    b->setAutoDefault(false);
    return b;
  };
  // Lists and panes take whatever room there is, never less than placed.
  auto growing = [](QWidget* w, QSize least) {
    w->setMinimumSize(least);
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  };
  const QSize kListButton(75, 25);
  const QSize kPaneButton(111, 21);
  const QSize kCancel(65, 20);
  constexpr int kFieldHeight = 21;
  constexpr int kOverlap = 2;  // a name field's last pixels lie under its list

  sectionsCaption = label(left, "sLabelFX1", {97, 19}, QStringLiteral("Список разделов:"));
  paneCaption = label(right, "sLabelFX3", {59, 19}, kDescription + u':');
  subsectionsCaption = label(left, "sLabelFX5", {116, 19}, QStringLiteral("Список подразделов:"));
  creditLabel = label(left, "sLabelFX2", {75, 265}, {});
  creditLabel->setFixedWidth(75);
  creditLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  creditLabel->setWordWrap(true);

  descriptionPane = new TextPane(right);
  name(descriptionPane, "sRichEdit1");
  growing(descriptionPane, {548, 484});

  copyButton = button(right, "sBitBtn2", kPaneButton, QStringLiteral("&Копировать"));
  addSectionButton = button(left, "sBitBtn3", kListButton, kAdd);
  renameSectionButton = button(left, "sBitBtn4", kListButton, kChange);
  addSubsectionButton = button(left, "sBitBtn5", kListButton, kAdd);
  renameSubsectionButton = button(left, "sBitBtn6", kListButton, kChange);
  deleteSectionButton = button(left, "sBitBtn7", kListButton, QStringLiteral("&Удалить"));
  deleteSubsectionButton = button(left, "sBitBtn8", kListButton, QStringLiteral("Уда&лить"));
  editTextsButton = button(right, "sBitBtn9", kPaneButton, kChange);
  switchTextButton = button(right, "sBitBtn10", kPaneButton, QStringLiteral("&Пример"));

  sectionNameField = new NameField(left, guard_);
  name(sectionNameField, "sEdit1");
  subsectionNameField = new NameField(left, guard_);
  name(subsectionNameField, "sEdit2");
  for (NameField* field : {sectionNameField, subsectionNameField}) {
    // One character more than a name may have: a longer paste stays too long
    // and is refused, rather than cut to a name nobody typed.
    field->setMaxLength(static_cast<int>(MaxNameLength) + 1);
    field->setMinimumWidth(302);
    field->setFixedHeight(kFieldHeight);
  }

  examplePane = new TextPane(right);
  name(examplePane, "sRichEdit2");
  growing(examplePane, {548, 484});
  examplePane->setVisible(false);

  cancelSectionButton = button(left, "sBitBtn1", kCancel, QStringLiteral("о&тмена"));
  cancelSubsectionButton = button(left, "sBitBtn11", kCancel, QStringLiteral("о&тмена"));

  sections_ = new SectionListModel(base_, this);
  subsections_ = new SubsectionListModel(base_, this);
  sectionList = new CatalogList(left, guard_);
  name(sectionList, "sListBox3");
  growing(sectionList, {302, 68});
  sectionList->setModel(sections_);
  subsectionList = new CatalogList(left, guard_);
  name(subsectionList, "sListBox4");
  growing(subsectionList, {302, 357});
  subsectionList->setModel(subsections_);

  for (QWidget* w :
       std::initializer_list<QWidget*>{sectionList, subsectionList, sectionNameField,
                                       subsectionNameField, descriptionPane, examplePane})
    PaintWhite(*w);

  // A list column: [gap] caption, the name field (its cancel button inside,
  // at the right and bottom), the list over the field's last pixels.
  // Hidden now and then, they keep their places: the layout places them all the same.
  for (QWidget* w : {static_cast<QWidget*>(examplePane), static_cast<QWidget*>(cancelSectionButton),
                     static_cast<QWidget*>(cancelSubsectionButton)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }

  auto listColumn = [&](int gap, QLabel* caption, NameField* field, QPushButton* cancel,
                        CatalogList* list, int listHeight, int gapBelow) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    int row = 0;
    if (gap > 0) grid->setRowMinimumHeight(row++, gap);
    grid->setRowMinimumHeight(row, caption->height());
    grid->addWidget(caption, row++, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->setRowMinimumHeight(row, kFieldHeight - kOverlap);
    grid->addWidget(field, row, 0, 2, 1);
    grid->addWidget(cancel, row++, 0, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->setRowMinimumHeight(row, kOverlap);
    grid->addWidget(list, row++, 0, 2, 1);
    grid->setRowMinimumHeight(row, listHeight - kOverlap);
    grid->setRowStretch(row++, 1);
    if (gapBelow > 0) grid->setRowMinimumHeight(row, gapBelow);
    return grid;
  };
  // A button column: each entry the space above a control, then the control.
  auto buttonColumn = [](std::initializer_list<std::pair<int, QWidget*>> entries) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (const auto& [space, w] : entries) {
      box->addSpacing(space);
      box->addWidget(w);
    }
    box->addStretch(1);
    return box;
  };
  auto group = [](QLayout* column, QLayout* buttons) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addLayout(column, 1);
    row->addLayout(buttons);
    return row;
  };
  auto* sectionGroup = group(
      listColumn(2, sectionsCaption, sectionNameField, cancelSectionButton, sectionList, 68, 2),
      buttonColumn({{19, addSectionButton}, {6, renameSectionButton}, {6, deleteSectionButton}}));
  auto* subsectionGroup = group(listColumn(0, subsectionsCaption, subsectionNameField,
                                           cancelSubsectionButton, subsectionList, 357, 0),
                                buttonColumn({{20, addSubsectionButton},
                                              {1, renameSubsectionButton},
                                              {6, deleteSubsectionButton},
                                              {20, creditLabel}}));
  auto* lists = new QVBoxLayout(left);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->setSpacing(0);
  // Stretch in the ratio of the groups' default heights (110 : 395): both lists
  // grow, and the default size gives each group exactly its height.
  lists->addLayout(sectionGroup, 22);
  lists->addLayout(subsectionGroup, 79);

  auto* paneButtons = new QHBoxLayout;
  paneButtons->setContentsMargins(0, 0, 0, 0);
  paneButtons->setSpacing(6);
  paneButtons->addWidget(paneCaption, 0, Qt::AlignTop);
  paneButtons->addStretch(1);
  for (QPushButton* b : {copyButton, switchTextButton, editTextsButton}) paneButtons->addWidget(b);
  auto* panes = new QGridLayout;
  panes->setContentsMargins(0, 0, 0, 0);
  panes->addWidget(descriptionPane, 0, 0);
  panes->addWidget(examplePane, 0, 0);
  auto* paneColumn = new QVBoxLayout(right);
  paneColumn->setContentsMargins(0, 0, 0, 0);
  paneColumn->setSpacing(0);
  paneColumn->addLayout(paneButtons);
  paneColumn->addLayout(panes, 1);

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

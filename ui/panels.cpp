// The window's three panels, each built by its own builder: the sections
// column and the subsections column on the left of the splitter, the texts
// with their buttons on the right. Layouts, so that at the default size every
// control stands where the original form placed it and a larger window gives
// its room to the lists and the panes. Rows whose controls overlap by a few
// pixels (a name field and the list below it, a cancel button inside its
// field) share grid rows; within a panel the later control is on top.
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

const QSize kListButton(75, 25);
const QSize kPaneButton(111, 21);
const QSize kCancel(65, 20);
constexpr int kFieldHeight = 21;
constexpr int kOverlap = 2;  // a name field's last pixels lie under its list

template <class W>
W* Named(W* w, const char* objectName) {
  w->setObjectName(QString::fromLatin1(objectName));
  return w;
}

// Labels write in the system highlight colour.
QLabel* Label(QWidget* parent, const char* objectName, QSize size, const QString& caption) {
  auto* l = Named(new QLabel(parent), objectName);
  l->setTextFormat(Qt::PlainText);
  l->setMinimumWidth(size.width());
  l->setFixedHeight(size.height());
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  l->setPalette(palette);
  ShowCaption(*l, caption);
  return l;
}

QPushButton* Button(QWidget* parent, const char* objectName, QSize size, const QString& caption) {
  auto* b = Named(new QPushButton(caption, parent), objectName);
  b->setFixedSize(size);
  b->setAutoDefault(false);
  return b;
}

// Lists and panes take whatever room there is, never less than placed.
void Growing(QWidget* w, QSize least) {
  w->setMinimumSize(least);
  w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

// Hidden now and then, it keeps its place: the layout places it all the same.
void KeepsPlaceWhenHidden(QWidget* w) {
  QSizePolicy policy = w->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  w->setSizePolicy(policy);
}

// A list column: [gap] caption, the name field (its cancel button inside, at
// the right and bottom), the list over the field's last pixels.
QGridLayout* ListColumn(int gap, QLabel* caption, NameField* field, QPushButton* cancel,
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
}

// A button column: each entry the space above a control, then the control.
QVBoxLayout* ButtonColumn(std::initializer_list<std::pair<int, QWidget*>> entries) {
  auto* box = new QVBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  for (const auto& [space, w] : entries) {
    box->addSpacing(space);
    box->addWidget(w);
  }
  box->addStretch(1);
  return box;
}

QHBoxLayout* Group(QLayout* column, QLayout* buttons) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addLayout(column, 1);
  row->addLayout(buttons);
  return row;
}

NameField* Field(QWidget* parent, EventGuard& guard, const char* objectName) {
  auto* field = Named(new NameField(parent, guard), objectName);
  field->setMinimumWidth(302);
  field->setFixedHeight(kFieldHeight);
  // One more than a name may have: a longer paste is refused, never cut.
  field->setMaxLength(static_cast<int>(MaxNameLength) + 1);
  PaintWhite(*field);
  return field;
}

CatalogList* List(QWidget* parent, EventGuard& guard, const char* objectName, QSize least,
                  QAbstractItemModel* model) {
  auto* list = Named(new CatalogList(parent, guard), objectName);
  Growing(list, least);
  list->setModel(model);
  PaintWhite(*list);
  return list;
}

}  // namespace

void PaintWhite(QWidget& widget) {
  QPalette palette = widget.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Text, Qt::black);
  }
  widget.setPalette(palette);
  widget.setFont(TahomaFont());
}

QLayout* MainWindow::BuildSectionsPanel(QWidget* panel) {
  sectionsCaption = Label(panel, "sLabelFX1", {97, 19}, QStringLiteral("Список разделов:"));
  addSectionButton = Button(panel, "sBitBtn3", kListButton, kAdd);
  renameSectionButton = Button(panel, "sBitBtn4", kListButton, kChange);
  deleteSectionButton = Button(panel, "sBitBtn7", kListButton, QStringLiteral("&Удалить"));
  sectionNameField = Field(panel, guard_, "sEdit1");
  cancelSectionButton = Button(panel, "sBitBtn1", kCancel, QStringLiteral("о&тмена"));
  KeepsPlaceWhenHidden(cancelSectionButton);
  sections_ = new SectionListModel(base_, this);
  sectionList = List(panel, guard_, "sListBox3", {302, 68}, sections_);
  return Group(
      ListColumn(2, sectionsCaption, sectionNameField, cancelSectionButton, sectionList, 68, 2),
      ButtonColumn({{19, addSectionButton}, {6, renameSectionButton}, {6, deleteSectionButton}}));
}

QLayout* MainWindow::BuildSubsectionsPanel(QWidget* panel) {
  subsectionsCaption = Label(panel, "sLabelFX5", {116, 19}, QStringLiteral("Список подразделов:"));
  creditLabel = Label(panel, "sLabelFX2", {75, 265}, {});
  creditLabel->setFixedWidth(75);
  creditLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  creditLabel->setWordWrap(true);
  addSubsectionButton = Button(panel, "sBitBtn5", kListButton, kAdd);
  renameSubsectionButton = Button(panel, "sBitBtn6", kListButton, kChange);
  deleteSubsectionButton = Button(panel, "sBitBtn8", kListButton, QStringLiteral("Уда&лить"));
  subsectionNameField = Field(panel, guard_, "sEdit2");
  cancelSubsectionButton = Button(panel, "sBitBtn11", kCancel, QStringLiteral("о&тмена"));
  KeepsPlaceWhenHidden(cancelSubsectionButton);
  subsections_ = new SubsectionListModel(base_, this);
  subsectionList = List(panel, guard_, "sListBox4", {302, 357}, subsections_);
  return Group(ListColumn(0, subsectionsCaption, subsectionNameField, cancelSubsectionButton,
                          subsectionList, 357, 0),
               ButtonColumn({{20, addSubsectionButton},
                             {1, renameSubsectionButton},
                             {6, deleteSubsectionButton},
                             {20, creditLabel}}));
}

void MainWindow::BuildTextsPanel(QWidget* panel) {
  paneCaption = Label(panel, "sLabelFX3", {59, 19}, kDescription + u':');
  descriptionPane = Named(new TextPane(panel), "sRichEdit1");
  Growing(descriptionPane, {548, 484});
  copyButton = Button(panel, "sBitBtn2", kPaneButton, QStringLiteral("&Копировать"));
  editTextsButton = Button(panel, "sBitBtn9", kPaneButton, kChange);
  switchTextButton = Button(panel, "sBitBtn10", kPaneButton, QStringLiteral("&Пример"));
  examplePane = Named(new TextPane(panel), "sRichEdit2");
  Growing(examplePane, {548, 484});
  examplePane->setVisible(false);
  KeepsPlaceWhenHidden(examplePane);
  for (TextPane* pane : {descriptionPane, examplePane}) PaintWhite(*pane);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(6);
  buttons->addWidget(paneCaption, 0, Qt::AlignTop);
  buttons->addStretch(1);
  for (QPushButton* b : {copyButton, switchTextButton, editTextsButton}) buttons->addWidget(b);
  auto* panes = new QGridLayout;
  panes->setContentsMargins(0, 0, 0, 0);
  panes->addWidget(descriptionPane, 0, 0);
  panes->addWidget(examplePane, 0, 0);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(buttons);
  column->addLayout(panes, 1);
}

}  // namespace solvir::ui

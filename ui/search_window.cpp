// The search window: a field, results that follow every keystroke, Enter
// opening one in the main window (matches.cpp).
#include "ui/search_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "text/collation.h"
#include "ui/list_models.h"
#include "ui/main_window.h"

namespace solvir::ui {
namespace {

const QString kArrow = QStringLiteral(" › ");

QString WhereText(unsigned where) {
  QStringList parts;
  if (where & search::InName) parts << QStringLiteral("название");
  if (where & search::InDescription) parts << QStringLiteral("описание");
  if (where & search::InExample) parts << QStringLiteral("пример");
  if (where & search::InSection) parts << QStringLiteral("раздел");
  return parts.join(QStringLiteral(", "));
}

}  // namespace

// ---------------------------------------------------------------------------
// HitsModel

HitsModel::HitsModel(QObject* parent) : QAbstractTableModel(parent) {}

int HitsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int HitsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant HitsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const search::Hit& hit = HitAt(index.row());
  switch (index.column()) {
    case 0:
      return FromPlainText(PlainText(search::SectionName(*base_, hit.slot))) + kArrow +
             FromPlainText(base_->Name(hit.slot));
    case 1:
      return WhereText(hit.where);
    default:
      return FromPlainText(hit.snippet);
  }
}

QVariant HitsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return QStringLiteral("Раздел › Подраздел");
    case 1:
      return QStringLiteral("Где");
    default:
      return QStringLiteral("Фрагмент");
  }
}

void HitsModel::Show(std::vector<search::Hit> hits, std::shared_ptr<const Snapshot> base) {
  beginResetModel();
  hits_ = std::move(hits);
  base_ = std::move(base);
  endResetModel();
}

// ---------------------------------------------------------------------------
// HitKeys

const QCollatorSortKey& HitKeys::NameKey(const Contents& base, int32_t slot) {
  const std::string_view stored = base.Record(slot).name;
  auto it = names_.find(stored);
  if (it == names_.end())
    it = names_
             .emplace(std::string(stored), text::RussianSortKey(FromPlainText(base.Decode(stored))))
             .first;
  return it->second;
}

void HitKeys::Sort(std::vector<search::Hit>& hits, const Contents& base, size_t sortedFirst,
                   const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  // Sections are few: the ones the hits are in are ranked once, so most
  // comparisons are of two numbers. Rank 0 is a section missing from the
  // list (its name reads as empty, before every other).
  const auto& sections = base.Sections();
  std::vector<uint32_t> sectionRank(sections.size() + 1, 0);
  std::vector<int32_t> present;
  for (const search::Hit& hit : hits) {
    const int32_t section = base.Record(hit.slot).section;
    if (section < 1 || static_cast<size_t>(section) > sections.size()) continue;
    uint32_t& rank = sectionRank[static_cast<size_t>(section)];
    if (rank == 0) present.push_back(section);
    rank = 1;
  }
  std::vector<const QCollatorSortKey*> presentKeys;
  presentKeys.reserve(present.size());
  for (const int32_t section : present) {
    const PlainText& name = sections[static_cast<size_t>(section - 1)];
    auto it = sections_.find(name);
    if (it == sections_.end())
      it = sections_.emplace(name, text::RussianSortKey(FromPlainText(name))).first;
    presentKeys.push_back(&it->second);
  }
  std::vector<size_t> byKey(present.size());
  for (size_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
  // Equal keys (names that differ in letter case only) go by character
  // codes, as the lists order them.
  std::sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) {
    if (const int c = presentKeys[a]->compare(*presentKeys[b]); c != 0) return c < 0;
    const PlainText& nameA = sections[static_cast<size_t>(present[a] - 1)];
    const PlainText& nameB = sections[static_cast<size_t>(present[b] - 1)];
    if (nameA != nameB) return nameA < nameB;
    return present[a] < present[b];
  });
  for (size_t i = 0; i < byKey.size(); ++i)
    sectionRank[static_cast<size_t>(present[byKey[i]])] = static_cast<uint32_t>(i + 1);

  // Grouped by that number (name matches before the others), a bucket per
  // value, in linear time; then each group by the names' keys.
  const size_t groups = 2 * (sections.size() + 1);
  std::vector<uint32_t> groupOf(hits.size());
  std::vector<size_t> start(groups + 1, 0);
  for (size_t i = 0; i < hits.size(); ++i) {
    const int32_t section = base.Record(hits[i].slot).section;
    const uint32_t rank = section >= 1 && static_cast<size_t>(section) <= sections.size()
                              ? sectionRank[static_cast<size_t>(section)]
                              : 0;
    const bool byName = (hits[i].where & search::InName) != 0;
    groupOf[i] = static_cast<uint32_t>((byName ? 0 : sections.size() + 1) + rank);
    ++start[groupOf[i] + 1];
  }
  for (size_t g = 0; g < groups; ++g) start[g + 1] += start[g];
  std::vector<size_t> order(hits.size());
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < hits.size(); ++i) order[next[groupOf[i]]++] = i;
  }
  for (size_t g = 0; g < groups && start[g] < sortedFirst; ++g) {
    if (stopped()) return;
    const auto from = order.begin() + static_cast<std::ptrdiff_t>(start[g]);
    const auto to = order.begin() + static_cast<std::ptrdiff_t>(start[g + 1]);
    if (to - from < 2) continue;
    std::vector<std::pair<const QCollatorSortKey*, size_t>> keyed;
    keyed.reserve(static_cast<size_t>(to - from));
    for (auto it = from; it != to; ++it) keyed.emplace_back(&NameKey(base, hits[*it].slot), *it);
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      if (const int c = a.first->compare(*b.first); c != 0) return c < 0;
      const PlainText nameA = base.Name(hits[a.second].slot);
      const PlainText nameB = base.Name(hits[b.second].slot);
      if (nameA != nameB) return nameA < nameB;
      return a.second < b.second;
    });
    for (size_t k = 0; k < keyed.size(); ++k)
      from[static_cast<std::ptrdiff_t>(k)] = keyed[k].second;
  }
  std::vector<search::Hit> sorted;
  sorted.reserve(hits.size());
  for (const size_t i : order) sorted.push_back(std::move(hits[i]));
  hits = std::move(sorted);
}

// ---------------------------------------------------------------------------
// SearchWindow

SearchWindow::SearchWindow(MainWindow& main, std::shared_ptr<const Catalog> base)
    : QWidget(&main, Qt::Tool),
      main_(main),
      base_(std::move(base)),
      query_(std::make_shared<search::Query>(u"")),
      snapshot_(base_->Snap()) {
  setObjectName(QStringLiteral("searchWindow"));
  setWindowTitle(QStringLiteral("Поиск"));
  resize(560, 380);

  field = new QLineEdit(this);
  field->setObjectName(QStringLiteral("searchField"));
  field->setAccessibleName(QStringLiteral("Что искать"));
  field->setPlaceholderText(QStringLiteral("Слова, \"фраза\", -исключить"));
  field->setClearButtonEnabled(true);
  field->installEventFilter(this);

  model_ = new HitsModel(this);
  results = new QTreeView(this);
  results->setObjectName(QStringLiteral("searchResults"));
  results->setAccessibleName(QStringLiteral("Найденные подразделы"));
  results->setModel(model_);
  results->setRootIsDecorated(false);
  results->setUniformRowHeights(true);  // thousands of rows lay out at once
  results->setSelectionMode(QAbstractItemView::SingleSelection);
  results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results->header()->setStretchLastSection(true);
  results->setColumnWidth(0, 260);
  results->setColumnWidth(1, 110);
  results->installEventFilter(this);

  status = new QLabel(this);
  status->setObjectName(QStringLiteral("searchStatus"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(field);
  layout->addWidget(results, 1);
  layout->addWidget(status);

  connect(field, &QLineEdit::textChanged, this, [this] { Run(); });
  connect(results, &QTreeView::activated, this, [this] { OpenSelected(); });
}

void SearchWindow::Open() {
  if (!placed_) {
    // Beside the main window where the screen has room, so that it covers
    // none of its controls.
    placed_ = true;
    const QRect frame = main_.frameGeometry();
    const QScreen* screen = main_.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (room.right() - frame.right() >= width())
      move(frame.right() + 1, frame.top());
    else if (frame.left() - room.left() >= width())
      move(frame.left() - width(), frame.top());
  }
  show();
  raise();
  activateWindow();
  field->setFocus();
  field->selectAll();
}

SearchWindow::~SearchWindow() {
  StopTextSearch();
}

void SearchWindow::StopTextSearch() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void SearchWindow::WaitForTexts() {
  if (worker_.joinable()) worker_.join();
  QCoreApplication::sendPostedEvents(this);
}

bool SearchWindow::Current() const {
  return snapshot_->Generation() == base_->Generation();
}

void SearchWindow::Run() {
  StopTextSearch();
  ++run_;
  query_ = std::make_shared<search::Query>(ToPlainText(field->text()));
  snapshot_ = base_->Snap();
  // The names at once, within a keystroke.
  std::vector<search::Hit> names =
      search::Find(*snapshot_, *query_, search::InName | search::InSection);
  // A letter or two can match most of the base; the first screens are in
  // order at once, and the search of the texts brings the whole order.
  constexpr size_t kSortedAtOnce = 2000;
  keys_.Sort(names, *snapshot_, kSortedAtOnce);
  ShowFound(std::move(names), query_->Empty());
  if (query_->Empty()) return;

  // The texts on a thread of their own, so that no query holds the window
  // up. It reads the snapshot, which nothing the main window does can change
  // or free. The sort keys are made there too, by that thread's own
  // collator, and kept for the next search (one search of the texts runs at
  // a time).
  stop_ = false;
  worker_ = std::thread([this, query = query_, base = snapshot_, run = run_] {
    std::vector<search::Hit> hits = search::Find(*base, *query, search::AllFields, &stop_);
    if (stop_) return;
    textKeys_.Sort(hits, *base, SIZE_MAX, &stop_);
    if (stop_) return;
    QMetaObject::invokeMethod(
        this,
        [this, run, hits = std::move(hits)]() mutable {
          if (run == run_) ShowFound(std::move(hits), true);
        },
        Qt::QueuedConnection);
  });
}

void SearchWindow::ShowFound(std::vector<search::Hit> hits, bool complete) {
  complete_ = complete;
  model_->Show(std::move(hits), snapshot_);
  const int found = model_->rowCount();
  QString text;
  if (!field->text().trimmed().isEmpty()) {
    if (!complete)
      text = QStringLiteral("Ищу в текстах… В названиях: %1").arg(found);
    else if (found == 0)
      text = QStringLiteral("Ничего не найдено");
    else
      text = QStringLiteral("Найдено: %1").arg(found);
  }
  status->setText(text);
}

bool SearchWindow::event(QEvent* event) {
  // Back from the main window: what was done there may have moved records,
  // or stopped the search of the texts; the search runs again.
  if (event->type() == QEvent::WindowActivate && !field->text().isEmpty() &&
      (!complete_ || !Current()))
    Run();
  return QWidget::event(event);
}

void SearchWindow::Move(int by) {
  const int rows = model_->rowCount();
  if (rows == 0) return;
  const QModelIndex current = results->currentIndex();
  const int row = current.isValid() ? std::clamp(current.row() + by, 0, rows - 1) : 0;
  results->setCurrentIndex(model_->index(row, 0));
}

void SearchWindow::OpenSelected() {
  if (model_->rowCount() == 0) return;
  QModelIndex current = results->currentIndex();
  if (!current.isValid()) current = model_->index(0, 0);
  results->setCurrentIndex(current);
  if (!Current()) {
    // The base changed since the search: a slot may name another subsection.
    Run();
    status->setText(QStringLiteral("База изменилась, результаты обновлены."));
    return;
  }
  const search::Hit& hit = model_->HitAt(current.row());
  const QString why = main_.OpenFound(hit.slot, hit.where, *query_);
  if (!why.isEmpty()) status->setText(why);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenSelected();
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (watched != field) break;
      Move(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    case Qt::Key_F3:
      main_.GoToMatch(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::OpenSearch() {
  if (!search_) search_ = new SearchWindow(*this, base_);
  search_->Open();
}

}  // namespace solvir::ui

// Found matches in the main window: a search result opened as the clicks on
// its section and subsection would open it, the pane where the match is,
// every match in view highlighted, F3 and Shift+F3 from one to the next.
#include <QTextBlock>

#include <algorithm>

#include "ui/main_window.h"

namespace solvir::ui {
namespace {

// Characters from the top of a pane within which matches are marked: more
// than a screen holds, and a bound on the work whatever the text.
constexpr int kMarkedWindow = 20000;

}  // namespace

QString MainWindow::OpenFound(int32_t slot, unsigned where, const search::Query& query) {
  // Typed text is never lost: an open edit keeps the window where it is.
  if (Editing(mode_)) return QStringLiteral("Сначала примите или отмените правку в главном окне.");
  if (slot < 1 || slot > catalog_->RecordCount()) return QStringLiteral("Подраздела больше нет.");
  const int section = catalog_->Record(slot).section - 1;
  if (section < 0 || static_cast<size_t>(section) >= catalog_->Sections().size())
    return QStringLiteral("Подраздел не принадлежит ни одному разделу в списке.");
  ShowRecord(slot);

  found_ = search::FindSpans(*catalog_, slot, query);
  // The pane of the match: the description unless only the example has one.
  const bool inExample = found_.description.empty() && !found_.example.empty() &&
                         (where & (search::InDescription | search::InExample));
  if (inExample != exampleSwitched_) OnSwitchText();
  currentMatch_ = -1;
  GoToMatch(1);
  if (currentMatch_ < 0) ShowMatches();
  raise();
  activateWindow();
  return {};
}

TextPane* MainWindow::ShownPane() const {
  return examplePane->isVisibleTo(this) ? examplePane : descriptionPane;
}

const std::vector<search::Span>& MainWindow::ShownMatches() const {
  return examplePane->isVisibleTo(this) ? found_.example : found_.description;
}

void MainWindow::GoToMatch(int by) {
  // A selection made during an edit would be replaced by the next key typed.
  if (mode_ == Mode::EditingTexts) return;
  const std::vector<search::Span>& spans = ShownMatches();
  if (spans.empty()) return;
  const int n = static_cast<int>(spans.size());
  currentMatch_ = currentMatch_ < 0 ? (by > 0 ? 0 : n - 1) : ((currentMatch_ + by) % n + n) % n;
  TextPane* pane = ShownPane();
  QTextCursor cursor(pane->document());
  const search::Span& span = spans[static_cast<size_t>(currentMatch_)];
  cursor.setPosition(pane->DocumentPosition(span.start));
  cursor.setPosition(pane->DocumentPosition(span.start + span.length), QTextCursor::KeepAnchor);
  pane->setTextCursor(cursor);
  pane->centerCursor();
  ShowMatches();
}

void MainWindow::ClearMatches() {
  found_ = {};
  currentMatch_ = -1;
  descriptionPane->setExtraSelections({});
  examplePane->setExtraSelections({});
}

// Only the matches in view get a highlight: a text with ten thousand matches
// costs no more than one with ten.
void MainWindow::ShowMatches() {
  for (TextPane* pane : {descriptionPane, examplePane}) {
    const std::vector<search::Span>& spans =
        pane == examplePane ? found_.example : found_.description;
    QList<QTextEdit::ExtraSelection> marks;
    if (!spans.empty() && pane->isVisibleTo(this)) {
      // From the top of the view, as much text as any view can show; the
      // pane may not be laid out yet when a result is opened.
      const int first = pane->cursorForPosition(QPoint(0, 0)).block().position();
      const int last = first + kMarkedWindow;
      auto it = std::lower_bound(spans.begin(), spans.end(), first,
                                 [pane](const search::Span& s, int at) {
                                   return pane->DocumentPosition(s.start + s.length) < at;
                                 });
      QTextCharFormat mark;
      mark.setBackground(QColor(255, 230, 120));
      QTextCharFormat current = mark;
      current.setBackground(QColor(255, 160, 40));
      for (; it != spans.end() && pane->DocumentPosition(it->start) <= last; ++it) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(pane->document());
        selection.cursor.setPosition(pane->DocumentPosition(it->start));
        selection.cursor.setPosition(pane->DocumentPosition(it->start + it->length),
                                     QTextCursor::KeepAnchor);
        const bool isCurrent =
            pane == ShownPane() && currentMatch_ >= 0 && it - spans.begin() == currentMatch_;
        selection.format = isCurrent ? current : mark;
        marks.append(selection);
      }
    }
    pane->setExtraSelections(marks);
  }
}

}  // namespace solvir::ui

#include "text/collation.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace solvir::text {
namespace {

// Building an ICU collator is costly, so each thread keeps its own: a
// collator may not be used by two threads at once.
const QCollator& RussianCollator() {
  thread_local const QCollator collator = [] {
    QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
  }();
  return collator;
}

}  // namespace

QCollatorSortKey RussianSortKey(const QString& text) {
  return RussianCollator().sortKey(text);
}

int CompareRussian(const QString& a, const QString& b) {
  const int order = RussianCollator().compare(a, b);
  return order != 0 ? order : QString::compare(a, b, Qt::CaseSensitive);
}

void SortRussian(QStringList& texts) {
  if (texts.size() < 2) return;
  const QCollator& collator = RussianCollator();
  std::vector<QCollatorSortKey> keys;
  keys.reserve(static_cast<size_t>(texts.size()));
  for (const QString& text : texts) keys.push_back(collator.sortKey(text));

  std::vector<qsizetype> order(static_cast<size_t>(texts.size()));
  std::iota(order.begin(), order.end(), qsizetype{0});
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    const int byKey = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
    if (byKey != 0) return byKey < 0;
    const int byCode = QString::compare(texts[a], texts[b], Qt::CaseSensitive);
    return byCode != 0 ? byCode < 0 : a < b;
  });

  QStringList sorted;
  sorted.reserve(texts.size());
  for (qsizetype i : order) sorted.append(std::move(texts[i]));
  texts = std::move(sorted);
}

}  // namespace solvir::text

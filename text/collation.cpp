/*
 * Orders Russian texts for display through one case-insensitive, numeric-aware Russian QCollator
 * per thread. Callers either compare two texts directly, or take each text's sort key once and
 * compare the keys. Both paths break key ties by case-sensitive code order, so a comparison
 * returns zero only for identical texts.
 */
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

int CompareRussian(const QCollatorSortKey& keyA, const QString& a, const QCollatorSortKey& keyB,
                   const QString& b) {
  const int byKey = keyA.compare(keyB);
  return byKey != 0 ? byKey : QString::compare(a, b, Qt::CaseSensitive);
}

int CompareRussian(const QString& a, const QString& b) {
  return CompareRussian(RussianSortKey(a), a, RussianSortKey(b), b);
}

std::vector<qsizetype> RussianOrder(const QStringList& texts) {
  std::vector<qsizetype> order(static_cast<size_t>(texts.size()));
  std::iota(order.begin(), order.end(), qsizetype{0});
  // Zero or one text is already in order; returning here skips building the collator and any keys.
  if (texts.size() < 2) return order;
  const QCollator& collator = RussianCollator();
  std::vector<QCollatorSortKey> keys;
  keys.reserve(static_cast<size_t>(texts.size()));
  for (const QString& text : texts) keys.push_back(collator.sortKey(text));
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    const int c = CompareRussian(keys[static_cast<size_t>(a)], texts[a],
                                 keys[static_cast<size_t>(b)], texts[b]);
    // Zero only for identical texts; comparing places then keeps them in input order, which
    // std::sort alone does not promise.
    return c != 0 ? c < 0 : a < b;
  });
  return order;
}

void SortRussian(QStringList& texts) {
  if (texts.size() < 2) return;
  QStringList sorted;
  sorted.reserve(texts.size());
  // The range expression runs once, before the loop, so every key is taken from the intact strings
  // before any string is moved out.
  for (qsizetype i : RussianOrder(texts)) sorted.append(std::move(texts[i]));
  texts = std::move(sorted);
}

}  // namespace solvir::text

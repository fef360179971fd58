/*
 * Builds deterministic synthetic bases. One seeded Rng drives every choice, and names and texts
 * are assembled from fixed word arrays, then converted and scrambled with the header's key.
 * GenerateBase validates the shape and draws section names unique across the base and subsection
 * names unique within their section. It then lays records out in shuffled runs, so one section's
 * records are scattered over table slots 1..recordCount. All draws come from one Rng in a fixed
 * order, so changing the order of any calls changes every later text for the same seed.
 * GenerateRecord makes one more record from its own derived stream.
 */
#include "bench/generate.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/basefile.h"
#include "store/codepage.h"
#include "store/section_list.h"

namespace solvir::bench {
namespace {

// splitmix64: tiny, fast, and the same numbers on every platform, unlike the
// standard library's distributions.
class Rng {
 public:
  // The state is the seed itself; equal seeds give equal sequences.
  explicit Rng(uint64_t seed) : state_(seed) {}

  // Advances the state by a fixed step, then mixes it; each call depends only on the state.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // 0..n-1, n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Inclusive at both ends, hi >= lo: Between(4, 14) draws Below(11), giving 4..14.
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1)));
  }
  // True with chance p in 100: Percent(0) is never true, Percent(100) always is.
  bool Percent(uint32_t p) { return Below(100) < p; }
  // The top 53 bits scaled by 2^-53 give a double in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // The array's length is deduced, so each element is equally likely.
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<uint32_t>(N))];
  }

 private:
  uint64_t state_;
};

using W = std::u16string_view;

// Words that open a name: what a subsection of a reference base is about.
constexpr W Heads[] = {
    u"Настройка", u"Установка",  u"Обработка",   u"Чтение",         u"Запись",
    u"Поиск",     u"Сортировка", u"Проверка",    u"Создание",       u"Удаление",
    u"Изменение", u"Перенос",    u"Копирование", u"Сравнение",      u"Преобразование",
    u"Вывод",     u"Ввод",       u"Расчёт",      u"Подключение",    u"Отключение",
    u"Описание",  u"Обзор",      u"Порядок",     u"Правила",        u"Особенности",
    u"Ошибки",    u"Приёмы",     u"Способы",     u"Основы",         u"Сведения",
    u"Хранение",  u"Загрузка",   u"Сохранение",  u"Восстановление", u"Оформление",
    u"Учёт",      u"Выбор",      u"Отбор",       u"Объединение",    u"Разделение",
    u"Передача",  u"Получение",  u"Шифрование",  u"Сжатие",         u"Печать",
    u"Отладка",   u"Сборка",     u"Запуск"};

// Short words that join the others.
constexpr W Joints[] = {u"и",   u"в", u"для", u"с",  u"по",    u"на",  u"из",  u"без",
                        u"при", u"о", u"от",  u"до", u"через", u"или", u"как", u"не"};

constexpr W Words[] = {
    u"файла",         u"файлов",     u"каталога",     u"строки",    u"строк",     u"текста",
    u"таблицы",       u"записи",     u"записей",      u"раздела",   u"разделов",  u"подраздела",
    u"списка",        u"списков",    u"данных",       u"базы",      u"окна",      u"кнопки",
    u"поля",          u"меню",       u"ключа",        u"пароля",    u"даты",      u"времени",
    u"числа",         u"чисел",      u"массива",      u"памяти",    u"диска",     u"сети",
    u"сервера",       u"клиента",    u"пользователя", u"документа", u"отчёта",    u"шаблона",
    u"формы",         u"запроса",    u"ответа",       u"сообщения", u"события",   u"процесса",
    u"потока",        u"буфера",     u"адреса",       u"имени",     u"значения",  u"параметра",
    u"настроек",      u"программы",  u"системы",      u"модуля",    u"функции",   u"переменной",
    u"условия",       u"цикла",      u"ошибки",       u"журнала",   u"архива",    u"копии",
    u"простой",       u"сложный",    u"новый",        u"старый",    u"пустой",    u"полный",
    u"быстрый",       u"медленный",  u"общий",        u"личный",    u"рабочий",   u"текстовый",
    u"двоичный",      u"временный",  u"постоянный",   u"главный",   u"основной",  u"дополнительный",
    u"внешний",       u"внутренний", u"надёжный",     u"удобный",   u"короткий",  u"длинный",
    u"верхний",       u"нижний",     u"левый",        u"правый",    u"первый",    u"последний",
    u"следующий",     u"предыдущий", u"отдельный",    u"весь",      u"каждый",    u"нужный",
    u"открыть",       u"закрыть",    u"сохранить",    u"выбрать",   u"нажать",    u"ввести",
    u"указать",       u"проверить",  u"добавить",     u"удалить",   u"изменить",  u"найти",
    u"заменить",      u"перенести",  u"скопировать",  u"вставить",  u"выполнить", u"запустить",
    u"остановить",    u"получить",   u"передать",     u"записать",  u"прочитать", u"вывести",
    u"настроить",     u"следует",    u"можно",        u"нельзя",    u"нужно",     u"всегда",
    u"обычно",        u"иногда",     u"сначала",      u"затем",     u"потом",     u"снова",
    u"сразу",         u"только",     u"также",        u"однако",    u"поэтому",   u"здесь",
    u"далее",         u"ниже",       u"выше",         u"вместе",    u"отдельно",  u"вручную",
    u"автоматически", u"порядок",    u"способ",       u"случай",    u"пример",    u"результат",
    u"вариант",       u"признак",    u"размер",       u"формат",    u"режим",     u"знак",
    u"символ",        u"уровень",    u"шаг",          u"этап",      u"приём",     u"метод",
    u"объект"};

constexpr W ExampleLeads[] = {u"Пример",  u"Вариант", u"Шаг",     u"Случай",
                              u"Образец", u"Задача",  u"Решение", u"Итог"};

// Lowercase а..я shift by one fixed offset to uppercase. ё lies outside that range and is mapped
// on its own. Other characters are left as they are, and an index past the end does nothing.
void Capitalise(std::u16string& text, size_t at) {
  if (at >= text.size()) return;
  char16_t& c = text[at];
  if (c >= u'а' && c <= u'я') c = static_cast<char16_t>(c - (u'а' - u'А'));
  if (c == u'ё') c = u'Ё';
}

// The digits are ASCII, so each byte widens to one char16_t.
void AppendNumber(std::u16string& text, uint32_t n) {
  const std::string digits = std::to_string(n);
  text.append(digits.begin(), digits.end());
}

// A name of `lo` to `hi` characters: a head word and words after it.
std::u16string MakeName(Rng& rng, size_t lo, size_t hi) {
  // The mean of two draws leans to the middle, as real names do.
  const auto span = static_cast<uint32_t>(hi - lo + 1);
  // With lo 10 and hi 40, span is 31; two draws of 0..30 averaged and floored give 10..40.
  const size_t target = lo + (rng.Below(span) + rng.Below(span)) / 2;
  std::u16string name(rng.Pick(Heads));
  // The cap of 40 ends the loop even when every word drawn is too long.
  for (int tries = 0; name.size() < target && tries < 40; ++tries) {
    const W word = rng.Percent(25) ? rng.Pick(Joints) : rng.Pick(Words);
    // A word that would pass `hi` is skipped, and the draw still counts as a try.
    if (name.size() + 1 + word.size() > hi) continue;
    name += u' ';
    name += word;
  }
  while (name.size() < lo) {  // only long words were drawn; joints always fit
    name += u' ';
    name += rng.Pick(Joints);
  }
  return name;
}

// Draws until the name is new in `taken`; a number makes the last tries unique.
std::u16string MakeUniqueName(Rng& rng, std::unordered_set<std::u16string>& taken) {
  // After 20 clashes it stops hoping for luck; insert().second is false for a name already taken.
  for (int tries = 0; tries < 20; ++tries) {
    std::u16string name = MakeName(rng, 10, 40);
    if (taken.insert(name).second) return name;
  }
  // Names capped at 33 leave room for the suffix: 33 characters, a space and "2" make 35. The
  // number grows each try until the name is new.
  for (uint32_t n = 2;; ++n) {
    std::u16string name = MakeName(rng, 10, 33);
    name += u' ';
    AppendNumber(name, n);
    if (taken.insert(name).second) return name;
  }
}

// If the sentence opens with a quote or a number, Capitalise leaves it as it is.
void AppendSentence(Rng& rng, std::u16string& text) {
  const size_t start = text.size();
  const int words = rng.Between(4, 14);
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += u' ';
    if (rng.Percent(4)) {
      text += u'«';
      text += rng.Pick(Heads);
      text += u'»';
    } else if (rng.Percent(3)) {
      AppendNumber(text, rng.Below(rng.Percent(50) ? 100 : 10000));
    } else {
      text += rng.Percent(20) ? rng.Pick(Joints) : rng.Pick(Words);
    }
    // Commas, semicolons and dashes go only between words, never after the last one.
    if (i + 1 < words && rng.Percent(10)) text += rng.Percent(85) ? u',' : u';';
    if (i + 1 < words && rng.Percent(2)) text += u" —";
  }
  Capitalise(text, start);
  const uint32_t end = rng.Below(100);
  // Of the 100 values, 0..84 end in '.', 85..91 in '!', 92..96 in '?' and 97..99 in ':'.
  text += end < 85 ? u'.' : end < 92 ? u'!' : end < 97 ? u'?' : u':';
}

// Paragraphs of sentences, now and then a short list; lines end in CR LF, as
// the panes of the program hand them over.
std::u16string MakeDescription(Rng& rng, size_t target) {
  std::u16string text;
  // A text overshoots `target` by up to one sentence or list, hence the margin.
  text.reserve(target + 200);
  while (text.size() < target) {
    // A blank line or a single line break goes between blocks, never before the first.
    if (!text.empty()) text += rng.Percent(50) ? u"\r\n\r\n" : u"\r\n";
    // About 12% of blocks are dash lists of 2..6 items, each ending in ';' except the last, which
    // ends in '.'.
    if (rng.Percent(12)) {
      const int items = rng.Between(2, 6);
      for (int i = 0; i < items; ++i) {
        if (i > 0) text += u"\r\n";
        text += u"— ";
        const int words = rng.Between(2, 7);
        for (int w = 0; w < words; ++w) {
          if (w > 0) text += u' ';
          text += rng.Pick(Words);
        }
        text += i + 1 < items ? u';' : u'.';
      }
      continue;
    }
    // The paragraph aims 120..700 characters beyond the current size and also stops at `target`;
    // it always holds at least one sentence.
    const size_t paragraph = text.size() + static_cast<size_t>(rng.Between(120, 700));
    AppendSentence(rng, text);
    while (text.size() < paragraph && text.size() < target) {
      text += u' ';
      AppendSentence(rng, text);
    }
  }
  return text;
}

// Short lines: numbered steps, indented settings, quoted commands.
std::u16string MakeExample(Rng& rng, size_t target) {
  std::u16string text;
  text.reserve(target + 100);
  // Counts only the numbered lines, so steps stay 1, 2, 3 with other lines between them.
  uint32_t step = 1;
  text += rng.Pick(ExampleLeads);
  text += u' ';
  AppendNumber(text, rng.Between(1, 9));
  text += u':';
  while (text.size() < target) {
    text += u"\r\n";
    // Kinds 0..4 (half) are numbered steps, 5..7 are indented settings and 8..9 are sentences.
    const uint32_t kind = rng.Below(10);
    if (kind < 5) {
      AppendNumber(text, step++);
      text += u") ";
      const size_t start = text.size();
      const int words = rng.Between(3, 10);
      for (int w = 0; w < words; ++w) {
        if (w > 0) text += u' ';
        text += rng.Percent(20) ? rng.Pick(Joints) : rng.Pick(Words);
      }
      Capitalise(text, start);
      text += u';';
    } else if (kind < 8) {
      // Indents by 4, 8 or 12 spaces.
      text.append(static_cast<size_t>(rng.Between(1, 3)) * 4, u' ');
      text += rng.Pick(Words);
      text += u'_';
      text += rng.Pick(Words);
      text += u" = ";
      if (rng.Percent(50)) {
        AppendNumber(text, rng.Below(100000));
      } else {
        text += u'«';
        text += rng.Pick(Words);
        text += u'»';
      }
    } else {
      AppendSentence(rng, text);
    }
  }
  return text;
}

// Lengths in characters, which code page 1251 stores one byte each. Most texts
// are a few hundred bytes, a few run to several kilobytes: 100,000 records
// come to about 100 MB.
size_t DescriptionTarget(Rng& rng) {
  // 2% of descriptions run 3000..6999 characters.
  if (rng.Percent(2)) return 3000 + static_cast<size_t>(rng.Below(4000));
  const double u = rng.Unit();
  // Cubing leans to short texts: u = 0.5 gives 150 + 200 = 350, and the ceiling is just under
  // 1750.
  return 150 + static_cast<size_t>(1600 * u * u * u);
}

size_t ExampleTarget(Rng& rng) {
  const double u = rng.Unit();
  // u = 0.5 gives 40 + 106 = 146; no example target reaches 890.
  return 40 + static_cast<size_t>(850 * u * u * u);
}

// Uses the header's key, so the header must be made before any text is scrambled.
BaseText Scrambled(const std::u16string& text, const BaseHeader& hat) {
  return CryptText(ToBaseText(text), hat);
}

// Draws in a fixed order: the description's length and text, then the example's.
void FillRecord(Rng& rng, SubsectionRecord& rec, std::u16string_view name, const BaseHeader& hat) {
  rec.name = Scrambled(std::u16string(name), hat);
  rec.description = Scrambled(MakeDescription(rng, DescriptionTarget(rng)), hat);
  rec.example = Scrambled(MakeExample(rng, ExampleTarget(rng)), hat);
}

}  // namespace

GeneratedBase GenerateBase(const BaseShape& shape) {
  if (shape.sections < 0 || shape.perSection < 0 || shape.skew < 0)
    throw std::invalid_argument("the numbers of sections and subsections cannot be negative");
  const int64_t total = shape.RecordCount();
  // Leaves SpareSlots free below the int32 limit that recordCount is stored in.
  if (total >= std::numeric_limits<int32_t>::max() - SpareSlots)
    throw std::invalid_argument("a base cannot count " + std::to_string(total) + " records");
  if (shape.SectionCount() > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument("a base cannot count " + std::to_string(shape.SectionCount()) +
                                " sections");

  Rng rng(shape.seed);
  GeneratedBase base;
  BaseHeader& hat = base.store.header;
  // Made before any record, since every text is scrambled with this header.
  NewBaseHeader(hat, Today());

  const auto sectionCount = static_cast<int32_t>(shape.SectionCount());
  std::vector<int32_t> sizes(static_cast<size_t>(sectionCount), shape.perSection);
  // The extra section is the last entry: sections 3, perSection 2 and skew 5 give sizes {2, 2, 2,
  // 5}. With no skew the entry is not touched, even when sizes is empty.
  if (shape.skew > 0) sizes.back() = shape.skew;

  std::vector<std::u16string> sectionNames;
  std::vector<std::vector<std::u16string>> subsectionNames(sizes.size());
  {
    std::unordered_set<std::u16string> taken;
    for (int32_t s = 0; s < sectionCount; ++s) sectionNames.push_back(MakeUniqueName(rng, taken));
  }
  for (size_t s = 0; s < sizes.size(); ++s) {
    // A fresh set per section, so two sections may share a subsection name.
    std::unordered_set<std::u16string> taken;
    for (int32_t k = 0; k < sizes[s]; ++k) subsectionNames[s].push_back(MakeUniqueName(rng, taken));
  }

  // Subsections are added over time, a few to one section, then a few to
  // another: the table holds runs of one section's records in mixed order.
  std::vector<std::pair<int32_t, int32_t>> runs;  // section index, length
  for (size_t s = 0; s < sizes.size(); ++s) {
    for (int32_t left = sizes[s]; left > 0;) {
      // Runs are 1..8 long, the last one cut short: a size of 10 with draws of 8 and 6 gives runs
      // of 8 and 2.
      const int32_t n = std::min(left, rng.Between(1, 8));
      runs.emplace_back(static_cast<int32_t>(s), n);
      left -= n;
    }
  }
  // A Fisher–Yates shuffle: each slot from the end swaps with one at or before it.
  for (size_t i = runs.size(); i > 1; --i)
    std::swap(runs[i - 1], runs[rng.Below(static_cast<uint32_t>(i))]);

  hat.sectionCount = sectionCount;
  hat.recordCount = static_cast<int32_t>(total);
  base.store.AllocateTable();
  base.listText = MakeSectionListText(sectionNames, hat);
  // The length of the list in its stored, scrambled form.
  hat.listLength = static_cast<int32_t>(base.listText.size());

  std::vector<int32_t> placed(sizes.size(), 0);
  // Slot 0 is left empty; records fill 1..recordCount in run order.
  int32_t slot = 1;
  for (const auto& [s, n] : runs) {
    for (int32_t k = 0; k < n; ++k) {
      SubsectionRecord& rec = base.store.table[static_cast<size_t>(slot++)];
      // Positions count 1-based per section in slot order, so each drawn name is used once. If one
      // section's runs are 3 and 2, its positions are 1..3 and then 4..5.
      const int32_t position = ++placed[static_cast<size_t>(s)];
      rec.section = s + 1;
      rec.position = position;
      const auto& names = subsectionNames[static_cast<size_t>(s)];
      FillRecord(rng, rec, names[static_cast<size_t>(position - 1)], hat);
    }
  }
  return base;
}

void SaveGeneratedBase(const std::string& fileName, GeneratedBase& base) {
  SaveBase(fileName, base.listText, base.store.table, base.store.header, -1, -1);
}

SubsectionRecord GenerateRecord(uint64_t seed, int32_t section, int32_t position,
                                const BaseHeader& hat) {
  // XOR with a fixed constant keeps this stream apart from the one GenerateBase starts from the
  // same number.
  Rng rng(seed ^ 0x5eed0fa11ed5eedull);
  SubsectionRecord rec;
  rec.section = section;
  rec.position = position;
  FillRecord(rng, rec, MakeName(rng, 10, 40), hat);
  return rec;
}

}  // namespace solvir::bench

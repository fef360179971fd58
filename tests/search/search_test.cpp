// The search engine on small bases written with the store's own routines and
// opened read-only through the catalog, as the tool opens them.
#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "store/codepage.h"
#include "search/search.h"
#include "tests/store/store_fixture.h"

namespace solvir::search {
namespace {

using solvir::testing::PlainRecord;

// Open writes the base and opens a new read-only Catalog that is stored in catalog_. The returned
// reference stays valid until the next Open replaces it or the test ends.
class SearchTest : public solvir::testing::StoreTest {
 protected:
  const Catalog& Open(const std::vector<std::u16string>& sections,
                      const std::vector<PlainRecord>& records) {
    MakeBase(sections, records);
    catalog_ = std::make_unique<Catalog>();
    catalog_->OpenForReading();
    return *catalog_;
  }

  std::unique_ptr<Catalog> catalog_;
};

// A hit reduced to its slot and the bit set of fields it matched in, compared with the defaulted
// ==.
struct Expected {
  int32_t slot;
  unsigned where;
  bool operator==(const Expected&) const = default;
};

// Lets gtest print Expected values in its failure messages.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << "{slot " << e.slot << ", where " << e.where << "}";
}

std::vector<Expected> Slots(const std::vector<Hit>& hits) {
  std::vector<Expected> out;
  for (const Hit& h : hits) out.push_back({h.slot, h.where});
  return out;
}

const std::vector<std::u16string> Sections{u"Команды Linux", u"Git", u"Ёлки и ели", u"Прочее"};

// Hit slots are 1-based in this list's order, so slot 1 is ls and slot 4 is Ёжик. Slots 5 and 6
// name sections 9 and 0, which do not exist.
const std::vector<PlainRecord> Records{
    {1, 1, u"ls — список файлов", u"Выводит содержимое каталога.\r\nКлюч -l даёт подробный список.",
     u"ls -lah /etc"},
    {1, 2, u"grep — поиск строк", u"Ищет строки по образцу в файлах.", u"grep -rn \"x\" | wc -l"},
    {2, 1, u"Коммит", u"Сохраняет изменения в истории.", u"git commit -m \"Первый коммит\""},
    {3, 1, u"Ёжик", u"ЁЖИК в тумане\r\nвторая строка", u"ежик"},
    {9, 1, u"Сирота", u"запись без раздела", u""},
    {0, 1, u"Ноль", u"запись с нулевым разделом", u""},
    {4, 1, u"Края", u"начало и конец", u"конец"},
    {4, 2, u"Другие буквы", u"ЂЃЉЊЌЋЏЎЈҐЄЇІЅ", u"windows и linux"},
    {2, 2, u"Ветки git", u"Ветка — это указатель.", u"git branch"},
    {4, 3, u"Кот", u"", u""},
};

// Short names for the field bits a hit's where can hold.
constexpr unsigned N = InName, D = InDescription, E = InExample, S = InSection;

// Hits come in ascending slot order. For "git коммит", git matches slot 3's section and example
// and коммит matches its name and example, so the expected fields are N | S | E. A word the base
// cannot hold empties the search, but as an exclusion it is ignored.
TEST_F(SearchTest, FindsWhatTheQuerySays) {
  const Catalog& catalog = Open(Sections, Records);
  struct Case {
    const char* why;
    std::u16string query;
    std::vector<Expected> hits;
  };
  const Case cases[] = {
      {"lower case", u"список", {{1, N | D}}},
      {"upper case", u"СПИСОК", {{1, N | D}}},
      {"ё as е, every spelling", u"ежик", {{4, N | D | E}}},
      {"е as ё", u"ЁЖИК", {{4, N | D | E}}},
      {"ё in a section name", u"елки", {{4, S}}},
      {"Latin, any case", u"GIT", {{3, S | E}, {9, N | S | E}}},
      {"a word anywhere in a name", u"строк", {{2, N | D}, {4, D}}},
      {"section names count", u"Linux", {{1, S}, {2, S}, {8, E}}},
      {"every word, each anywhere", u"git коммит", {{3, N | S | E}}},
      {"every word, none missing", u"git ежик", {}},
      {"exclusion", u"linux -windows", {{1, S}, {2, S}}},
      {"excluded phrase", u"linux -\"и linux\"", {{1, S}, {2, S}}},
      {"phrase", u"\"первый коммит\"", {{3, E}}},
      {"phrase, words swapped", u"\"коммит первый\"", {}},
      {"unclosed phrase runs to the end", u"\"в туман", {{4, D}}},
      {"no match across a line break", u"\"тумане вторая\"", {}},
      {"each line of a pasted phrase", u"\"тумане\nвторая\"", {{4, D}}},
      {"at the very start of a text", u"начало", {{7, D}}},
      {"at the very end of a text", u"конец", {{7, D | E}}},
      {"other letters with a case pair", u"ђѓљњќћџўјґєїіѕ", {{8, D}}},
      {"inside a three-letter text", u"от", {{5, N}, {10, N}}},
      {"symbols are words", u"|", {{2, E}}},
      {"a pasted command line", u"grep -rn \"x\" | wc -l", {{2, N | E | S}}},
      {"section beyond the list, or zero", u"раздел", {{5, D}, {6, D}}},
      {"empty", u"", {}},
      {"blanks only", u" \t\r\n ", {}},
      {"folds to nothing", u"\"\" - \"  \" -", {}},
      {"only exclusions", u"-windows", {}},
      {"a character the base cannot hold", u"ежик 日本", {}},
      {"an unholdable exclusion is dropped", u"ежик -日本", {{4, N | D | E}}},
  };
  // Find is called with no field mask here, so it looks in every field.
  for (const Case& c : cases) EXPECT_EQ(Slots(Find(catalog, Query(c.query))), c.hits) << c.why;
}

// The mask limits where exclusions look as well. With all fields, "-branch" drops slot 9 through
// its example "git branch". With only name and section, the exclusion cannot see that example, so
// slot 9 stays. A mask of 0 finds nothing.
TEST_F(SearchTest, FieldsLimitWhereItLooks) {
  const Catalog& catalog = Open(Sections, Records);
  const Query git(u"git");
  EXPECT_EQ(Slots(Find(catalog, git, InName | InSection)),
            (std::vector<Expected>{{3, S}, {9, N | S}}));
  EXPECT_EQ(Slots(Find(catalog, git, InName)), (std::vector<Expected>{{9, N}}));
  EXPECT_EQ(Slots(Find(catalog, Query(u"git -branch"))), (std::vector<Expected>{{3, S | E}}));
  EXPECT_EQ(Slots(Find(catalog, Query(u"git -branch"), InName | InSection)),
            (std::vector<Expected>{{3, S}, {9, N | S}}))
      << "an exclusion looks where the search looks";
  EXPECT_TRUE(Find(catalog, git, 0).empty());
}

// SectionName takes a slot: slot 5 (section 9) and slot 6 (section 0) give empty names, and slot 3
// gives "Git".
TEST_F(SearchTest, SectionBeyondTheListHasAnEmptyName) {
  const Catalog& catalog = Open(Sections, Records);
  EXPECT_EQ(SectionName(catalog, 5), u"");
  EXPECT_EQ(SectionName(catalog, 6), u"");
  EXPECT_EQ(SectionName(catalog, 3), u"Git");
  EXPECT_EQ(SectionName(catalog, 0), u"") << "no such record";
}

// Snippets are decoded by a table of their own: every byte must come out as
// the catalog decodes it.
TEST_F(SearchTest, SnippetsDecodeEveryByteAsTheCatalogDoes) {
  std::vector<PlainRecord> records;
  // Four records of 56 bytes each cover the values 0x20 through 0xFF (0x20 + 4 × 56 = 0x100). The
  // "ключ " prefix makes each one a hit, and each description is a single short line, so the
  // snippet must equal the whole description.
  for (int from = 0x20; from < 0x100; from += 56) {
    std::u16string text = u"ключ ";
    for (int b = from; b < from + 56; ++b)
      text += FromBaseText(std::string(1, static_cast<char>(b)));
    records.push_back({1, 1, u"x", text, u""});
  }
  const Catalog& catalog = Open({u"Раздел"}, records);
  const std::vector<Hit> hits = Find(catalog, Query(u"ключ"));
  ASSERT_EQ(hits.size(), records.size());
  for (const Hit& hit : hits) EXPECT_EQ(hit.snippet, catalog.Description(hit.slot));
}

// Matches at every place the scanner's steps and the key's period could cut
// them, in texts full of near-misses (the first two bytes match everywhere).
TEST_F(SearchTest, FindsAWordAtEveryOffset) {
  std::vector<size_t> offsets;
  // The offsets cover the first 41 places, a run from 4080 to 4140, and 4296, where the word ends
  // exactly at the text's end.
  for (size_t o = 0; o <= 40; ++o) offsets.push_back(o);
  for (size_t o = 4080; o <= 4140; ++o) offsets.push_back(o);
  constexpr size_t Length = 4300;
  offsets.push_back(Length - 4);
  std::vector<PlainRecord> records;
  for (size_t i = 0; i < offsets.size(); ++i) {
    std::u16string text;
    while (text.size() < Length) text += u"клю";
    text.resize(Length);
    // Odd records write the word in upper case, so case folding is also tested at every offset.
    text.replace(offsets[i], 4, i % 2 ? u"КЛЮЧ" : u"ключ");
    // The example stops three characters past the match start, one letter short of the word, so it
    // must never produce a span.
    records.push_back({1, static_cast<int32_t>(i + 1), u"x", text, text.substr(0, offsets[i] + 3)});
  }
  const Catalog& catalog = Open({u"Раздел"}, records);
  const Query query(u"ключ");
  for (bool portable : {false, true}) {
    UsePortableScanForTesting(portable);
    SCOPED_TRACE(portable ? "portable scan" : "widest scan");
    const std::vector<Hit> hits = Find(catalog, query);
    ASSERT_EQ(hits.size(), offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
      EXPECT_EQ(hits[i].where, InDescription) << "offset " << offsets[i];
      const TextSpans spans = FindSpans(catalog, hits[i].slot, query);
      EXPECT_EQ(spans.description, (std::vector<Span>{{static_cast<int32_t>(offsets[i]), 4}}))
          << "offset " << offsets[i];
      EXPECT_TRUE(spans.example.empty()) << "offset " << offsets[i];
    }
  }
  UsePortableScanForTesting(false);
}

TEST_F(SearchTest, SpansAreCharacterPlacesInTheDecodedTexts) {
  const Catalog& catalog = Open(Sections, {{1, 1, u"имя", u"Ключ ключ, КЛЮЧИ", u"нет\r\nключ"}});
  // "Ключ ключ, КЛЮЧИ" holds ключ at 0, 5 and 11. "юч" lies inside each of them and merges into
  // the same spans. The excluded word is not marked.
  const TextSpans spans = FindSpans(catalog, 1, Query(u"ключ юч -ключи"));
  EXPECT_EQ(spans.description, (std::vector<Span>{{0, 4}, {5, 4}, {11, 4}}))
      << "overlapping words merge; exclusions are not marked";
  // In "нет\r\nключ" the span starts at 5, because \r and \n each count as one character of the
  // decoded text.
  EXPECT_EQ(spans.example, (std::vector<Span>{{5, 4}}));
  EXPECT_EQ(catalog.Example(1).substr(5, 4), u"ключ");
  EXPECT_TRUE(FindSpans(catalog, 1, Query(u"")).description.empty());
  EXPECT_TRUE(FindSpans(catalog, 2, Query(u"ключ")).description.empty()) << "no such record";
}

// The snippet is the line of the first match, with tabs turned into spaces. A cut line keeps 80
// characters of text: in "cut on both sides" that is 20 а, then ключ, then 56 б, with an ellipsis
// at each end, 82 in all. When the match starts the line, the text is ключ plus 76 б and one
// ellipsis.
TEST_F(SearchTest, SnippetIsTheLineAroundTheFirstMatch) {
  const std::u16string a(100, u'а');
  const std::u16string b(100, u'б');
  struct Case {
    const char* why;
    std::u16string description;
    std::u16string example;
    std::u16string snippet;
  };
  const Case cases[] = {
      {"whole short line", u"короткая строка с ключом", u"", u"короткая строка с ключом"},
      {"its own line only", u"первая\r\nвторая с ключом\r\nтретья", u"", u"вторая с ключом"},
      {"cut on both sides", a + u"ключ" + b, u"",
       u"…" + a.substr(0, 20) + u"ключ" + b.substr(0, 56) + u"…"},
      {"at the end of a long line", a + u"ключ\nдалее", u"", u"…" + a.substr(0, 20) + u"ключ"},
      {"at the start of a long line", u"ключ" + b, u"", u"ключ" + b.substr(0, 76) + u"…"},
      {"the earliest of the words", u"КЛЮЧ" + std::u16string(40, u'в') + u" раньше" + b, u"",
       u"КЛЮЧ" + std::u16string(40, u'в') + u" раньше" + b.substr(0, 29) + u"…"},
      {"tabs become spaces", u"\tключ\t", u"", u" ключ "},
      {"from the example when the description has none", u"нет", u"пример: ключ", u"пример: ключ"},
      {"none when only the name matches", u"нет", u"нет", u""},
  };
  std::vector<PlainRecord> records;
  // Every record is named "ключ раньше", so all of them match and come back in table order.
  for (const Case& c : cases) records.push_back({1, 1, u"ключ раньше", c.description, c.example});
  const Catalog& catalog = Open({u"Раздел"}, records);
  const std::vector<Hit> hits = Find(catalog, Query(u"ключ раньше"));
  ASSERT_EQ(hits.size(), std::size(cases));
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].snippet, cases[i].snippet) << cases[i].why;
    EXPECT_LE(hits[i].snippet.size(), 82u) << cases[i].why;
  }
}

// Records whose name matches come first, then records are ordered by section name, then by name.
// That gives 4 ("слово в имени", section А), 6 (section Б), then 5, whose missing section has an
// empty name, then 2, 3 and 1.
TEST_F(SearchTest, NameMatchesFirstThenSectionThenName) {
  const Catalog& catalog = Open({u"Б", u"А"}, {
                                                  {1, 1, u"в", u"слово", u""},
                                                  {2, 1, u"г", u"слово", u""},
                                                  {1, 2, u"а", u"слово", u""},
                                                  {2, 2, u"слово в имени", u"", u""},
                                                  {7, 1, u"я", u"слово", u""},
                                                  {1, 3, u"б слово", u"", u""},
                                              });
  std::vector<Hit> hits = Find(catalog, Query(u"слово"));
  // The comparator compares UTF-16 code units and returns the sign the way compare does.
  SortHits(hits, catalog,
           [](std::u16string_view a, std::u16string_view b) { return a.compare(b); });
  std::vector<int32_t> order;
  for (const Hit& h : hits) order.push_back(h.slot);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 6, 5, 2, 3, 1}));
}

// The fold table against glibc's own case mapping of every code page 1251
// character, ё aside; and every folded byte can be scanned for.
TEST(FoldTable, AgreesWithTheCLibrary) {
  // The expected lower case comes from the C library's UTF-8 locale, and the test is skipped where
  // that locale is missing.
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int b = 0; b < 256; ++b) {
    const std::u16string wide = FromBaseText(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(wide.size(), 1u);
    char16_t lower = static_cast<char16_t>(::towlower_l(wide[0], utf8));
    // The fold merges ё into е, so the library's lower case is adjusted the same way before
    // comparing.
    if (lower == u'ё') lower = u'е';
    const BaseText expected = ToBaseText(std::u16string(1, lower));
    EXPECT_EQ(Fold(static_cast<unsigned char>(b)), static_cast<unsigned char>(expected[0]))
        << "byte " << b;
    // Each folded byte on its own must be accepted as a search pattern.
    EXPECT_NO_THROW(
        Pattern(std::string(1, static_cast<char>(Fold(static_cast<unsigned char>(b))))));
  }
  ::freelocale(utf8);
}

}  // namespace
}  // namespace solvir::search

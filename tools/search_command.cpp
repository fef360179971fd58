/*
 * Runs the search command. It joins the arguments after FILE into one query text, opens the base
 * read-only, asks the search library for hits, and sorts them by Russian collation with each
 * name's sort key built only once. It then prints one line per hit, building all the output in one
 * string and writing it in a single call. Every exception inside, whether from reading the base or
 * from writing the output, becomes a message and ExitCannotRead, so that exit 1 stays reserved for
 * "nothing found".
 */
#include "tools/search_command.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "catalog/catalog.h"
#include "text/collation.h"
#include "search/search.h"
#include "tools/tool_support.h"

namespace solvir::kbf {
namespace {

// grep's convention: 1 is "nothing found", so a failure needs a code of its own.
constexpr int ExitNothingFound = 1;
// Every exception thrown inside SearchCommand ends in this code.
constexpr int ExitCannotRead = 2;

// fromRawData wraps the UTF-16 data without copying it, so the QString is valid only as long as
// the viewed text is.
QString Q(std::u16string_view text) {
  return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()),
                              static_cast<qsizetype>(text.size()));
}

// One output line per subsection, whatever its names hold.
std::string OneLine(std::u16string_view text) {
  // Every control character below U+0020, tab and line breaks included, becomes a space. This way
  // a name can neither split an output line nor add a tab-separated field.
  QString line = Q(text);
  for (QChar& c : line)
    if (c.unicode() < 0x20) c = u' ';
  return line.toUtf8().toStdString();
}

// Lists the set flags as words in a fixed order, joined by ", ". For example InName|InSection
// gives "name, section", and zero gives an empty string.
std::string Where(unsigned where) {
  std::string out;
  const std::pair<unsigned, const char*> fields[] = {
      {search::InName, "name"},
      {search::InDescription, "description"},
      {search::InExample, "example"},
      {search::InSection, "section"},
  };
  for (const auto& [flag, word] : fields) {
    if (!(where & flag)) continue;
    if (!out.empty()) out += ", ";
    out += word;
  }
  return out;
}

}  // namespace

int SearchCommand(const std::vector<std::string>& args) {
  size_t first = 0;
  // The dispatcher passes every argument along for this command, "--" included, so a leading "--"
  // is skipped here. "search -- f.kbf word" then reads f.kbf.
  if (!args.empty() && args[0] == "--") first = 1;
  // FILE and at least one query argument are required.
  if (args.size() < first + 2) {
    std::fputs(SearchUsage, stderr);
    return ExitUsage;
  }
  const std::string& file = args[first];
  std::string text;
  for (size_t i = first + 1; i < args.size(); ++i) {
    // Only a "--" directly after FILE is dropped. "search f.kbf -- -x" gives the query "-x", while
    // a later "--" stays in the query as a word.
    if (args[i] == "--" && i == first + 1) continue;
    // Arguments are joined with single spaces. Quote characters that survived the shell, as in '"a
    // phrase"', stay in the text for Query to parse.
    if (!text.empty()) text += ' ';
    text += args[i];
  }

  try {
    Catalog catalog(file);
    catalog.OpenForReading();
    const search::Query query(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String());
    // An empty query ends like a search with no hits: a message on standard error and exit 1.
    if (query.Empty()) {
      // Exclusions only hide what words found: alone they would list nothing.
      const bool onlyExclusions = query.Excludes() && !query.Impossible();
      PrintLine(stderr, onlyExclusions
                            ? "the query holds only exclusions (-word); give at least one word "
                              "to look for"
                            : "the query holds no word that a base can hold");
      return ExitNothingFound;
    }
    std::vector<search::Hit> hits = search::Find(catalog, query);
    // The window's order; each name's key made once, not at every comparison.
    std::unordered_map<std::u16string_view, std::pair<QString, QCollatorSortKey>> keys;
    // On the first sight of a name, builds its QString and Russian sort key and stores them. The
    // returned reference stays valid because unordered_map never moves its elements when it
    // rehashes.
    auto keyed = [&keys](std::u16string_view name) -> const std::pair<QString, QCollatorSortKey>& {
      auto it = keys.find(name);
      if (it == keys.end()) {
        QString text = Q(name);
        QCollatorSortKey key = text::RussianSortKey(text);
        it = keys.emplace(name, std::pair{std::move(text), std::move(key)}).first;
      }
      return it->second;
    };
    // The comparator receives only names; CompareRussian is given both sort keys and both texts.
    search::SortHits(hits, catalog, [&keyed](std::u16string_view a, std::u16string_view b) {
      const auto& [textA, keyA] = keyed(a);
      const auto& [textB, keyB] = keyed(b);
      return text::CompareRussian(keyA, textA, keyB, textB);
    });
    std::string out;
    for (const search::Hit& hit : hits) {
      const std::u16string_view section = search::SectionName(catalog, hit.slot);
      // A hit whose section name is empty prints as "(no section)".
      out += section.empty() ? std::string("(no section)") : OneLine(section);
      // The separator of the usage's 'section › subsection' form.
      out += " \u203A ";
      out += OneLine(catalog.Name(hit.slot));
      out += '\t';
      out += Where(hit.where);
      out += '\n';
    }
    // All lines go out in one write. A short write or a failed flush is thrown, and so also ends
    // in exit 2.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
      throw std::runtime_error("cannot write to standard output");
    // Hits that were found and printed give ExitOk; an empty list gives 1, as with grep.
    return hits.empty() ? ExitNothingFound : ExitOk;
  } catch (const std::exception& e) {
    PrintLine(stderr, e.what());
    return ExitCannotRead;
  }
}

}  // namespace solvir::kbf

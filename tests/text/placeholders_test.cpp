// Placeholders of examples: what counts as one, and filling them in.
#include "text/placeholders.h"

#include <gtest/gtest.h>

namespace solvir::text {
namespace {

TEST(PlaceholdersTest, OnlyShortNamesInAngleBracketsCount) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> names;
  };
  // A name of exactly MaxPlaceholderLength characters still counts; the case after it, with one
  // more character, gives no placeholder at all.
  const std::u16string longest(MaxPlaceholderLength, u'x');
  // Each name comes back once, in the order it first appears. Brackets around spaces, an '=' or
  // nothing give no name, and in "<<name>>" only the inner pair counts.
  const Case cases[] = {
      {u"ssh <user>@<host> -p <port>", {u"user", u"host", u"port"}},
      {u"<host> и снова <host>", {u"host"}},
      {u"cp <исходный_файл> <куда-2>", {u"исходный_файл", u"куда-2"}},
      {u"if (a < b && c > d)", {}},
      {u"<a href=x>", {}},
      {u"<>", {}},
      {u"<" + longest + u">", {longest}},
      {u"<" + longest + u"y>", {}},
      {u"<<name>>", {u"name"}},
      {u"<unclosed", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Placeholders(c.text), c.names);
}

TEST(PlaceholdersTest, FillingReplacesWhatIsGivenAndNamesTheRest) {
  // "host" is given the text "<user>". That text stays as it is and is not filled again. "user"
  // has no value, so it is named as missing only once, although the output now shows "<user>"
  // twice.
  const Filled filled = FillPlaceholders(u"scp <file> <user>@<host>:<file>",
                                         {{u"file", u"a.txt"}, {u"host", u"<user>"}});
  EXPECT_EQ(filled.text, u"scp a.txt <user>@<user>:a.txt") << "a value is never filled in again";
  EXPECT_EQ(filled.missing, std::vector<std::u16string>{u"user"});
}

}  // namespace
}  // namespace solvir::text

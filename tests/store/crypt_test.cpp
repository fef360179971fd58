/*
 * Checks CryptText, which scrambles base text with a key made of FixedWord followed by the
 * header's key text. Applying it twice with the same header gives the text back. Zero bytes come
 * out as the key stream itself, which starts at the key's second byte and wraps round. The key
 * text is read fresh from the header on each call, up to a zero byte or the end of its 20-byte
 * field. The file also checks the fields NewBaseHeader sets and the day count Today returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/base.h"

namespace solvir {
namespace {

BaseHeader HatWithKey(const std::string& keyText) {
  BaseHeader hat;
  NewBaseHeader(hat, 0);
  std::memset(hat.keyText, 0, sizeof hat.keyText);
  std::memcpy(hat.keyText, keyText.data(), keyText.size());
  return hat;
}

std::string AllBytes(size_t n) {
  std::string text(n, '\0');
  // Because 131 is odd, any 256 consecutive bytes take every value once, so no key byte is missed.
  // For example, i=0 gives 7, i=1 gives 138 and i=2 gives 269&255=13.
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return text;
}

TEST(CryptText, EmptyTextStaysEmpty) {
  BaseHeader hat;
  NewBaseHeader(hat, 0);
  EXPECT_EQ(CryptText("", hat), "");
}

TEST(CryptText, TwiceGivesTheTextBackForEveryKeyLength) {
  // Lengths that cross the internal block size too.
  const std::string text = AllBytes(10000);
  // The longest key text is 19 bytes, which leaves a zero terminator inside the 20-byte field; the
  // unterminated case is tested separately below.
  for (size_t keyLength = 0; keyLength <= 19; ++keyLength) {
    const BaseHeader hat = HatWithKey(std::string(keyLength, 'k'));
    for (size_t n : {size_t{1}, size_t{7}, size_t{26}, size_t{4095}, size_t{4096}, size_t{10000}}) {
      const std::string plain = text.substr(0, n);
      const std::string once = CryptText(plain, hat);
      // The output has exactly as many bytes as the input: nothing is padded or cut, even where
      // the scrambled text holds zero bytes.
      ASSERT_EQ(once.size(), n);
      EXPECT_EQ(CryptText(once, hat), plain) << "key length " << keyLength << ", n " << n;
    }
  }
}

TEST(CryptText, UsesTheKeyFromItsSecondByte) {
  const std::string keyText = "ab";
  const BaseHeader hat = HatWithKey(keyText);
  const std::string key = std::string(FixedWord) + keyText;
  const size_t L = key.size();
  // Plain zero bytes show the key stream itself.
  const std::string stream = CryptText(std::string(2 * L + 1, '\0'), hat);
  for (size_t k = 0; k < stream.size(); ++k) EXPECT_EQ(stream[k], key[(k + 1) % L]) << "byte " << k;
  EXPECT_EQ(stream[0], key[1]);
  // Worked through: with key k0..k(L-1), output byte 0 takes k1, byte L-2 takes k(L-1), and byte
  // L-1 wraps to k0.
  EXPECT_EQ(stream[L - 2], key[L - 1]);  // byte L-1 (1-based) takes the last key byte
  EXPECT_EQ(stream[L - 1], key[0]);      // byte L takes the first
}

TEST(CryptText, ByteEqualToItsKeyByteBecomesZeroAndComesBack) {
  const BaseHeader hat = HatWithKey("xyz");
  const std::string key = std::string(FixedWord) + "xyz";
  // Bytes 0 and 2 are chosen to match the key bytes used at their places, which are key[1] and
  // key[3].
  const std::string plain = {key[1], 'A', key[3]};
  const std::string scrambled = CryptText(plain, hat);
  ASSERT_EQ(scrambled.size(), 3u);
  EXPECT_EQ(scrambled[0], '\0');
  EXPECT_EQ(scrambled[2], '\0');
  // The zeros produced above are treated as ordinary bytes, not as the end of the text, so the
  // whole text comes back.
  EXPECT_EQ(CryptText(scrambled, hat), plain);
}

TEST(CryptText, KeyPositionDependsOnlyOnThePlaceInItsOwnText) {
  const BaseHeader hat = HatWithKey("1234");
  const std::string longer = AllBytes(300);
  const std::string shorter = longer.substr(0, 100);
  // The first 100 output bytes are the same whether the text is 100 or 300 bytes long, so the
  // stream position depends on the byte's place alone and not on the total length.
  EXPECT_EQ(CryptText(longer, hat).substr(0, 100), CryptText(shorter, hat));
}

TEST(CryptText, EmptyKeyTextUsesTheFixedWordAlone) {
  const BaseHeader hat = HatWithKey("");
  const std::string stream = CryptText(std::string(FixedWord.size(), '\0'), hat);
  // With no key text, the stream is FixedWord started at its second byte, with the first byte at
  // the end.
  EXPECT_EQ(stream, std::string(FixedWord.substr(1)) + FixedWord[0]);
}

TEST(CryptText, KeyTextWithoutZeroEndsAtItsField) {
  BaseHeader hat;
  NewBaseHeader(hat, 0);
  std::memset(hat.keyText, 'z', sizeof hat.keyText);  // no zero byte in the field
  // The title field is filled too, so a key that ran on past the key field would pick up 't' bytes
  // and change the stream.
  std::memset(hat.baseTitle, 't', sizeof hat.baseTitle);
  EXPECT_EQ(KeyTextOf(hat), std::string(20, 'z'));
  const std::string key = std::string(FixedWord) + std::string(20, 'z');
  const std::string stream = CryptText(std::string(key.size(), '\0'), hat);
  EXPECT_EQ(stream.back(), key[0]);  // the key wrapped after 27 bytes, not into the title
}

TEST(CryptText, ChangedKeyTextIsPickedUp) {
  // The key is formed from the header's current content on every call.
  const std::string plain = "Same text";
  const std::string a = CryptText(plain, HatWithKey("one"));
  const std::string b = CryptText(plain, HatWithKey("two"));
  EXPECT_NE(a, b);
  EXPECT_EQ(CryptText(a, HatWithKey("one")), plain);
}

TEST(NewBase, HasTheValuesOfANewBase) {
  BaseHeader hat;
  // The 0x55 fill makes any field that NewBaseHeader leaves unset show up in the checks below.
  std::memset(&hat, 0x55, sizeof hat);
  NewBaseHeader(hat, 45000);
  EXPECT_EQ(std::string(hat.magic, 4), std::string("kbf\0", 4));
  EXPECT_EQ(hat.version, 1);
  EXPECT_EQ(hat.savedDate, 45000);
  EXPECT_EQ(KeyTextOf(hat), DefaultKeyText);
  EXPECT_EQ(BaseTitleOf(hat), "\xE1\xE0\xE7\xE0 \xE7\xEE\xF0\xF1\xE0\xED");
  EXPECT_EQ(hat.sectionCount, 0);
  EXPECT_EQ(hat.recordCount, 0);
  EXPECT_EQ(hat.listLength, 0);
  BaseStore store;
  store.header = hat;
  // With no records in the header, the table still gets 100 slots.
  store.AllocateTable();
  EXPECT_EQ(store.table.size(), 100u);
}

TEST(Today, CountsDaysFrom30December1899) {
  // After this call the test expects Today to follow the system clock, which the check below
  // compares it against.
  SetTodayForTesting(-1);
  const double today = Today();
  EXPECT_EQ(today, static_cast<double>(static_cast<int64_t>(today)));  // whole days
  EXPECT_GT(today, 45000);                                             // after 2023
  const std::time_t now = std::time(nullptr);
  // 25569 is 1 January 1970 in these units.
  EXPECT_NEAR(today, 25569 + static_cast<double>(now) / 86400, 1.0);
}

}  // namespace
}  // namespace solvir

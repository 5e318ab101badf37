// The error box's final full stop, message formatting and the code page.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/system/sysutils.h"
#include "platform/system/codepage.h"
#include "helpers.h"

namespace {

using testhelpers::PrintTo;

// One case: a name that becomes the test's suffix, the message passed in and the text expected
// back.
struct PeriodCase {
  const char* name;
  std::string message;
  std::string shown;
};

class ErrorBoxTextTest : public testing::TestWithParam<PeriodCase> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopByTheLastCharacter) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

// The cases follow the byte value of the last character against the full stop, 0x2E: a slash,
// 0x2F, or any digit, letter or multibyte character gets one, while a comma, 0x2C, a quote, 0x22,
// a blank, a control character, an exclamation mark, the stop itself and an empty message do not.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    testing::Values(PeriodCase{"empty", "", ""},
                    PeriodCase{"letter", "Stream write error", "Stream write error."},
                    PeriodCase{"full_stop", "Done.", "Done."},
                    PeriodCase{"blank", "Text ", "Text "},
                    PeriodCase{"exclamation", "Oh!", "Oh!"},
                    PeriodCase{"comma", "a,", "a,"},
                    PeriodCase{"hyphen", "a-", "a-"},
                    PeriodCase{"slash_is_above_the_stop", "a/", "a/."},
                    PeriodCase{"digit", "code 5", "code 5."},
                    PeriodCase{"quote_is_below_the_stop", "file \"x\"", "file \"x\""},
                    PeriodCase{"control_character", "line\n", "line\n"},
                    PeriodCase{"double_byte_character", "拒绝访问", "拒绝访问."},
                    PeriodCase{"ideographic_full_stop", "拒绝访问。", "拒绝访问。."}),
    [](const testing::TestParamInfo<PeriodCase>& info) { return info.param.name; });

TEST(FormatTest, FillsPlaceholdersInOrder) {
  EXPECT_EQ(Format(SFOpenErrorEx, {"/home/u/daiban.txt", "No such file or directory"}),
            "Cannot open file \"/home/u/daiban.txt\". No such file or directory");
  EXPECT_EQ(Format(SListIndexError, {"7"}), "List index out of bounds (7)");
  // A percent sign not followed by s is copied unchanged, giving "100% sure".
  EXPECT_EQ(Format("100% %s", {"sure"}), "100% sure");
}

TEST(CodePageTest, Utf8RoundTripsAndMarksBadBytes) {
  // The remaining checks assume the process starts with UTF-8 as its code page; ASSERT stops the
  // test if it does not.
  ASSERT_TRUE(AnsiIsUtf8());
  EXPECT_EQ(AnsiToUtf16("买a"), u"买a");
  // A lone invalid byte gives one replacement character, and the cut-off sequence at the end gives
  // one replacement per byte, two here.
  EXPECT_EQ(AnsiToUtf16("\xFF" "a\xE4\xB9"), u"\uFFFDa\uFFFD\uFFFD");
  // A four-byte sequence becomes a surrogate pair in UTF-16.
  EXPECT_EQ(AnsiToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf16ToAnsi(u"买\U0001F600"), "买\xF0\x9F\x98\x80");
  // A lone high surrogate cannot be encoded, so the result is an empty optional rather than a
  // replacement.
  EXPECT_FALSE(Utf16ToAnsi(std::u16string(1, char16_t(0xD800))).has_value());
}

TEST(CodePageTest, LastCharacterStartsAtItsLeadByte) {
  // An empty string gives 0, and in the last case the stray continuation byte counts as a
  // character of its own.
  EXPECT_EQ(LastCharStart(""), 0u);
  EXPECT_EQ(LastCharStart("ab"), 1u);
  EXPECT_EQ(LastCharStart("a买"), 1u);
  EXPECT_EQ(LastCharStart("a\xF0\x9F\x98\x80"), 1u);
  EXPECT_EQ(LastCharStart("a\x80"), 1u);
}

// The longest prefix of at most so many bytes that splits no character.
TEST(CodePageTest, APrefixEndsBetweenCharacters) {
  struct Case {
    std::string_view bytes;
    std::size_t most;
    std::size_t expected;
  };
  const Case cases[] = {
      {"abc", 5, 3},                       // shorter than the limit: whole
      {"abcdef", 3, 3},                    // ASCII: any cut
      {"a\xE4\xB9\xB0z", 1, 1},            // just before 买
      {"a\xE4\xB9\xB0z", 2, 1},            // inside 买: before it
      {"a\xE4\xB9\xB0z", 3, 1},            // inside 买: before it
      {"a\xE4\xB9\xB0z", 4, 4},            // just after it
      {"a\xF0\x9F\x98\x80z", 4, 1},        // inside a four-byte character
      {"\x80\x80\x80\x80", 2, 2},          // stray continuation bytes count one each
      {"\xE4\xB9\xB0\xE4\xB9\xB0", 0, 0},  // nothing at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharPrefixSize(c.bytes, c.most), c.expected)
        << testing::PrintToString(std::string(c.bytes)) << " at most " << c.most;
}

TEST(CodePageTest, AChineseCodePageIsConvertedByTheLocale) {
  // Either locale name will do; if neither is installed, the test is skipped instead of failing.
  if (!std::setlocale(LC_ALL, "zh_CN.GB18030") && !std::setlocale(LC_ALL, "zh_CN.GBK"))
    GTEST_SKIP() << "no GB18030 or GBK locale on this machine";
  // Called after setlocale so the conversions follow the new locale.
  ResetAnsiCodePage();
  EXPECT_FALSE(AnsiIsUtf8());
  EXPECT_EQ(AnsiToUtf16("\xC2\xF2"), u"买");
  EXPECT_EQ(Utf16ToAnsi(u"买a"), "\xC2\xF2" "a");
  // A trail byte in the ASCII range still belongs to its character.
  EXPECT_EQ(LastCharStart("a\x81\x40"), 1u);
  // A limit of 2 would cut the double-byte character, so only the leading "a" is kept.
  EXPECT_EQ(CharPrefixSize("a\xC2\xF2z", 2), 1u);
  EXPECT_EQ(CharPrefixSize("a\xC2\xF2z", 3), 3u);
  // Three bytes fit the first two-byte character but only half of the second, so the prefix stops
  // at 2.
  EXPECT_EQ(CharPrefixSize("\x81\x40\x81\x40", 3), 2u);
  // The last character is double-byte, so a full stop is appended just as in UTF-8.
  EXPECT_EQ(ErrorBoxText("\x81\x40"), "\x81\x40.");
  // Restores a UTF-8 locale and resets again so that later tests see the starting state.
  std::setlocale(LC_ALL, "C.UTF-8");
  ResetAnsiCodePage();
}

}  // namespace

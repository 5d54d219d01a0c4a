/*
 * Checks the text helpers on UTF-8 edge cases: which fault a string has, what replaces the
 * offending bytes or characters, how characters are counted, and how hidden characters are spelled
 * out for a terminal or inside JSON. A table of cases drives the first test through CheckText and
 * CleanedText. Cleaned and visible text is fed back into CheckText and escaped JSON into a parser,
 * so the helpers are also held to their own output.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/TextCheck.h"

namespace {

struct TextCase {
    const char* what;
    std::string text;
    TextFault fault;
    const char* cleaned;
};

const TextCase CASES[] = {
    {"plain", "Cortex-A9 4 Core", TextFault::None, "Cortex-A9 4 Core"},
    {"accents and CJK", "\xc3\xa9t\xc3\xa9 \xe6\x9d\xb1", TextFault::None, "\xc3\xa9t\xc3\xa9 \xe6\x9d\xb1"},
    {"four-byte character", "\xf0\x9f\x98\x80", TextFault::None, "\xf0\x9f\x98\x80"},
    {"stray bytes", "\xff\xfe", TextFault::NotUtf8, "??"},
    {"cut sequence", "\xc3(", TextFault::NotUtf8, "?("},
    {"overlong slash", "\xc0\xaf", TextFault::NotUtf8, "??"},
    {"overlong three bytes", "\xe0\x80\xaf", TextFault::NotUtf8, "???"},
    {"surrogate", "\xed\xa0\x80", TextFault::NotUtf8, "???"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", TextFault::NotUtf8, "????"},
    {"truncated at the end", "a\xe2\x82", TextFault::NotUtf8, "a??"},
    {"escape", "a\x1b[2Jb", TextFault::ForbiddenCharacter, "a?[2Jb"},
    {"line break", "a\nb", TextFault::ForbiddenCharacter, "a?b"},
    {"DEL", "a\x7f", TextFault::ForbiddenCharacter, "a?"},
    {"C1 CSI U+009B",
     "a\xc2\x9b"
     "2J",
     TextFault::ForbiddenCharacter, "a?2J"},
    {"line separator", "a\xe2\x80\xa8", TextFault::ForbiddenCharacter, "a?"},
    {"paragraph separator", "a\xe2\x80\xa9", TextFault::ForbiddenCharacter, "a?"},
    {"right-to-left override",
     "\xe2\x80\xae"
     "cba",
     TextFault::ForbiddenCharacter, "?cba"},
    {"left-to-right embedding", "\xe2\x80\xaa", TextFault::ForbiddenCharacter, "?"},
    {"first strong isolate", "\xe2\x81\xa8", TextFault::ForbiddenCharacter, "?"},
    {"pop isolate", "\xe2\x81\xa9", TextFault::ForbiddenCharacter, "?"},
    {"right-to-left mark", "\xe2\x80\x8f", TextFault::ForbiddenCharacter, "?"},
    {"left-to-right mark", "\xe2\x80\x8e", TextFault::ForbiddenCharacter, "?"},
    {"byte-order mark",
     "\xef\xbb\xbf"
     "x",
     TextFault::ForbiddenCharacter, "?x"},
    {"no-break space stays",
     "a\xc2\xa0"
     "b",
     TextFault::None,
     "a\xc2\xa0"
     "b"},
    {"zero-width joiner stays",
     "a\xe2\x80\x8d"
     "b",
     TextFault::None,
     "a\xe2\x80\x8d"
     "b"},
};

TEST(TextCheck, FaultsAndCleaningByCase) {
    for (const TextCase& c : CASES) {
        EXPECT_EQ(CheckText(c.text), c.fault) << c.what;
        EXPECT_EQ(CleanedText(c.text), c.cleaned) << c.what;
        EXPECT_EQ(CheckText(CleanedText(c.text)), TextFault::None) << c.what;
    }
    // The length is passed because a plain C string would end at the NUL and leave only "a" to
    // check.
    EXPECT_EQ(CheckText(std::string("a\0b", 3)), TextFault::ForbiddenCharacter);
}

TEST(TextCheck, CountsCharactersNotBytes) {
    std::string accents;
    for (int i = 0; i < 200; i++) accents += "\xc3\xa9";
    EXPECT_EQ(accents.size(), 400u);
    EXPECT_EQ(CharacterCount(accents), 200u);
    EXPECT_EQ(CharacterCount("\xf0\x9f\x98\x80x"), 2u);
    // Bytes that are not UTF-8 count one each, in step with the one mark per byte that CleanedText
    // gives.
    EXPECT_EQ(CharacterCount("\xff\xfe"), 2u);
}

// What a terminal or a log shows: nothing it would act on, and enough for a
// person to tell what was there.
TEST(TextCheck, VisibleTextShowsWhatItReplaces) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x7f\xc2\x9b"
         "31m",
         "\\x7f\\u009b31m"},
        {"\xe2\x80\xae"
         "cba",
         "\\u202ecba"},
        {"\xff\xc3(", "\\xff\\xc3("},
        {"Cortex-A9 \xc3\xa9", "Cortex-A9 \xc3\xa9"},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(VisibleText(text), shown) << shown;
        EXPECT_EQ(CheckText(VisibleText(text)), TextFault::None) << shown;
    }
}

// A JSON document printed on a terminal: no character the terminal would act
// on, the document's own layout kept, and the same values to a reader.
TEST(TextCheck, JsonWithEscapedControlsIsTheSameDocumentSafeToPrint) {
    nlohmann::json document = {
        {"processor",
         "A\u009b31mB\u202eC\u2066D\u2028E\x7f"
         "F\u00e9\u00d7"},
        {"kinds", {"\xef\xbb\xbfx", "plain"}},
    };
    std::string dumped = document.dump(2);
    std::string safe = JsonWithEscapedControls(dumped);
    // dump() writes these characters raw, DEL included, so their absence is the work of
    // JsonWithEscapedControls.
    for (const char* raw : {"\xc2\x9b", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\xa8", "\x7f", "\xef\xbb\xbf"}) {
        EXPECT_EQ(safe.find(raw), std::string::npos) << VisibleText(raw);
    }
    for (const char* escape : {"\\u009b", "\\u202e", "\\u2066", "\\u2028", "\\u007f", "\\ufeff"}) {
        EXPECT_NE(safe.find(escape), std::string::npos) << escape;
    }
    EXPECT_NE(safe.find("\xc3\xa9\xc3\x97"), std::string::npos);  // é and × stay as they are
    // The line breaks dump(2) puts between elements are layout and must not be escaped, hence the
    // equal counts.
    EXPECT_EQ(std::count(safe.begin(), safe.end(), '\n'), std::count(dumped.begin(), dumped.end(), '\n'));
    EXPECT_EQ(nlohmann::json::parse(safe), document);
    // A byte that is not UTF-8 has no character to escape, so U+FFFD (ef bf bd) takes its place.
    EXPECT_EQ(JsonWithEscapedControls("\"a\xff\""), "\"a\xef\xbf\xbd\"");
}

}  // namespace

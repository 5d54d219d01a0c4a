/*
 * Holds the three encoders for outside text to exact output: HTML escaping, percent encoding for
 * addresses, and JSON placed inside a script, where the data must also read back the same.
 */
#include "html/Escape.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "html/ScriptJson.h"

namespace {

using nlohmann::json;

TEST(HtmlEscape, ReplacesTheFiveMarkupCharactersAndMalformedBytes) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"Cortex-A9 4 Core", "Cortex-A9 4 Core"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a=\"1\" & b", "a=&quot;1&quot; &amp; b"},
        {"&amp;", "&amp;amp;"},                        // escaped again, never taken as escaped already
        {"Ü\n\t", "Ü\n\t"},                            // characters above ASCII and controls pass
        {"a\xff\xc3(", "a\xef\xbf\xbd\xef\xbf\xbd("},  // malformed bytes become U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.escaped) << c.text;
}

TEST(PercentEncode, KeepsOnlyTheUnreservedCharacters) {
    EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(PercentEncode("a b&c=d/e?f#g%h+"), "a%20b%26c%3Dd%2Fe%3Ff%23g%25h%2B");
    // The encoder works byte by byte: ü gives two codes, and a malformed byte is kept as %FF where
    // HtmlEscape would replace it.
    EXPECT_EQ(PercentEncode("ü\x01\xff"), "%C3%BC%01%FF");
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(PercentEncode(std::string("a\0b", 3)), "a%00b");
}

TEST(ScriptJson, CannotEndTheScriptAndReadsBackTheSame) {
    json data = {{"label", "</script><!-- & -->"}, {"bytes", std::string("\xff ok")}};
    std::string text = ScriptJson(data);
    // Without a "<" in the text no closing tag or comment can form, whatever the label holds.
    EXPECT_EQ(text.find_first_of("<>&"), std::string::npos) << text;
    json back = json::parse(text);
    EXPECT_EQ(back["label"], "</script><!-- & -->");
    EXPECT_EQ(back["bytes"], "\xef\xbf\xbd ok");
}

TEST(ScriptJson, NumbersThatAreNotFiniteBecomeNull) {
    // Finite numbers stay numbers; JSON has no form for the others.
    EXPECT_EQ(JsonNumber(1.5), json(1.5));
    EXPECT_EQ(JsonNumber(0), json(0.0));
    for (double missing : {NAN, INFINITY, -INFINITY}) EXPECT_TRUE(JsonNumber(missing).is_null()) << missing;
}

}  // namespace

/*
 * Rewrites text for the place it will stand in. HtmlEscape and ScriptEscape share one table-driven
 * replacer, and only HtmlEscape first passes its text through WellFormedText. PercentEncode works
 * byte by byte and decides with a range test instead of a table.
 */
#include "html/Escape.h"

#include "common/TextCheck.h"

namespace {

struct Replacement {
    char character;
    const char* text;
};

const Replacement HTML_REFERENCES[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"},
};

const Replacement SCRIPT_ESCAPES[] = {{'<', "\\u003c"}, {'>', "\\u003e"}, {'&', "\\u0026"}};

// `text` with every character of `replacements` replaced by its text.
template <size_t N>
std::string Replaced(const std::string& text, const Replacement (&replacements)[N]) {
    std::string result;
    result.reserve(text.size());
    // One pass over the input, never over the output, so the '&' of an inserted reference is not
    // escaped again: "<" gives "&lt;", not "&amp;lt;".
    for (char c : text) {
        const char* replacement = nullptr;
        for (const Replacement& entry : replacements) {
            if (entry.character == c) replacement = entry.text;
        }
        if (replacement) {
            result += replacement;
        } else {
            result += c;
        }
    }
    return result;
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string HtmlEscape(const std::string& text) { return Replaced(WellFormedText(text), HTML_REFERENCES); }

std::string ScriptEscape(const std::string& jsonText) { return Replaced(jsonText, SCRIPT_ESCAPES); }

std::string PercentEncode(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, so that a byte above 127 still gives indexes from 0 to 15 into HEX: 0xE9 splits
    // into 14 and 9 and becomes %E9.
    for (unsigned char c : text) {
        if (Unreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return encoded;
}

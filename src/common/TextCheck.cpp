#include "common/TextCheck.h"

#include <cstdint>

namespace {

// The well-formed UTF-8 sequences by their first byte: their length and
// the range of their second byte (which rules out overlong forms,
// surrogates and code points above U+10FFFF); later bytes are 80..BF.
struct LeadByte {
    uint8_t low, high;
    int length;
    uint8_t secondLow, secondHigh;
};

const LeadByte LEAD_BYTES[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// Characters a terminal or a page acts on: controls, the separators that
// break lines where no line break is, the characters that reorder or hide
// text (every bidirectional control), and the byte-order mark.
struct CodePointRange {
    char32_t low, high;
};

const CodePointRange FORBIDDEN[] = {
    {0x0000, 0x001F},  // C0 controls
    {0x007F, 0x009F},  // DEL and the C1 controls
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings and overrides
    {0x2066, 0x2069},  // isolates
    {0xFEFF, 0xFEFF},  // byte-order mark
};

// The length of the well-formed sequence at `at` with its code point in
// `codePoint`, or 0 when the bytes there are not one.
int DecodeAt(const std::string& text, size_t at, char32_t& codePoint) {
    uint8_t first = static_cast<uint8_t>(text[at]);
    if (first < 0x80) {
        codePoint = first;
        return 1;
    }
    for (const LeadByte& lead : LEAD_BYTES) {
        if (first < lead.low || first > lead.high) continue;
        if (at + lead.length > text.size()) return 0;
        codePoint = first & (0xFF >> (lead.length + 1));
        for (int k = 1; k < lead.length; k++) {
            uint8_t next = static_cast<uint8_t>(text[at + k]);
            uint8_t low = k == 1 ? lead.secondLow : 0x80;
            uint8_t high = k == 1 ? lead.secondHigh : 0xBF;
            if (next < low || next > high) return 0;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        return lead.length;
    }
    return 0;
}

}  // namespace

bool IsForbiddenCharacter(char32_t codePoint) {
    for (const CodePointRange& range : FORBIDDEN) {
        if (codePoint >= range.low && codePoint <= range.high) return true;
    }
    return false;
}

TextFault CheckText(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        int length = DecodeAt(text, at, codePoint);
        if (length == 0) return TextFault::NotUtf8;
        if (IsForbiddenCharacter(codePoint)) return TextFault::ForbiddenCharacter;
        at += length;
    }
    return TextFault::None;
}

size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); count++) {
        char32_t codePoint = 0;
        int length = DecodeAt(text, at, codePoint);
        at += length == 0 ? 1 : length;
    }
    return count;
}

namespace {

// What Replaced replaces: malformed bytes only, or forbidden characters too.
enum class Replacing { MalformedBytes, ForbiddenToo };

// `text` with what `replacing` names replaced by what `replace` makes of it
// (given the first byte, and the code point or -1 for a malformed byte).

template <class Replace>
std::string Replaced(const std::string& text, Replacing replacing, Replace replace) {
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        int length = DecodeAt(text, at, codePoint);
        if (length == 0) {
            result += replace(static_cast<unsigned char>(text[at]), -1);
            at++;
        } else if (replacing == Replacing::ForbiddenToo && IsForbiddenCharacter(codePoint)) {
            result += replace(static_cast<unsigned char>(text[at]), static_cast<long>(codePoint));
            at += length;
        } else {
            result.append(text, at, length);
            at += length;
        }
    }
    return result;
}

// The escapes a reader knows for the commonest controls.
struct NamedControl {
    char32_t codePoint;
    const char* shown;
};
const NamedControl NAMED_CONTROLS[] = {{'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};

std::string Hex(unsigned long value, int digits) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text(digits, '0');
    for (int i = digits - 1; i >= 0; i--, value >>= 4) text[i] = DIGITS[value & 15];
    return text;
}

std::string ShownCharacter(unsigned char firstByte, long codePoint) {
    if (codePoint < 0) return "\\x" + Hex(firstByte, 2);
    for (const NamedControl& named : NAMED_CONTROLS) {
        if (static_cast<char32_t>(codePoint) == named.codePoint) return named.shown;
    }
    if (codePoint < 0x80) return "\\x" + Hex(static_cast<unsigned long>(codePoint), 2);
    return "\\u" + Hex(static_cast<unsigned long>(codePoint), 4);
}

}  // namespace

std::string CleanedText(const std::string& text, char replacement) {
    return Replaced(text, Replacing::ForbiddenToo,
                    [replacement](unsigned char, long) { return std::string(1, replacement); });
}

std::string VisibleText(const std::string& text) { return Replaced(text, Replacing::ForbiddenToo, ShownCharacter); }

std::string WellFormedText(const std::string& text) {
    return Replaced(text, Replacing::MalformedBytes, [](unsigned char, long) { return "\xEF\xBF\xBD"; });  // U+FFFD
}

std::string JsonWithEscapedControls(const std::string& jsonText) {
    return Replaced(jsonText, Replacing::ForbiddenToo, [](unsigned char firstByte, long codePoint) {
        if (codePoint < 0) return std::string("\xEF\xBF\xBD");  // U+FFFD
        // Raw white space is the document's own layout: inside strings the
        // library has escaped it already.
        if (codePoint == '\n' || codePoint == '\r' || codePoint == '\t')
            return std::string(1, static_cast<char>(firstByte));
        // Every forbidden code point lies below U+10000: one \u escape each.
        return "\\u" + Hex(static_cast<unsigned long>(codePoint), 4);
    });
}

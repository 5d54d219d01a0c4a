/*
 * Loads small text files whole and reduces their text to a trimmed string or a plain non-negative
 * number, with an empty optional standing for failure.
 */
#include "sysinfo/KernelText.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

std::optional<std::string> ReadKernelText(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TrimmedText(const std::string& text) {
    const char* whiteSpace = " \t\n\r";
    size_t first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::optional<long> WholeNumberText(const std::string& text) {
    std::string word = TrimmedText(text);
    // Nine digits stay below 2^31, so std::stol cannot throw even where long has 32 bits.
    if (word.empty() || word.size() > 9) return std::nullopt;
    if (!std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
    return std::stol(word);
}

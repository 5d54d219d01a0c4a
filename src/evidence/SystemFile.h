#pragma once
// The text of a small kernel file (/proc, /sys); empty when the machine does
// not have it, which the evidence treats as an absent probe.

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadSystemFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

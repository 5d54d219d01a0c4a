#pragma once
// The small texts of kernel files (/proc, /sys) and the plain values they
// hold. A file that cannot be opened is an absent probe: nothing, never an
// error of its own.

#include <optional>
#include <string>

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> ReadKernelText(const std::string& path);

// Without the white space (a file's closing line break) around it.
std::string TrimmedText(const std::string& text);

// A text of digits only (white space around it ignored), at most nine of
// them; nothing for anything else.
std::optional<long> WholeNumberText(const std::string& text);

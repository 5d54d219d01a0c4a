#pragma once
// Text that came from outside (a results file, a request, a database row)
// before it is stored, shown on a page or a terminal, or written to a log:
// whether it is well-formed UTF-8, whether it holds a character a terminal
// or a page would act on instead of showing (C0 and C1 controls, DEL, the
// line and paragraph separators, the bidirectional marks, overrides and
// isolates, the byte-order mark), and a copy with every such byte or
// character replaced or shown as an escape. One table of forbidden
// characters serves them all.

#include <cstddef>
#include <string>

enum class TextFault { None, NotUtf8, ForbiddenCharacter };

// The first fault of `text`, or None.
TextFault CheckText(const std::string& text);

// True for a code point that must not reach a terminal, a log or a page.
bool IsForbiddenCharacter(char32_t codePoint);

// The number of characters of well-formed UTF-8 text (each malformed byte
// counts as one).
size_t CharacterCount(const std::string& text);

// `text` with every malformed byte and every forbidden character replaced by
// `replacement` (one per byte or character): always well-formed UTF-8.
std::string CleanedText(const std::string& text, char replacement = '?');

// `text` as a terminal or a log may show it: every forbidden character
// written as an escape a person can read (\n, \x1b,
// \u009b, \u202e) and every malformed byte as \xNN; the rest as it is.
std::string VisibleText(const std::string& text);

// `text` with every malformed byte replaced by U+FFFD, the rest as it is: what
// a page that says it is UTF-8 may hold.
std::string WellFormedText(const std::string& text);

// A JSON text (as a JSON library writes it: the C0 controls inside strings
// already escaped, so a raw line break or tab is layout) with every other
// forbidden character written as a \u escape (DEL, the C1 controls, the
// separators, the bidirectional controls, the byte-order mark), and every
// malformed byte as U+FFFD: the same values to a JSON reader, and nothing a
// terminal would act on when the document is printed. Such characters can
// only stand inside strings, where \uXXXX is the character itself.
std::string JsonWithEscapedControls(const std::string& jsonText);

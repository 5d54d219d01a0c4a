#pragma once
// Outside text made safe for the places a page puts it: HTML element
// content and attribute values, a value inside a link's query string, and
// JSON inside a script element. Every text that did not come from the
// page's own code passes through one of these before it reaches a page.

#include <string>

// '&', '<', '>', '"' and '\'' as character references, and every byte that
// is not part of well-formed UTF-8 as U+FFFD (pages say they are UTF-8);
// everything else as it is.
std::string HtmlEscape(const std::string& text);

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX, for
// a value inside a link's query string. HTML-escape the whole address after.
std::string PercentEncode(const std::string& text);

// JSON text with '<', '>' and '&' written as \u003c, \u003e and \u0026: the
// same value to a JSON reader, and nothing in it can end a <script> element
// or open a comment there.
std::string ScriptEscape(const std::string& jsonText);

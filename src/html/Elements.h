#pragma once
// The small pieces pages are built of: table cells, tables and links. Text
// arguments are plain text and escaped here; markup arguments (a table's
// rows) are taken as written, built from these pieces.

#include <string>

// A table cell holding `text` escaped, with an optional class.
std::string Cell(const std::string& text, const char* cssClass = nullptr);
// A heading cell holding `text` escaped.
std::string HeadCell(const std::string& text);

// <a href="address">text</a>, both escaped; `address` is built by the
// address functions, with any outside value in it percent-encoded.
std::string Link(const std::string& address, const std::string& text);

// <table id="id"> with `head` rows in its thead, `rows` in its tbody and,
// when given, `foot` rows in a tfoot; no id attribute for an empty `id`.
std::string Table(const std::string& id, const std::string& head, const std::string& rows,
                  const std::string& foot = "");

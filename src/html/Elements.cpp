/*
 * Builds page markup by joining strings: the cell and link builders pass their text through
 * HtmlEscape, while Table escapes only its id and joins head, rows and foot as given, so those
 * must already be markup made of escaped pieces.
 */
#include "html/Elements.h"

#include "html/Escape.h"

// A null `cssClass` leaves the attribute out; an empty one still writes an empty class attribute.
std::string Cell(const std::string& text, const char* cssClass) {
    std::string open = cssClass ? "<td class=\"" + HtmlEscape(cssClass) + "\">" : "<td>";
    return open + HtmlEscape(text) + "</td>";
}

std::string HeadCell(const std::string& text) { return "<th>" + HtmlEscape(text) + "</th>"; }

std::string Link(const std::string& address, const std::string& text) {
    return "<a href=\"" + HtmlEscape(address) + "\">" + HtmlEscape(text) + "</a>";
}

std::string Table(const std::string& id, const std::string& head, const std::string& rows, const std::string& foot) {
    std::string open = id.empty() ? "<table>" : "<table id=\"" + HtmlEscape(id) + "\">";
    std::string footer = foot.empty() ? "" : "<tfoot>\n" + foot + "</tfoot>\n";
    return open + "\n<thead>" + head + "</thead>\n<tbody>\n" + rows + "</tbody>\n" + footer + "</table>";
}

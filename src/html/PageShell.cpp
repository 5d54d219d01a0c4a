/*
 * Joins the parts into one page, escaping only the title; the chart scripts come last in the body,
 * so the canvases they draw on already exist.
 */
#include "html/PageShell.h"

#include "html/Charts.h"
#include "html/Escape.h"

std::string HtmlDocument(const PageParts& parts) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"icon\" href=\"data:,\">\n<title>" +
           HtmlEscape(parts.title) + "</title>\n<style>" + parts.style + "</style>\n</head>\n<body>\n" + parts.body +
           ChartScripts(parts.library, parts.charts) + "</body>\n</html>\n";
}

/*
 * Builds the short page that shows a status and a message, with a link back to the latest results.
 */
#include "server/pages/Pages.h"

#include "html/Elements.h"
#include "html/Escape.h"
#include "results/ServiceAddresses.h"
#include "server/pages/PageLayout.h"

namespace {

struct StatusName {
    int status;
    const char* name;
};

const StatusName STATUS_NAMES[] = {
    {400, "Bad Request"},         {403, "Forbidden"}, {404, "Not Found"},
    {405, "Method Not Allowed"},  {413, "Too Large"}, {500, "Internal Server Error"},
    {503, "Service Unavailable"},
};

// A status without an entry in the table still gets a usable title, its bare number: 404 gives
// "404 Not Found", 418 gives "418".
std::string StatusTitle(int status) {
    for (const StatusName& entry : STATUS_NAMES) {
        if (entry.status == status) return std::to_string(status) + " " + entry.name;
    }
    return std::to_string(status);
}

}  // namespace

std::string MessagePage(int status, const std::string& message) {
    return HtmlPage(StatusTitle(status), "<p id=\"message\">" + HtmlEscape(message) + "</p>\n<p>" +
                                             Link(AddressOf(ROUTE_LATEST).path, "Latest results") + "</p>\n");
}

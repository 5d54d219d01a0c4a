/*
 * Serialises JSON on one line, then escapes it for a script element.
 */
#include "html/ScriptJson.h"

#include <cmath>

#include "html/Escape.h"

std::string ScriptJson(const nlohmann::json& data) {
    // With the replace handler, invalid UTF-8 does not throw as it would by default.
    return ScriptEscape(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

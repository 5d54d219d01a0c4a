#pragma once
// JSON that a page's scripts read from the page itself: the text of a
// <script type="application/json"> element (numbers go in as JsonNumber).

#include <nlohmann/json.hpp>

#include <string>

#include "common/JsonNumber.h"

// `data` as JSON that can sit inside a <script> element: '<', '>' and '&'
// are written as \u003c, \u003e and \u0026, so no text in it can end the
// element or open a comment; bytes that are not UTF-8 become U+FFFD.
std::string ScriptJson(const nlohmann::json& data);

#pragma once
// A figure as a JSON value: the number, or null when it is not finite (no
// ratio, no median). The comparison's document, the service's API and the
// pages' chart data all write figures this way.

#include <nlohmann/json.hpp>

#include <cmath>

inline nlohmann::json JsonNumber(double figure) {
    return std::isfinite(figure) ? nlohmann::json(figure) : nlohmann::json();
}

#pragma once
// The results service's addresses, one row each, and the query fields they
// carry. The program's submission forms its registration and display
// addresses from the first two rows, exactly as every results service has
// always answered them; the service routes every row and its pages and API
// link to them with the values filled in.

#include <string>

enum ServiceRoute {
    ROUTE_REGISTRATION,    // registers an uploaded results file; a plain-text reply
    ROUTE_DISPLAY,         // one result's page
    ROUTE_LATEST,          // the latest results, searchable, paged
    ROUTE_PROCESSORS,      // every processor model
    ROUTE_PROCESSOR,       // one processor model
    ROUTE_COMPARE,         // results side by side
    ROUTE_API_RESULTS,     // the latest results as JSON
    ROUTE_API_RESULT,      // one result as JSON
    ROUTE_API_PROCESSORS,  // every processor model as JSON
    ROUTE_API_PROCESSOR,   // one processor model as JSON, with its history
    ROUTE_CHANGES,         // the steps of every model's history beyond the noise, newest first
    ROUTE_CHART_LIBRARY,   // the chart library the pages load
    NUM_SERVICE_ROUTES
};

// Where an address carries its one value, if it takes one.
enum class AddressValue { None, Query, Path };

struct ServiceAddress {
    ServiceRoute route;
    const char* path;  // as a request names it; a value in the path follows it
    AddressValue value;
    const char* field;  // the query field of a Query value; nullptr otherwise
};

// clang-format off
inline constexpr ServiceAddress SERVICE_ADDRESSES[NUM_SERVICE_ROUTES] = {
    // route                 path                               value                 field
    {ROUTE_REGISTRATION,   "/baselines/V10/upload-linux.php", AddressValue::Query, "userFile"},
    {ROUTE_DISPLAY,        "/baselines/V10/display.php",      AddressValue::Query, "id"},
    {ROUTE_LATEST,         "/",                               AddressValue::None,  nullptr},
    {ROUTE_PROCESSORS,     "/processors",                     AddressValue::None,  nullptr},
    {ROUTE_PROCESSOR,      "/processor",                      AddressValue::Query, "model"},
    {ROUTE_COMPARE,        "/compare",                        AddressValue::Query, "ids"},
    {ROUTE_API_RESULTS,    "/api/results",                    AddressValue::None,  nullptr},
    {ROUTE_API_RESULT,     "/api/results/",                   AddressValue::Path,  nullptr},
    {ROUTE_API_PROCESSORS, "/api/processors",                 AddressValue::None,  nullptr},
    {ROUTE_API_PROCESSOR,  "/api/processor",                  AddressValue::Query, "model"},
    {ROUTE_CHANGES,        "/changes",                        AddressValue::None,  nullptr},
    {ROUTE_CHART_LIBRARY,  "/static/chart.min.js",            AddressValue::None,  nullptr},
};
// clang-format on

// Every address of the JSON API starts with this; a request below it that
// no route takes is answered in JSON too.
inline constexpr char API_PREFIX[] = "/api/";

// The query fields of the listings (ROUTE_LATEST and ROUTE_API_RESULTS);
// empty ones do not filter.
inline constexpr char PROCESSOR_FIELD[] = "processor";  // exact processor model
inline constexpr char OS_FIELD[] = "os";                // exact operating system name
inline constexpr char FROM_FIELD[] = "from";            // YYYY-MM-DD, the first day included
inline constexpr char TO_FIELD[] = "to";                // YYYY-MM-DD, the last day included
inline constexpr char PAGE_FIELD[] = "page";            // from 1; ROUTE_CHANGES too
inline constexpr char PAGE_SIZE_FIELD[] = "pageSize";   // ROUTE_API_RESULTS only

constexpr bool PathStartsWith(const char* path, const char* prefix) {
    for (; *prefix; path++, prefix++) {
        if (*path != *prefix) return false;
    }
    return true;
}

constexpr bool AddressRowsAreWhole() {
    for (int i = 0; i < NUM_SERVICE_ROUTES; i++) {
        const ServiceAddress& row = SERVICE_ADDRESSES[i];
        if (row.route != i || row.path[0] != '/') return false;
        if ((row.value == AddressValue::Query) != (row.field != nullptr)) return false;
        bool api = row.route == ROUTE_API_RESULTS || row.route == ROUTE_API_RESULT ||
                   row.route == ROUTE_API_PROCESSORS || row.route == ROUTE_API_PROCESSOR;
        if (api != PathStartsWith(row.path, API_PREFIX)) return false;
    }
    return true;
}
static_assert(AddressRowsAreWhole(),
              "SERVICE_ADDRESSES rows follow ServiceRoute, a query value names its field, the API's rows share "
              "API_PREFIX");

inline const ServiceAddress& AddressOf(ServiceRoute route) { return SERVICE_ADDRESSES[route]; }

// The address up to its value ("/baselines/V10/display.php?id=",
// "/api/results/"); the whole address of one that takes no value.
inline std::string AddressBeforeValue(ServiceRoute route) {
    const ServiceAddress& address = AddressOf(route);
    if (address.value != AddressValue::Query) return address.path;
    return std::string(address.path) + "?" + address.field + "=";
}

/*
 * Builds page links by appending percent-encoded values to the route table's addresses, and turns
 * query fields back into a filter or a list of ids. The two directions mirror each other:
 * LatestAddress writes a filter's dates as days with DateFieldText, and ResultFilterFromFields
 * widens such days into whole-day time stamps again. Nothing is kept between calls.
 */
#include "server/pages/PageAddresses.h"

#include "html/Escape.h"
#include "results/ServiceAddresses.h"
#include "server/pages/PageLayout.h"

namespace {

const uint64_t DAY_IN_TIME_STAMP = 1000000;  // YYYYMMDD hhmmss
const uint64_t LAST_SECOND_OF_DAY = 235959;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table directly. February 2000 has 29
// days (divisible by 400), February 1900 has 28.
int DaysInMonth(int year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

// YYYY-MM-DD to YYYYMMDD; false unless it names a real day.
bool ParseDate(const std::string& text, uint64_t& yyyymmdd) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    // The digit check above is what keeps stoi from throwing or accepting a sign or a space. The
    // month is tested before DaysInMonth is called, so the table is not read out of range.
    int year = std::stoi(text.substr(0, 4));
    int month = std::stoi(text.substr(5, 2));
    int day = std::stoi(text.substr(8, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    yyyymmdd = static_cast<uint64_t>(year) * 10000 + month * 100 + day;
    return true;
}

// An empty field succeeds with time stamp 0, which stands for no date. With secondOfDay 235959,
// "2026-12-15" becomes 20261215 * 1000000 + 235959 = 20261215235959.
bool DateField(const char* name, const std::string& text, uint64_t secondOfDay, uint64_t& timeStamp,
               std::string& error) {
    timeStamp = 0;
    if (text.empty()) return true;
    uint64_t day = 0;
    if (!ParseDate(text, day)) {
        error = std::string("the '") + name + "' date must be a day written YYYY-MM-DD";
        return false;
    }
    timeStamp = day * DAY_IN_TIME_STAMP + secondOfDay;
    return true;
}

}  // namespace

std::string DisplayAddress(const std::string& displayId) {
    return AddressBeforeValue(ROUTE_DISPLAY) + PercentEncode(displayId);
}

std::string DisplayAddress(const ResultRecord& record) {
    return DisplayAddress(DisplayId(record.dbId, record.filenameSalt));
}

std::string CompareAddress(const std::vector<std::string>& displayIds) {
    std::string address = AddressBeforeValue(ROUTE_COMPARE);
    // Each id is encoded by itself, so the commas between ids stay plain separators.
    for (size_t i = 0; i < displayIds.size(); i++) address += (i > 0 ? "," : "") + PercentEncode(displayIds[i]);
    return address;
}

std::string ProcessorAddress(const std::string& processorModel) {
    return AddressBeforeValue(ROUTE_PROCESSOR) + PercentEncode(processorModel);
}

std::string ProcessorAddress(const std::string& processorModel, ResultScope scope) {
    return ProcessorAddress(processorModel) + "&" + CLEAN_FIELD + (scope == ResultScope::Clean ? "=1" : "=0");
}

std::string HistoryAnchor(const std::string& dimension) { return "history-" + PercentEncode(dimension); }

std::string ProcessorHistoryAddress(const std::string& processorModel, const std::string& dimension) {
    return ProcessorAddress(processorModel) + "#" + HistoryAnchor(dimension);
}

std::string ApiProcessorAddress(const std::string& processorModel) {
    return AddressBeforeValue(ROUTE_API_PROCESSOR) + PercentEncode(processorModel);
}

// Page 1 and anything below it get the bare path, so the first page has a single address.
std::string ChangesAddress(int64_t page) {
    std::string address = AddressOf(ROUTE_CHANGES).path;
    return page > 1 ? address + "?" + PAGE_FIELD + "=" + std::to_string(page) : address;
}

std::string LatestAddress(const ResultFilter& filter, int64_t page) {
    const std::pair<const char*, std::string> fields[] = {
        {PROCESSOR_FIELD, filter.processorModel},           {OS_FIELD, filter.os},
        {FROM_FIELD, DateFieldText(filter.fromTimeStamp)},  {TO_FIELD, DateFieldText(filter.toTimeStamp)},
        {PAGE_FIELD, page > 1 ? std::to_string(page) : ""},
    };
    std::string query;
    for (const auto& field : fields) {
        if (field.second.empty()) continue;
        // The first field written opens the query with "?", later ones follow with "&", whichever
        // fields were skipped before them.
        query += (query.empty() ? "?" : "&") + std::string(field.first) + "=" + PercentEncode(field.second);
    }
    return AddressOf(ROUTE_LATEST).path + query;
}

bool ResultFilterFromFields(const std::string& model, const std::string& os, const std::string& from,
                            const std::string& to, ResultFilter& filter, std::string& error) {
    // Filled apart from the caller's filter, which stays untouched when either date is refused.
    // The last day counts up to 23:59:59, so the same day in both fields covers that whole day.
    ResultFilter read;
    read.processorModel = model;
    read.os = os;
    if (!DateField(FROM_FIELD, from, 0, read.fromTimeStamp, error)) return false;
    if (!DateField(TO_FIELD, to, LAST_SECOND_OF_DAY, read.toTimeStamp, error)) return false;
    filter = read;
    return true;
}

std::vector<std::string> SplitDisplayIds(const std::string& text) {
    std::vector<std::string> ids;
    std::string id;
    // The added comma ends the last id, so no separate step is needed after the loop. Empty pieces
    // are dropped: "A, B" gives A and B. Duplicates are kept.
    for (char c : text + ",") {
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!id.empty()) ids.push_back(id);
            id.clear();
        } else {
            id += c;
        }
    }
    return ids;
}

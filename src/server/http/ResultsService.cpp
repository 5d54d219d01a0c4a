#include "server/http/ResultsService.h"

#include "results/ServiceAddresses.h"
#include "server/api/JsonApi.h"
#include "server/http/RequestLog.h"
#include "server/http/SecurityHeaders.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/Pages.h"

namespace {

const int PAGE_SIZE = 50;
const int LARGEST_API_PAGE = 200;
const int SAME_MODEL_LINKS = 7;  // with the result itself, a full compare page
const int PROCESSOR_LATEST = 20;
const int HISTOGRAM_BINS = 20;

const char HTML_TYPE[] = "text/html; charset=utf-8";
const char JSON_TYPE[] = "application/json";
const char TEXT_TYPE[] = "text/plain; charset=utf-8";

void SendPage(httplib::Response& response, int status, const std::string& html) {
    response.status = status;
    response.set_content(html, HTML_TYPE);
}

void SendMessage(httplib::Response& response, int status, const std::string& message) {
    SendPage(response, status, MessagePage(status, message));
}

void SendJson(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), JSON_TYPE);
}

void SendJsonError(httplib::Response& response, int status, const std::string& message) {
    SendJson(response, status, nlohmann::json{{"error", message}});
}

// The store's reason goes to the log, not to the visitor.
const char STORE_UNAVAILABLE[] = "The results store is not available just now; please try again later.";

void SendStoreFailure(const httplib::Request& request, httplib::Response& response, const std::string& error) {
    LogServiceLine("store failed during " + request.path + ": " + error);
    SendMessage(response, 503, STORE_UNAVAILABLE);
}

void SendStoreFailureJson(const httplib::Request& request, httplib::Response& response, const std::string& error) {
    LogServiceLine("store failed during " + request.path + ": " + error);
    SendJsonError(response, 503, STORE_UNAVAILABLE);
}

bool ParseWholeNumber(const std::string& text, int64_t lowest, int64_t highest, int64_t& value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return value >= lowest && value <= highest;
}

// The filter and page of a listing's query; false with the reason.
bool ListingQuery(const httplib::Request& request, ResultFilter& filter, int64_t& page, std::string& error) {
    if (!ResultFilterFromFields(request.get_param_value(PROCESSOR_FIELD), request.get_param_value(OS_FIELD),
                                request.get_param_value(FROM_FIELD), request.get_param_value(TO_FIELD), filter,
                                error)) {
        return false;
    }
    std::string pageText = request.get_param_value(PAGE_FIELD);
    page = 1;
    if (!pageText.empty() && !ParseWholeNumber(pageText, 1, 1000000000, page)) {
        error = "page must be a number from 1";
        return false;
    }
    return true;
}

// What the router matches for an address: its path exactly and, for a
// value in the path, the digits of a display id after it.
std::string RoutePattern(const ServiceAddress& address) {
    static const std::string REGEX_SPECIAL = ".^$|()[]{}*+?\\";
    std::string pattern;
    for (char c : std::string(address.path)) {
        if (REGEX_SPECIAL.find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return address.value == AddressValue::Path ? pattern + "([0-9]+)" : pattern;
}

enum class Lookup { Found, NotFound, Failed };

// A result by its display id: the salt must match as well as the number.
Lookup FindByDisplayId(ResultStore& store, const std::string& displayId, ResultRecord& record, std::string& error) {
    int64_t dbId = 0;
    int salt = 0;
    if (!ParseDisplayId(displayId, dbId, salt)) return Lookup::NotFound;
    bool found = false;
    if (!store.Find(dbId, record, found, error)) return Lookup::Failed;
    return found && record.filenameSalt == salt ? Lookup::Found : Lookup::NotFound;
}

}  // namespace

ResultsService::ResultsService(std::unique_ptr<ResultStore> store, const ServerSettings& settings, std::string chartJs)
    : mStore(std::move(store)), mChartJs(std::move(chartJs)) {
    mRegistration.uploadDirectory = settings.uploadDirectory;
    mRegistration.archiveDirectory = settings.ArchiveDirectory();
    mRegistration.salt = settings.salt;
}

void ResultsService::Mount(httplib::Server& server) {
    auto bind = [this](void (ResultsService::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            (this->*handler)(request, response);
        };
    };
    struct Route {
        ServiceRoute route;
        void (ResultsService::*handler)(const httplib::Request&, httplib::Response&);
    };
    const Route routes[] = {
        {ROUTE_REGISTRATION, &ResultsService::Register},
        {ROUTE_DISPLAY, &ResultsService::Display},
        {ROUTE_LATEST, &ResultsService::Latest},
        {ROUTE_PROCESSORS, &ResultsService::Processors},
        {ROUTE_PROCESSOR, &ResultsService::Processor},
        {ROUTE_COMPARE, &ResultsService::Compare},
        {ROUTE_API_RESULTS, &ResultsService::ApiResults},
        {ROUTE_API_RESULT, &ResultsService::ApiResult},
        {ROUTE_API_PROCESSORS, &ResultsService::ApiProcessors},
        {ROUTE_CHART_LIBRARY, &ResultsService::ChartJs},
    };
    static_assert(sizeof routes / sizeof routes[0] == NUM_SERVICE_ROUTES, "every address has its handler");
    for (const Route& route : routes) server.Get(RoutePattern(AddressOf(route.route)), bind(route.handler));
    InstallSecurityHeaders(server);
    // Everything else: a page saying so, never the library's bare reply.
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return;
        bool api = request.path.rfind(API_PREFIX, 0) == 0;
        std::string message = response.status == 404 ? "There is no such page." : "The request was not understood.";
        if (api) {
            SendJsonError(response, response.status, message);
        } else {
            SendMessage(response, response.status, message);
        }
    });
}

void ResultsService::Register(const httplib::Request& request, httplib::Response& response) {
    RegistrationReply reply =
        RegisterUpload(request.get_param_value(AddressOf(ROUTE_REGISTRATION).field), mRegistration, *mStore);
    if (reply.status == RegistrationStatus::StoreFailed) LogServiceLine(reply.reason);
    if (!reply.note.empty()) LogServiceLine("registered " + std::to_string(reply.dbId) + ", but " + reply.note);
    response.status = RegistrationHttpStatus(reply);
    response.set_content(RegistrationReplyText(reply), TEXT_TYPE);
}

void ResultsService::Display(const httplib::Request& request, httplib::Response& response) {
    ResultRecord record;
    std::string error;
    Lookup lookup = FindByDisplayId(*mStore, request.get_param_value(AddressOf(ROUTE_DISPLAY).field), record, error);
    if (lookup == Lookup::NotFound) return SendMessage(response, 404, "There is no result with this address.");
    ProcessorMedians medians;
    std::vector<ResultRecord> sameModel;
    ResultFilter model;
    model.processorModel = record.processorModel;
    if (lookup == Lookup::Failed || !mStore->Medians(record.processorModel, medians, error) ||
        !mStore->Latest(model, 0, SAME_MODEL_LINKS + 1, sameModel, error)) {
        return SendStoreFailure(request, response, error);
    }
    std::vector<ResultRecord> others;
    for (const ResultRecord& other : sameModel) {
        if (other.dbId != record.dbId && others.size() < static_cast<size_t>(SAME_MODEL_LINKS)) others.push_back(other);
    }
    SendPage(response, 200, DisplayPage(record, medians, others));
}

void ResultsService::Latest(const httplib::Request& request, httplib::Response& response) {
    ResultFilter filter;
    int64_t page = 1;
    std::string error;
    if (!ListingQuery(request, filter, page, error)) return SendMessage(response, 400, error);
    int64_t total = 0;
    std::vector<ResultRecord> records;
    if (!mStore->Count(filter, total, error) ||
        !mStore->Latest(filter, (page - 1) * PAGE_SIZE, PAGE_SIZE, records, error)) {
        return SendStoreFailure(request, response, error);
    }
    SendPage(response, 200, LatestPage(records, filter, page, PAGE_SIZE, total));
}

void ResultsService::Processors(const httplib::Request& request, httplib::Response& response) {
    std::vector<ProcessorSummary> processors;
    std::string error;
    if (!mStore->Processors(processors, error)) {
        return SendStoreFailure(request, response, error);
    }
    SendPage(response, 200, ProcessorsPage(processors));
}

void ResultsService::Processor(const httplib::Request& request, httplib::Response& response) {
    std::string model = request.get_param_value(AddressOf(ROUTE_PROCESSOR).field);
    ProcessorMedians medians;
    Histogram cpuTresk, memTresk;
    std::vector<ResultRecord> latest;
    ResultFilter filter;
    filter.processorModel = model;
    std::string error;
    if (!mStore->Medians(model, medians, error)) {
        return SendStoreFailure(request, response, error);
    }
    if (medians.resultCount == 0) return SendMessage(response, 404, "No results of this processor are stored.");
    if (!mStore->Distribution(model, HISTOGRAM_BINS, cpuTresk, memTresk, error) ||
        !mStore->Latest(filter, 0, PROCESSOR_LATEST, latest, error)) {
        return SendStoreFailure(request, response, error);
    }
    SendPage(response, 200, ProcessorPage(medians, cpuTresk, memTresk, latest));
}

void ResultsService::Compare(const httplib::Request& request, httplib::Response& response) {
    std::vector<std::string> ids = SplitDisplayIds(request.get_param_value(AddressOf(ROUTE_COMPARE).field));
    if (ids.size() < MIN_COMPARED_RESULTS || ids.size() > MAX_COMPARED_RESULTS) {
        return SendMessage(response, 400, "A comparison needs two to eight results.");
    }
    std::vector<ResultRecord> records(ids.size());
    for (size_t i = 0; i < ids.size(); i++) {
        std::string error;
        Lookup lookup = FindByDisplayId(*mStore, ids[i], records[i], error);
        if (lookup == Lookup::NotFound) return SendMessage(response, 404, "There is no result with this address.");
        if (lookup == Lookup::Failed) {
            return SendStoreFailure(request, response, error);
        }
    }
    SendPage(response, 200, ComparePage(records));
}

void ResultsService::ApiResults(const httplib::Request& request, httplib::Response& response) {
    ResultFilter filter;
    int64_t page = 1;
    int64_t pageSize = PAGE_SIZE;
    std::string error;
    if (!ListingQuery(request, filter, page, error)) return SendJsonError(response, 400, error);
    std::string sizeText = request.get_param_value(PAGE_SIZE_FIELD);
    if (!sizeText.empty() && !ParseWholeNumber(sizeText, 1, LARGEST_API_PAGE, pageSize)) {
        return SendJsonError(response, 400, "pageSize must be a number from 1 to 200");
    }
    int64_t total = 0;
    std::vector<ResultRecord> records;
    if (!mStore->Count(filter, total, error) ||
        !mStore->Latest(filter, (page - 1) * pageSize, static_cast<int>(pageSize), records, error)) {
        return SendStoreFailureJson(request, response, error);
    }
    SendJson(response, 200, ResultListJson(records, page, pageSize, total));
}

void ResultsService::ApiResult(const httplib::Request& request, httplib::Response& response) {
    ResultRecord record;
    std::string error;
    Lookup lookup = FindByDisplayId(*mStore, request.matches[1], record, error);
    if (lookup == Lookup::NotFound) return SendJsonError(response, 404, "no result with this id");
    if (lookup == Lookup::Failed) {
        return SendStoreFailureJson(request, response, error);
    }
    SendJson(response, 200, ResultJson(record));
}

void ResultsService::ApiProcessors(const httplib::Request& request, httplib::Response& response) {
    std::vector<ProcessorSummary> processors;
    std::string error;
    if (!mStore->Processors(processors, error)) {
        return SendStoreFailureJson(request, response, error);
    }
    SendJson(response, 200, ProcessorsJson(processors));
}

void ResultsService::ChartJs(const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "public, max-age=86400");
    response.set_content(mChartJs, "application/javascript");
}

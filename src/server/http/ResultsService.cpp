/*
 * Turns each HTTP request into a page, a JSON body or plain text, using one result store. Answer
 * picks a handler by path from a table; a handler reads its query fields, asks the store and fills
 * the response, which Answer then sends. Registrations and the API's result lists take the reply
 * itself instead, since they may finish later on another thread: the first behind the evidence
 * readers, the second behind the kept replies. Bad input ends in a 4xx reply, a store error in a
 * log line and a 503. The store, the evidence readers and the kept replies are shared by all
 * requests.
 */
#include "server/http/ResultsService.h"

#include "results/ServiceAddresses.h"
#include "server/api/JsonApi.h"
#include "server/http/RequestLog.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/Pages.h"
#include "server/registration/UploadedEvidence.h"

namespace {

// Of the evidence readers, at most this many for one client at once.
const int EVIDENCE_READS_PER_CLIENT = 2;
// The API's pages of results are its costliest replies (200 results with
// their evidence are some 3 MB of JSON): each is made once and kept while
// the store's count for its filter stays the same, for a few seconds at
// most (a registration by another server process sharing the database
// shows within that).
const size_t KEPT_REPLY_BYTES = 32 * 1024 * 1024;
const std::chrono::seconds KEPT_REPLY_LIFETIME{10};
// Ends each filter field in a kept reply's key, so that "ab" followed by "c" and "a" followed by
// "bc" give different keys.
const char KEY_SEPARATOR = '\x1f';

// Also the API's page size when a request names none.
const int PAGE_SIZE = 50;
// The refusal in ApiResults spells this number out, so the two change together.
const int LARGEST_API_PAGE = 200;
const int SAME_MODEL_LINKS = 7;  // with the result itself, a full compare page
const int PROCESSOR_LATEST = 20;
const int HISTOGRAM_BINS = 20;
const int CHANGES_PAGE_SIZE = 50;
// The most a view of the changes page spends bringing kept histories up to date.
const double CHANGES_BUDGET_SECONDS = 1.0;

const char HTML_TYPE[] = "text/html; charset=utf-8";
const char JSON_TYPE[] = "application/json";
const char TEXT_TYPE[] = "text/plain; charset=utf-8";

void SendPage(HttpResponse& response, int status, const std::string& html) { response.Set(status, html, HTML_TYPE); }

void SendMessage(HttpResponse& response, int status, const std::string& message) {
    SendPage(response, status, MessagePage(status, message));
}

// Strings in `body` must be valid UTF-8: dump() throws on others.
void SendJson(HttpResponse& response, int status, const nlohmann::json& body) {
    response.Set(status, body.dump(), JSON_TYPE);
}

void SendJsonError(HttpResponse& response, int status, const std::string& message) {
    SendJson(response, status, nlohmann::json{{"error", message}});
}

// The store's reason goes to the log, not to the visitor.
const char STORE_UNAVAILABLE[] = "The results store is not available just now; please try again later.";

// The path is joined in as it arrived, decoded: LogServiceLine replaces whatever could break the
// line. The caller returns straight after, as the response is then complete.
void SendStoreFailure(const HttpRequest& request, HttpResponse& response, const std::string& error) {
    LogServiceLine("store failed during " + request.path + ": " + error);
    SendMessage(response, 503, STORE_UNAVAILABLE);
}

void SendStoreFailureJson(const HttpRequest& request, HttpResponse& response, const std::string& error) {
    LogServiceLine("store failed during " + request.path + ": " + error);
    SendJsonError(response, 503, STORE_UNAVAILABLE);
}

// Takes plain digits only: a sign, a space or an empty text is refused. At most 12 digits reach
// stoll, so it cannot overflow. `value` is written even when it is out of range ("0" with lowest 1
// leaves 0 there and returns false), so a caller must not use it after false.
bool ParseWholeNumber(const std::string& text, int64_t lowest, int64_t highest, int64_t& value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return value >= lowest && value <= highest;
}

// The filter and page of a listing's query; false with the reason.
bool ListingQuery(const HttpRequest& request, ResultFilter& filter, int64_t& page, std::string& error) {
    if (!ResultFilterFromFields(request.Param(PROCESSOR_FIELD), request.Param(OS_FIELD), request.Param(FROM_FIELD),
                                request.Param(TO_FIELD), filter, error)) {
        return false;
    }
    std::string pageText = request.Param(PAGE_FIELD);
    // A missing page means the first. The limit of 1000000000 keeps the offsets worked out from it
    // small for 64 bits: at 200 a page the largest is 199999999800.
    page = 1;
    if (!pageText.empty() && !ParseWholeNumber(pageText, 1, 1000000000, page)) {
        error = "page must be a number from 1";
        return false;
    }
    return true;
}

// Whether `path` is `address`'s: its path exactly or, for a value in the
// path, its path followed by the digits of a display id.
bool PathMatches(const ServiceAddress& address, const std::string& path) {
    // An address without a value in its path must match to the letter. For the others the length
    // test demands at least one digit after the prefix: with the prefix "/api/results/", the path
    // "/api/results/12" matches, while "/api/results/" and "/api/results/12a" do not.
    if (address.value != AddressValue::Path) return path == address.path;
    std::string prefix = address.path;
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// The value an address carries in its path ("/api/results/ID": ID).
std::string PathValue(const HttpRequest& request, ServiceRoute route) {
    // Only for a path that PathMatches accepted for this route: substr throws when the path is
    // shorter than the address.
    return request.path.substr(std::string(AddressOf(route).path).size());
}

struct Refusal {
    int status;
    const char* message;
};

// What a refused request is told; the first row for any status not listed.
const Refusal REFUSALS[] = {
    {400, "The request was not understood."},    {404, "There is no such page."},
    {405, "This address answers GET only."},     {413, "The request is too large."},
    {431, "The request's header is too large."}, {500, "The server could not answer this request."},
};

// Only the text falls back to the first row; the status sent stays the caller's own. A 408, say,
// goes out as 408 with the words of the 400 row.
const char* RefusalMessage(int status) {
    for (const Refusal& refusal : REFUSALS) {
        if (refusal.status == status) return refusal.message;
    }
    return REFUSALS[0].message;
}

// Keeps "no such result" (a 404) apart from "the store could not say" (a 503). ReplyCache has a
// Lookup of its own, which is written with its class name here.
enum class Lookup { Found, NotFound, Failed };

// A result by its display id: the salt must match as well as the number.
Lookup FindByDisplayId(ResultStore& store, const std::string& displayId, ResultRecord& record, std::string& error) {
    int64_t dbId = 0;
    int salt = 0;
    if (!ParseDisplayId(displayId, dbId, salt)) return Lookup::NotFound;
    bool found = false;
    if (!store.Find(dbId, record, found, error)) return Lookup::Failed;
    // A wrong salt gives the same answer as a missing number, so a visitor counting through the
    // numbers does not learn which exist. `record` may have been filled all the same; nothing of
    // it may be shown unless the answer is Found.
    return found && record.filenameSalt == salt ? Lookup::Found : Lookup::NotFound;
}

}  // namespace

// `store` must not be null, as the handlers use it unchecked. `chartJs` is the text of the library
// itself, not its file name: it is sent as a reply's body.
ResultsService::ResultsService(std::unique_ptr<ResultStore> store, const ServerSettings& settings, std::string chartJs)
    : mStore(std::move(store)),
      mChartJs(std::move(chartJs)),
      mEvidenceReaders(EVIDENCE_READ_AT_ONCE, EVIDENCE_READS_PER_CLIENT),
      mKeptReplies(KEPT_REPLY_BYTES, KEPT_REPLY_LIFETIME) {
    mRegistration.uploadDirectory = settings.uploadDirectory;
    mRegistration.archiveDirectory = settings.ArchiveDirectory();
    mRegistration.salt = settings.salt;
}

// The three functions hold a plain pointer to this service, so it must outlive the HttpService
// returned and whatever copies are made of it.
HttpService ResultsService::Handlers() {
    HttpService handlers;
    handlers.answer = [this](const HttpRequest& request, const HttpReply& reply) { Answer(request, reply); };
    handlers.refuse = [this](int status, const HttpRequest& request, HttpResponse& response) {
        Refuse(status, request, response);
    };
    handlers.abandon = [this] { Abandon(); };
    return handlers;
}

// Calls `reply` at once for an ordinary handler, while a `later` handler takes over the duty of
// calling it. The method is checked before the path, so a POST to an unknown address gets 405
// rather than 404.
void ResultsService::Answer(const HttpRequest& request, const HttpReply& reply) {
    struct Route {
        ServiceRoute route;
        void (ResultsService::*handler)(const HttpRequest&, HttpResponse&);
        // Instead: one that replies when it is done, which may be later and
        // on another thread.
        void (ResultsService::*later)(const HttpRequest&, const HttpReply&);
    };
    static const Route ROUTES[] = {
        {ROUTE_REGISTRATION, nullptr, &ResultsService::ServeRegistration},
        {ROUTE_DISPLAY, &ResultsService::Display, nullptr},
        {ROUTE_LATEST, &ResultsService::Latest, nullptr},
        {ROUTE_PROCESSORS, &ResultsService::Processors, nullptr},
        {ROUTE_PROCESSOR, &ResultsService::Processor, nullptr},
        {ROUTE_COMPARE, &ResultsService::Compare, nullptr},
        {ROUTE_API_RESULTS, nullptr, &ResultsService::ApiResults},
        {ROUTE_API_RESULT, &ResultsService::ApiResult, nullptr},
        {ROUTE_API_PROCESSORS, &ResultsService::ApiProcessors, nullptr},
        {ROUTE_API_PROCESSOR, &ResultsService::ApiProcessor, nullptr},
        {ROUTE_CHANGES, &ResultsService::Changes, nullptr},
        {ROUTE_CHART_LIBRARY, &ResultsService::ChartJs, nullptr},
    };
    // Compares the number of rows with the number of routes, so a route added without its row
    // stops the build.
    static_assert(sizeof ROUTES / sizeof ROUTES[0] == NUM_SERVICE_ROUTES, "every address has its handler");
    HttpResponse response;
    // Nothing here changes with HEAD or any other method: a registration
    // only ever comes from a GET.
    if (request.method != "GET") {
        Refuse(405, request, response);
        // HTTP asks a 405 reply to name the methods the address does take.
        response.SetHeader("Allow", "GET");
        return reply(std::move(response));
    }
    for (const Route& route : ROUTES) {
        if (!PathMatches(AddressOf(route.route), request.path)) continue;
        // `response` stays unused on this way out. Both arguments are references, so a handler
        // that finishes after this call must keep copies of them.
        if (route.later != nullptr) return (this->*route.later)(request, reply);
        (this->*route.handler)(request, response);
        return reply(std::move(response));
    }
    Refuse(404, request, response);
    reply(std::move(response));
}

// Takes only the jobs still queued. They are destroyed unrun when this returns, so their
// registrations are not finished and their `reply` is not called from here.
void ResultsService::Abandon() {
    std::vector<WorkerPool::Job> dropped = mEvidenceReaders.TakeQueued();
    if (!dropped.empty()) {
        LogServiceLine("stop deadline: dropping " + std::to_string(dropped.size()) +
                       " registrations waiting to read their evidence (their uploads stay)");
    }
}

// A page saying why, or the same in JSON below the API's addresses.
void ResultsService::Refuse(int status, const HttpRequest& request, HttpResponse& response) const {
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // prefix.
    if (request.path.rfind(API_PREFIX, 0) == 0) return SendJsonError(response, status, RefusalMessage(status));
    SendMessage(response, status, RefusalMessage(status));
}

namespace {

// The registration's reply, with the log's lines about it.
HttpResponse RegistrationResponse(const RegistrationReply& reply) {
    // The lines are independent of each other: one registration may log several, such as being
    // implausible and having its evidence left out. The reason for a store failure is logged here
    // because this is the one place both ways of finishing a registration pass through.
    if (reply.status == RegistrationStatus::StoreFailed) LogServiceLine(reply.reason);
    if (!reply.note.empty()) LogServiceLine("registered " + std::to_string(reply.dbId) + ", but " + reply.note);
    if (!reply.implausibleReason.empty()) {
        LogServiceLine("registered " + std::to_string(reply.dbId) + " as implausible: " + reply.implausibleReason);
    }
    if (!reply.evidenceNote.empty()) {
        LogServiceLine("registered " + std::to_string(reply.dbId) + ", its evidence left out: " + reply.evidenceNote);
    }
    HttpResponse response;
    response.Set(RegistrationHttpStatus(reply), RegistrationReplyText(reply), TEXT_TYPE);
    return response;
}

}  // namespace

// The results file is read and checked here; one with an evidence file
// beside it waits for an evidence reader, holding no worker meanwhile.
void ResultsService::ServeRegistration(const HttpRequest& request, const HttpReply& reply) {
    // Held by a shared pointer because the job below may run after this call has returned, and
    // copies of the job must go on working on the same begun registration.
    auto begun = std::make_shared<BegunRegistration>(
        BeginRegistration(request.Param(AddressOf(ROUTE_REGISTRATION).field), mRegistration));
    // With no evidence file the registration is finished on the calling thread, and the evidence
    // readers are not involved.
    if (!begun->evidenceUploaded) return reply(RegistrationResponse(FinishRegistration(*begun, mRegistration, *mStore)));
    // The client group is what the pool shares its threads out by: at most
    // EVIDENCE_READS_PER_CLIENT of one group's jobs run at once. `request` and `reply` are
    // captured as copies, since the caller's may be gone by then.
    mEvidenceReaders.Post(request.clientGroup, [this, begun, request, reply] {
        HttpResponse response;
        // The job runs outside Answer's call, so an exception has to become a reply here;
        // otherwise the client would be left without one.
        try {
            response = RegistrationResponse(FinishRegistration(*begun, mRegistration, *mStore));
        } catch (const std::exception& error) {
            LogServiceLine("the answer to " + request.method + " " + request.path + " failed: " + error.what());
            Refuse(500, request, response);
        } catch (...) {
            LogServiceLine("the answer to " + request.method + " " + request.path + " failed");
            Refuse(500, request, response);
        }
        // Outside the try, so that an exception thrown while sending does not lead to a second
        // reply for the same request.
        reply(std::move(response));
    });
}

void ResultsService::Display(const HttpRequest& request, HttpResponse& response) {
    ResultRecord record;
    std::string error;
    Lookup lookup = FindByDisplayId(*mStore, request.Param(AddressOf(ROUTE_DISPLAY).field), record, error);
    if (lookup == Lookup::NotFound) return SendMessage(response, 404, "There is no result with this address.");
    ProcessorMedians medians;
    std::vector<ResultRecord> sameModel;
    ResultFilter model;
    // After a failed lookup the model may be empty; the test below stops at Lookup::Failed before
    // any query uses it.
    model.processorModel = record.processorModel;
    ModelVerdicts verdicts;
    // The order matters: Medians needs the verdicts to choose its basis. The chain stops at the
    // first failure, so `error` is that call's. One result more than the links is asked for
    // because the shown result may be among them: of 8 fetched, 7 remain without it.
    if (lookup == Lookup::Failed || !mStore->Verdicts(record.processorModel, verdicts, error) ||
        !mStore->Medians(record.processorModel, BasisOf(verdicts), medians, error) ||
        !mStore->Latest(model, 0, SAME_MODEL_LINKS + 1, sameModel, error)) {
        return SendStoreFailure(request, response, error);
    }
    std::vector<ResultRecord> others;
    for (const ResultRecord& other : sameModel) {
        // If the shown result is older than the 8 fetched, none of them drops out, and the size
        // test cuts the list to 7.
        if (other.dbId != record.dbId && others.size() < static_cast<size_t>(SAME_MODEL_LINKS)) others.push_back(other);
    }
    SendPage(response, 200, DisplayPage(record, medians, others));
}

// Page 3 skips (3 - 1) * 50 = 100 results. The page is not checked against the total: one past the
// end is still answered with 200, showing what the store returned.
void ResultsService::Latest(const HttpRequest& request, HttpResponse& response) {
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

void ResultsService::Processors(const HttpRequest& request, HttpResponse& response) {
    std::vector<ProcessorSummary> processors;
    std::string error;
    if (!mStore->Processors(processors, error)) {
        return SendStoreFailure(request, response, error);
    }
    SendPage(response, 200, ProcessorsPage(processors));
}

// The verdicts come first because they settle two things: whether the model has results at all,
// and which scope applies. An unknown model therefore gets 404 even when its `clean` field is
// wrong too.
void ResultsService::Processor(const HttpRequest& request, HttpResponse& response) {
    std::string model = request.Param(AddressOf(ROUTE_PROCESSOR).field);
    ProcessorMedians medians;
    Histogram cpuTresk, memTresk;
    std::vector<ResultRecord> latest;
    ResultFilter filter;
    filter.processorModel = model;
    std::string error;
    ModelVerdicts verdicts;
    if (!mStore->Verdicts(model, verdicts, error)) return SendStoreFailure(request, response, error);
    if (verdicts.resultCount == 0) return SendMessage(response, 404, "No results of this processor are stored.");
    ResultScope scope = ResultScope::All;
    if (!ProcessorScope(request.Param(CLEAN_FIELD), verdicts, scope)) {
        return SendMessage(response, 400, "clean must be 1 (the clean results only) or 0 (all results)");
    }
    // The history first: taking it keeps the same results' medians as well.
    ModelHistory history;
    // History, medians and distribution follow the chosen scope; the latest results are filtered
    // by model alone, so that list is the same for either scope.
    if (!mStore->History(model, scope, history, error) || !mStore->Medians(model, scope, medians, error) ||
        !mStore->Distribution(model, scope, HISTOGRAM_BINS, cpuTresk, memTresk, error) ||
        !mStore->Latest(filter, 0, PROCESSOR_LATEST, latest, error)) {
        return SendStoreFailure(request, response, error);
    }
    SendPage(response, 200, ProcessorPage(medians, cpuTresk, memTresk, latest, scope, verdicts, history));
}

// Goes through the same steps as Processor, in the same order, so page and JSON agree on the scope
// and on what is refused. A rule changed in one belongs in the other.
void ResultsService::ApiProcessor(const HttpRequest& request, HttpResponse& response) {
    std::string model = request.Param(AddressOf(ROUTE_API_PROCESSOR).field);
    ModelVerdicts verdicts;
    std::string error;
    if (!mStore->Verdicts(model, verdicts, error)) return SendStoreFailureJson(request, response, error);
    if (verdicts.resultCount == 0) return SendJsonError(response, 404, "no results of this processor are stored");
    ResultScope scope = ResultScope::All;
    if (!ProcessorScope(request.Param(CLEAN_FIELD), verdicts, scope)) {
        return SendJsonError(response, 400, "clean must be 1 (the clean results only) or 0 (all results)");
    }
    ProcessorMedians medians;
    ModelHistory history;
    if (!mStore->History(model, scope, history, error) || !mStore->Medians(model, scope, medians, error)) {
        return SendStoreFailureJson(request, response, error);
    }
    SendJson(response, 200, ProcessorJson(verdicts, scope, medians, history));
}

// Page 2 starts at step 50. The time budget goes to the store with the request, so that one view
// does not have to bring every outdated history up to date by itself.
void ResultsService::Changes(const HttpRequest& request, HttpResponse& response) {
    std::string pageText = request.Param(PAGE_FIELD);
    int64_t page = 1;
    if (!pageText.empty() && !ParseWholeNumber(pageText, 1, 1000000000, page)) {
        return SendMessage(response, 400, "page must be a number from 1");
    }
    ChangeList changes;
    std::string error;
    if (!mStore->Changes((page - 1) * CHANGES_PAGE_SIZE, CHANGES_PAGE_SIZE, CHANGES_BUDGET_SECONDS, changes, error)) {
        return SendStoreFailure(request, response, error);
    }
    SendPage(response, 200, ChangesPage(changes, page, CHANGES_PAGE_SIZE));
}

// Looks the results up one by one and keeps them in the order of the ids asked for. A single
// missing result refuses the whole comparison.
void ResultsService::Compare(const HttpRequest& request, HttpResponse& response) {
    std::vector<std::string> ids = SplitDisplayIds(request.Param(AddressOf(ROUTE_COMPARE).field));
    if (ids.size() < MIN_COMPARED_RESULTS || ids.size() > MAX_COMPARED_RESULTS) {
        // The words "two to eight" stand for the two constants tested above and have to change
        // with them.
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

// Stored results never change: the same filter with the same count gives
// the same page, so a page is made once (others asking meanwhile wait for it
// without a worker) and kept.
void ResultsService::ApiResults(const HttpRequest& request, const HttpReply& reply) {
    HttpResponse response;
    ResultFilter filter;
    int64_t page = 1;
    int64_t pageSize = PAGE_SIZE;
    std::string error;
    std::string sizeText = request.Param(PAGE_SIZE_FIELD);
    int64_t total = 0;
    // Stays true through the three failing branches, each of which has filled `response`. The
    // count is asked of the store for every request, even one answered from memory, because it
    // tells whether a kept page still holds.
    bool refused = true;
    if (!ListingQuery(request, filter, page, error)) {
        SendJsonError(response, 400, error);
    } else if (!sizeText.empty() && !ParseWholeNumber(sizeText, 1, LARGEST_API_PAGE, pageSize)) {
        SendJsonError(response, 400, "pageSize must be a number from 1 to 200");
    } else if (!mStore->Count(filter, total, error)) {
        SendStoreFailureJson(request, response, error);
    } else {
        refused = false;
    }
    if (refused) return reply(std::move(response));
    // With 120 matching results the token is "120"; one more registration that matches makes it
    // "121", and the page kept under "120" is no longer used.
    std::string key, token = std::to_string(total);
    // The key takes the numbers as parsed, not as written, so a missing page, "1" and "01" share
    // one entry. The page size belongs to it, since page 2 holds other results at 50 than at 200.
    for (const char* field : {PROCESSOR_FIELD, OS_FIELD, FROM_FIELD, TO_FIELD}) key += request.Param(field) + KEY_SEPARATOR;
    key += std::to_string(page) + KEY_SEPARATOR + std::to_string(pageSize);
    ReplyCache::Body body;
    // Serves both this request and, as the waiter, a later call on the maker's thread, hence the
    // copies of `request` and `reply`. A null body means that the making failed. The body is
    // shared, not copied, between the replies sending it.
    auto sendMade = [request, reply](ReplyCache::Body made) {
        HttpResponse later;
        if (made) {
            later.SetShared(200, std::move(made), JSON_TYPE);
        } else {
            SendStoreFailureJson(request, later, "the page it waited for could not be made");
        }
        reply(std::move(later));
    };
    ReplyCache::Lookup lookup = mKeptReplies.Find(key, token, body, sendMade);
    // The cache now holds `sendMade` and will call it; replying here as well would answer the
    // request twice.
    if (lookup == ReplyCache::Lookup::Wait) return;
    if (lookup == ReplyCache::Lookup::Make) {
        // From here on others may be waiting for this page. Leaving the block without Keep, by the
        // return below or by an exception, makes the destructor call Fail, and each of those
        // waiting gets a 503 of its own.
        MakingReply making(mKeptReplies, key, token);
        std::vector<ResultRecord> records;
        if (!mStore->Latest(filter, (page - 1) * pageSize, static_cast<int>(pageSize), records, error)) {
            SendStoreFailureJson(request, response, error);
            return reply(std::move(response));
        }
        body = std::make_shared<const std::string>(ResultListJson(records, page, pageSize, total).dump());
        // Passes a copy of the pointer, as `body` is still needed below. Those waiting are
        // answered on this thread, before this request is. A page above a quarter of
        // KEPT_REPLY_BYTES, 8 MB, reaches them too but is not kept.
        making.Keep(body);
    }
    // Reached with a kept page as well as with one just made.
    sendMade(std::move(body));
}

void ResultsService::ApiResult(const HttpRequest& request, HttpResponse& response) {
    ResultRecord record;
    std::string error;
    // The id comes from the path, not from a query field; PathMatches has already made sure that
    // it is digits only.
    Lookup lookup = FindByDisplayId(*mStore, PathValue(request, ROUTE_API_RESULT), record, error);
    if (lookup == Lookup::NotFound) return SendJsonError(response, 404, "no result with this id");
    if (lookup == Lookup::Failed) {
        return SendStoreFailureJson(request, response, error);
    }
    SendJson(response, 200, ResultJson(record));
}

void ResultsService::ApiProcessors(const HttpRequest& request, HttpResponse& response) {
    std::vector<ProcessorSummary> processors;
    std::string error;
    if (!mStore->Processors(processors, error)) {
        return SendStoreFailureJson(request, response, error);
    }
    SendJson(response, 200, ProcessorsJson(processors));
}

// Sent from the copy in memory, without asking the store. Browsers and shared caches may reuse it
// for 86400 seconds, so a changed library can take a day to reach a returning visitor.
void ResultsService::ChartJs(const HttpRequest&, HttpResponse& response) {
    response.Set(200, mChartJs, "application/javascript");
    response.SetHeader("Cache-Control", "public, max-age=86400");
}

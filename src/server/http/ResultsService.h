#pragma once
// What each of the service's addresses (results/ServiceAddresses.h) does,
// joining the store, the registration and the pages: the registration's
// plain-text reply, one result, the latest results (searchable, paged), the
// processor models (one with its history), two to eight results side by
// side, the steps of the models' histories beyond the noise, the same as
// JSON, and the chart library; and the pages the HTTP layer's refusals get.
// The service answers GET only. A registration with an evidence file goes
// on on the service's evidence readers (EVIDENCE_READ_AT_ONCE threads shared
// out between clients as the HTTP layer's workers are), so waiting for one
// holds no worker.

#include <memory>
#include <string>

#include "server/http/HttpMessage.h"
#include "server/http/ReplyCache.h"
#include "server/http/WorkerPool.h"
#include "server/registration/Registration.h"
#include "server/settings/ServerSettings.h"
#include "server/storage/ResultStore.h"

class ResultsService {
public:
    ResultsService(std::unique_ptr<ResultStore> store, const ServerSettings& settings, std::string chartJs);

    // What the HTTP layer calls: Answer for every request read whole,
    // Refuse for a request refused (by the layer or by Answer) with
    // `status`, Abandon at the stop deadline (registrations waiting for an
    // evidence reader are dropped: their uploads stay for another try).
    HttpService Handlers();
    void Answer(const HttpRequest& request, const HttpReply& reply);
    void Refuse(int status, const HttpRequest& request, HttpResponse& response) const;
    void Abandon();

private:
    void ServeRegistration(const HttpRequest& request, const HttpReply& reply);
    void Display(const HttpRequest& request, HttpResponse& response);
    void Latest(const HttpRequest& request, HttpResponse& response);
    void Processors(const HttpRequest& request, HttpResponse& response);
    void Processor(const HttpRequest& request, HttpResponse& response);
    void Compare(const HttpRequest& request, HttpResponse& response);
    void ApiResults(const HttpRequest& request, const HttpReply& reply);
    void ApiResult(const HttpRequest& request, HttpResponse& response);
    void ApiProcessors(const HttpRequest& request, HttpResponse& response);
    void ApiProcessor(const HttpRequest& request, HttpResponse& response);
    void Changes(const HttpRequest& request, HttpResponse& response);
    void ChartJs(const HttpRequest& request, HttpResponse& response);

    std::unique_ptr<ResultStore> mStore;
    RegistrationSettings mRegistration;
    std::string mChartJs;
    WorkerPool mEvidenceReaders;  // after the store, whose user it is
    ReplyCache mKeptReplies;
};

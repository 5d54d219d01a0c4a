#pragma once
// What each of the service's addresses (results/ServiceAddresses.h) does,
// joining the store, the registration and the pages: the registration's
// plain-text reply, one result, the latest results (searchable, paged), the
// processor models, two to eight results side by side, the same as JSON,
// and the chart library. Every reply carries the security headers.

#include <httplib.h>

#include <memory>
#include <string>

#include "server/registration/Registration.h"
#include "server/settings/ServerSettings.h"
#include "server/storage/ResultStore.h"

class ResultsService {
public:
    ResultsService(std::unique_ptr<ResultStore> store, const ServerSettings& settings, std::string chartJs);

    // Adds the addresses to `server`, and the security headers to its replies.
    void Mount(httplib::Server& server);

private:
    void Register(const httplib::Request& request, httplib::Response& response);
    void Display(const httplib::Request& request, httplib::Response& response);
    void Latest(const httplib::Request& request, httplib::Response& response);
    void Processors(const httplib::Request& request, httplib::Response& response);
    void Processor(const httplib::Request& request, httplib::Response& response);
    void Compare(const httplib::Request& request, httplib::Response& response);
    void ApiResults(const httplib::Request& request, httplib::Response& response);
    void ApiResult(const httplib::Request& request, httplib::Response& response);
    void ApiProcessors(const httplib::Request& request, httplib::Response& response);
    void ChartJs(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<ResultStore> mStore;
    RegistrationSettings mRegistration;
    std::string mChartJs;
};

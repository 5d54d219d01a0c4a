#pragma once
// The service's addresses and what each does, joining the store, the
// registration and the pages:
//   /baselines/V10/upload-linux.php?userFile=NAME   registration (plain text reply)
//   /baselines/V10/display.php?id=ID                one result
//   /                                               latest results, searchable, paged
//   /processors, /processor?model=NAME              processor models
//   /compare?ids=ID,ID,...                          two to eight results side by side
//   /api/results, /api/results/ID, /api/processors  the same as JSON
//   /static/chart.min.js                            the chart library

#include <httplib.h>

#include <memory>
#include <string>

#include "server/registration/Registration.h"
#include "server/settings/ServerSettings.h"
#include "server/storage/ResultStore.h"

class ResultsService {
public:
    ResultsService(std::unique_ptr<ResultStore> store, const ServerSettings& settings, std::string chartJs);

    // Adds the addresses to `server`.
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

    std::unique_ptr<ResultStore> store_;
    RegistrationSettings registration_;
    std::string chartJs_;
};

#pragma once
// Where registered results live: one interface, two back ends (SQLite, the
// embedded default, and PostgreSQL), chosen by the connection setting.
// Every call is one transaction or one query, safe from several threads and
// from several server processes sharing one database; nothing is kept in
// memory between calls. Errors come back as false with a one-line reason.

#include <memory>
#include <string>
#include <vector>

#include "server/storage/ModelHistory.h"
#include "server/storage/ResultRecord.h"

enum class Registration { Stored, AlreadyStored };

class ResultStore {
public:
    virtual ~ResultStore() = default;

    // Stores `record` with its evidence (dbId, filenameSalt, registeredAt
    // and whether it is plausible for its model are set here) or, when a file with the same contentHash is stored
    // already, fills the record from that one (and the evidence it was
    // stored with) and says AlreadyStored. Atomic: two concurrent
    // registrations of one file give the same numbers.
    virtual bool Register(ResultRecord& record, Registration& outcome, std::string& error) = 0;

    // found = false (and true returned) when no result has this DBId.
    // Records come with their evidence, from here and from Latest.
    virtual bool Find(int64_t dbId, ResultRecord& record, bool& found, std::string& error) = 0;

    // Newest first (by DBId), `limit` results after skipping `offset`.
    virtual bool Latest(const ResultFilter& filter, int64_t offset, int limit, std::vector<ResultRecord>& records,
                        std::string& error) = 0;
    virtual bool Count(const ResultFilter& filter, int64_t& count, std::string& error) = 0;

    // Every processor model with its number of results and its median
    // Tresk scores over its basis, most results first.
    virtual bool Processors(std::vector<ProcessorSummary>& processors, std::string& error) = 0;
    // Over the model's results in `scope`; resultCount = 0 when there are none.
    virtual bool Medians(const std::string& processorModel, ResultScope scope, ProcessorMedians& medians,
                         std::string& error) = 0;
    // Histograms of the CPU and Memory Tresk of the model's results in
    // `scope`, `bins` bins each, computed by the database.
    virtual bool Distribution(const std::string& processorModel, ResultScope scope, int bins, Histogram& cpuTresk,
                              Histogram& memTresk, std::string& error) = 0;
    // How the model's results were judged (all zero when it has none).
    virtual bool Verdicts(const std::string& processorModel, ModelVerdicts& verdicts, std::string& error) = 0;
    // The model's history per kernel version and operating system over its
    // results in `scope` (no versions when it has none).
    virtual bool History(const std::string& processorModel, ResultScope scope, ModelHistory& history,
                         std::string& error) = 0;
    // The steps beyond the noise of every model's history over its basis,
    // newest first, `limit` after skipping `offset`; the kept histories of
    // models with newer results are brought up to date first, for at most
    // `budgetSeconds`.
    virtual bool Changes(int64_t offset, int limit, double budgetSeconds, ChangeList& changes, std::string& error) = 0;

    // The schema version the database is at after the migrations ran.
    virtual int SchemaVersion() const = 0;
};

// Opens the store named by `connection` and applies any migration it lacks:
//   "sqlite:PATH"                      an SQLite file (created when missing)
//   "postgresql://..." or "postgres://..."  a PostgreSQL connection URI
// nullptr with a one-line reason (never the password) when it cannot.
std::unique_ptr<ResultStore> OpenResultStore(const std::string& connection, std::string& error);

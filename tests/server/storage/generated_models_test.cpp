// A model's figures on generated results, on either back end: forged
// "clean" files flooding one model neither move its medians by more than
// its honest spread nor escape being marked when they are twice as fast or
// more; and over 200 models' histories with honest noise, the one step
// that is real is the one /changes and the model's page show, with few
// false steps elsewhere (the figure measured is printed).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "bench/server/GeneratedResults.h"
#include "server/pages/Pages.h"
#include "server/storage/ModelFigures.h"
#include "server/storage/Plausibility.h"
#include "server/storage/ResultStore.h"
#include "server/storage/StoreBackends.h"
#include "statistics/MedianInterval.h"

namespace {

// The generated results per model, as in the bench's million over 200 models.
const int64_t RESULTS_PER_MODEL = 5000;

// The order is CPU Tresk, Memory Tresk, then the tests, so test t stands at 2 + t. Callers index
// the result by position in ModelFigures(), so Forged and the comparisons after a flood rely on
// both orders being the same.
std::vector<double> FiguresOf(const ProcessorMedians& medians) {
    std::vector<double> figures = {medians.cpuTresk, medians.memTresk};
    for (double result : medians.testResults) figures.push_back(result);
    return figures;
}

// Holds two views of one database: the store under test, and a plain SQL connection for reading
// the rows behind its figures. A test fills the database through mConnection first and calls Open
// afterwards.
class GeneratedModels : public ::testing::TestWithParam<Backend> {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on with an empty
    // connection text.
    void SetUp() override {
        mConnection = mDatabases.New();
        ASSERT_FALSE(mConnection.empty());
    }

    void Open() {
        std::string error;
        store = OpenResultStore(mConnection, error);
        ASSERT_TRUE(store) << error;
        database = OpenSqlConnection(mConnection, error, SqlOpening::ExistingOnly);
        ASSERT_TRUE(database) << error;
    }

    // The model's medians over its basis, and the basis.
    std::vector<double> BasisMedians(const std::string& model, ResultScope& basis) {
        // The counts decide the basis, and the basis decides which results the medians cover,
        // hence the order. Asked again after a flood, this also tells the caller if the basis has
        // changed.
        ModelVerdicts counts;
        ProcessorMedians medians;
        std::string error;
        EXPECT_TRUE(store->Verdicts(model, counts, error)) << error;
        basis = BasisOf(counts);
        EXPECT_TRUE(store->Medians(model, basis, medians, error)) << error;
        return FiguresOf(medians);
    }

    // Each figure's log scale over the model's plausible results in `scope`.
    std::vector<LogScale> Scales(const std::string& model, ResultScope scope) {
        std::vector<SqlRow> rows;
        std::string error;
        // Column f of each row is taken below as figure f, so the columns must come in the order
        // of ModelFigures(). Results marked implausible are left out in either scope.
        EXPECT_TRUE(database->Execute("SELECT " + ModelFigureColumns() + " FROM results WHERE processor_model = $1" +
                                          (scope == ResultScope::Clean ? " AND clean = 1" : "") +
                                          " AND implausible = 0",
                                      {SqlValue::Text(model)}, &rows, error))
            << error;
        std::vector<LogScale> scales;
        for (size_t f = 0; f < ModelFigures().size(); f++) {
            std::vector<double> figures;
            for (const SqlRow& row : rows) figures.push_back(row.at(f).AsReal());
            scales.push_back(RobustLogScale(figures));
        }
        return scales;
    }

    // Declared before the store and the connection, so it is destroyed after them: both have let
    // go of an SQLite file before its scratch directory goes.
    FreshDatabases mDatabases{GetParam()};
    std::string mConnection;
    std::unique_ptr<ResultStore> store;
    std::unique_ptr<SqlConnection> database;
};

// A forged file of `model`: every figure `factor` times the model's median
// (faster for factor above 1: a latency divided by it), signed evidence
// saying every test ran clean, its own hash and time stamp.
ResultRecord Forged(const ResultRecord& real, const std::vector<double>& medians, double factor, int n) {
    // Starting from a real record keeps its model, machine and system, so the forged file lands
    // among that model's results.
    ResultRecord forged = real;
    forged.contentHash = "f0" + std::to_string(1000000 + n) + std::string(54, 'f');
    // Spreads the files over days 1 to 28 and hours 0 to 23, so every stamp is a real time. For n
    // = 30 the day moves by 2 and the hour by 1, giving 20261203010000.
    forged.results.timeStamp = 20261201000000ULL + uint64_t(n % 28) * 1000000 + uint64_t(n / 28 % 24) * 10000;
    double jitter = 1 + 0.001 * (n % 7);
    const std::vector<ModelFigure>& figures = ModelFigures();
    for (size_t f = 0; f < figures.size(); f++) {
        // With factor 2 a score of 100 becomes 200 and a latency of 100 becomes 50, both twice as
        // good, before the jitter of at most 0.6 percent that keeps the files from being all
        // alike.
        double value = medians[f] * jitter * (figures[f].lowerIsBetter ? 1 / factor : factor);
        // A figure with a member pointer in `score` is one of the two Tresk scores; with a null
        // one it is a test, found by its index.
        if (figures[f].score != nullptr) {
            forged.results.*figures[f].score = value;
        } else {
            forged.results.testResults[figures[f].test] = value;
        }
    }
    // Starts from empty evidence so that no verdict or reading of the real record is carried over.
    forged.evidence = ResultEvidence();
    forged.evidence.present = true;
    forged.evidence.signature = "signed";
    forged.evidence.clean = true;
    for (TestEvidenceRecord& test : forged.evidence.tests) test.verdicts = {"clean"};
    return forged;
}

// Each of the nine floods gets a model of its own, so no flood is judged against medians another
// one has touched. The largest adds 500 files to about 5000 honest results.
TEST_P(GeneratedModels, AFloodOfForgedCleanFilesNeitherMovesAModelNorGoesUnmarked) {
    struct Flood {
        int count;
        double factor;
    };
    const Flood floods[] = {{5, 2}, {50, 2}, {500, 2}, {5, 10}, {50, 10}, {500, 10}, {5, 0.5}, {50, 0.5}, {500, 0.5}};
    const int models = int(std::size(floods));
    std::string error;
    ASSERT_TRUE(FillWithGeneratedResults(mConnection, RESULTS_PER_MODEL * models, models, error)) << error;
    Open();

    // The honest results themselves: none lies outside the limits of its model's.
    for (int m = 0; m < models; m++) {
        std::string model = GeneratedModelName(m);
        std::vector<LogScale> scales = Scales(model, ResultScope::All);
        std::vector<SqlRow> rows;
        ASSERT_TRUE(database->Execute("SELECT " + ModelFigureColumns() + " FROM results WHERE processor_model = $1",
                                      {SqlValue::Text(model)}, &rows, error))
            << error;
        int marked = 0;
        for (const SqlRow& row : rows) {
            for (size_t f = 0; f < ModelFigures().size(); f++) {
                FigureScale scale{scales[f].centre, scales[f].spread, int64_t(scales[f].count)};
                bool judged = ModelFigures()[f].judged;
                // A result counts once however many of its figures lie outside, hence the break.
                // Figures that are not judged are passed over, as they could not mark a result.
                if (judged && BeyondLimits(row.at(f).AsReal(), scale, ModelFigures()[f].lowerIsBetter) > 0) {
                    marked++;
                    break;
                }
            }
        }
        EXPECT_EQ(marked, 0) << model;
    }

    // Runs on across all floods. Starting again for each model would repeat hashes, and Register
    // would answer AlreadyStored instead of Stored.
    int n = 0;
    for (int m = 0; m < models; m++) {
        const Flood& flood = floods[m];
        std::string model = GeneratedModelName(m);
        SCOPED_TRACE(model + ": " + std::to_string(flood.count) + " forged at " + std::to_string(flood.factor));
        ResultScope basis = ResultScope::All;
        // The medians and the honest spread must both be taken before the first forged file is
        // registered, since they are what the flood is measured against.
        std::vector<double> before = BasisMedians(model, basis);
        EXPECT_EQ(basis, ResultScope::Clean);
        std::vector<LogScale> honest = Scales(model, basis);
        ResultFilter ofModel;
        ofModel.processorModel = model;
        std::vector<ResultRecord> real;
        ASSERT_TRUE(store->Latest(ofModel, 0, 1, real, error)) << error;
        ASSERT_EQ(real.size(), 1u);

        int marked = 0;
        for (int i = 0; i < flood.count; i++) {
            // Every file of the flood is built from the medians before it, not from medians the
            // flood may already have moved. Register then sets `implausible` in the record it was
            // given.
            ResultRecord forged = Forged(real[0], before, flood.factor, ++n);
            Registration outcome;
            ASSERT_TRUE(store->Register(forged, outcome, error)) << error;
            ASSERT_EQ(outcome, Registration::Stored);
            marked += forged.implausible ? 1 : 0;
        }
        // Floods at half speed carry no such demand; for them just the limit on the medians' move
        // below applies.
        if (flood.factor >= 2) EXPECT_EQ(marked, flood.count) << "every forged file twice as fast or more is marked";

        std::vector<double> after = BasisMedians(model, basis);
        double largestMove = 0;
        for (size_t f = 0; f < before.size(); f++) {
            // The honest spread: the median absolute deviation of the logs.
            double mad = honest[f].spread / 1.4826;
            // The move is a difference of logs, so doubling and halving count alike, and it can be
            // compared with a spread taken from logs. A median going from 100 to 102 moves by
            // about 0.02.
            double move = std::fabs(std::log(after[f] / before[f]));
            EXPECT_LT(move, mad) << ModelFigures()[f].name;
            largestMove = std::max(largestMove, move / mad);
        }
        std::printf("%s: %d forged at %.1fx, %d marked; the medians moved by at most %.2f of the honest spread\n",
                    model.c_str(), flood.count, flood.factor, marked, largestMove);

        // The list says what the model's page says.
        std::vector<ProcessorSummary> processors;
        ASSERT_TRUE(store->Processors(processors, error)) << error;
        for (const ProcessorSummary& summary : processors) {
            if (summary.processorModel != model) continue;
            EXPECT_EQ(summary.basis, basis);
            EXPECT_DOUBLE_EQ(summary.medianCpuTresk, after[0]);
            EXPECT_DOUBLE_EQ(summary.medianMemTresk, after[1]);
            // Holds because the honest results were not marked: the forged files account for the
            // model's whole count of implausible results.
            EXPECT_EQ(summary.implausible, marked);
        }
    }
}

// The steps judged and those beyond the noise of a model's kernel history.
struct StepCount {
    size_t judged = 0;
    size_t beyond = 0;
};

// Adds up the steps of every dimension in the history without looking at its name, so a step
// between two versions of anything the history follows is counted too.
StepCount KernelSteps(const ModelHistory& history) {
    StepCount count;
    for (const HistoryDimension& dimension : history.dimensions) {
        for (const HistoryStep& step : dimension.steps) {
            count.judged++;
            count.beyond += step.beyondNoise ? 1 : 0;
        }
    }
    return count;
}

// Two models get one real step each, the other 198 get honest noise alone. The false steps are
// counted from their histories first, and that count then fixes how long the list of changes must
// be.
TEST_P(GeneratedModels, OverTwoHundredModelsHistoriesOnlyTheRealStepsAreBeyondTheNoise) {
    std::string error;
    // 200 models of 10 to 40 kernel versions; models 0 and 1 with 4,000 more results each.
    ASSERT_TRUE(FillWithGeneratedResults(mConnection, 100000, 200, error)) << error;
    ASSERT_TRUE(FillWithGeneratedResults(mConnection, 8000, 2, error)) << error;
    const std::string stepped = GeneratedModelName(0);  // 10 versions
    // Scales this one figure by 0.93 from version 5 on, which is the step from 6.1.0-4-arm64 to
    // 6.1.0-5-arm64 expected below.
    ASSERT_TRUE(ScaleFromKernelVersion(mConnection, stepped, "cpu_integer_math", 0.93, 5, error)) << error;
    const std::string faster = GeneratedModelName(1);  // 17 versions
    ASSERT_TRUE(ScaleFromKernelVersion(mConnection, faster, "me_write", 1.1, 8, error)) << error;
    // Opened after the rows have been written and scaled, so nothing the store keeps can stem from
    // the figures before scaling.
    Open();

    ChangeList changes;
    ASSERT_TRUE(store->Changes(0, 1000, 1e9, changes, error)) << error;
    EXPECT_EQ(changes.modelsBehind, 0);
    StepCount others;
    for (int m = 2; m < 200; m++) {
        ModelHistory history;
        ASSERT_TRUE(store->History(GeneratedModelName(m), ResultScope::Clean, history, error)) << error;
        StepCount count = KernelSteps(history);
        others.judged += count.judged;
        others.beyond += count.beyond;
    }
    std::printf("the other 198 models: %zu of %zu steps beyond the noise (%.2f%%)\n", others.beyond, others.judged,
                100.0 * double(others.beyond) / double(others.judged));
    // Makes sure the share below rests on enough steps; at 2,500 judged steps, for example, up to
    // 25 false ones would pass.
    EXPECT_GT(others.judged, 2000u);
    EXPECT_LE(double(others.beyond), 0.01 * double(others.judged));

    // /changes: the two real steps, and any false ones, newest first.
    ASSERT_EQ(changes.total, int64_t(changes.changes.size()));
    // Ties the list to the histories: one entry for each false step counted above and one for each
    // real step, none missing and none twice.
    EXPECT_EQ(changes.total, int64_t(2 + others.beyond));
    for (size_t i = 1; i < changes.changes.size(); i++) {
        EXPECT_GE(changes.changes[i - 1].firstSeen, changes.changes[i].firstSeen);
    }
    struct Expected {
        const std::string& model;
        const char* from;
        const char* to;
        int test;
        double ratio;
    };
    const Expected expected[] = {{stepped, "6.1.0-4-arm64", "6.1.0-5-arm64", CPU_TEST_INTEGER, 0.93},
                                 {faster, "6.1.0-7-arm64", "6.1.0-8-arm64", MEMORY_TEST_WRITE, 1.1}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.model);
        int found = 0;
        for (const ModelChange& change : changes.changes) {
            if (change.processorModel != e.model) continue;
            found++;
            EXPECT_EQ(change.dimension, "kernel");
            EXPECT_EQ(change.fromVersion, e.from);
            EXPECT_EQ(change.toVersion, e.to);
            ASSERT_FALSE(change.figures.empty());
            bool named = false;
            for (const ChangedFigure& figure : change.figures) {
                // Figures 0 and 1 are the two scores, so a test's figure is 2 plus its index.
                // Other figures may be named in the same change; the expected one must be among
                // them.
                if (figure.figure != size_t(2 + e.test)) continue;
                named = true;
                // The ratio is measured on noisy medians, so 0.91 to 0.95 passes for 0.93.
                EXPECT_NEAR(figure.ratio, e.ratio, 0.02);
            }
            EXPECT_TRUE(named);
        }
        EXPECT_EQ(found, 1) << "exactly that step";

        // The model's page shows the same one step beyond the noise.
        ModelHistory history;
        ModelVerdicts counts;
        ASSERT_TRUE(store->Verdicts(e.model, counts, error)) << error;
        ASSERT_TRUE(store->History(e.model, BasisOf(counts), history, error)) << error;
        EXPECT_EQ(KernelSteps(history).beyond, 1u);
        std::string page = ProcessorPage(ProcessorMedians(), {}, {}, {}, BasisOf(counts), counts, history);
        // Cuts out the list of kernel steps, so that items of other lists on the page are not
        // counted. Without that list, substr throws and the test fails.
        std::string steps = page.substr(page.find("<ul id=\"steps-kernel\">"));
        steps = steps.substr(0, steps.find("</ul>"));
        // Looks for a second item after the first. With no item at all, npos + 1 wraps to 0 and
        // nothing is found either, so it is the next check that demands the step.
        EXPECT_EQ(steps.find("<li>", steps.find("<li>") + 1), std::string::npos) << steps;
        EXPECT_NE(steps.find(std::string(e.from) + " \u2192 " + e.to), std::string::npos) << steps;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, GeneratedModels, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace

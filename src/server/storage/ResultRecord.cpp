/*
 * Forms and splits the public ids of results and decides which results a model's figures rest on.
 * BasisOf picks the scope from the counts CountInScope gives, and both GroupMedian overloads find
 * a group's score through a table of member pointers.
 */
#include "server/storage/ResultRecord.h"

#include <cstdio>

#include "results/TestCatalog.h"

namespace {
// Must match the %05d in DisplayId, or ids would be split in the wrong place.
const size_t SALT_DIGITS = 5;
const size_t MAX_DISPLAY_ID_DIGITS = 18;  // a DBId of up to 13 digits

// Where each group's median score is kept, by TEST_GROUP.
const double ProcessorSummary::*const SUMMARY_MEDIANS[NUM_TEST_GROUPS] = {&ProcessorSummary::medianCpuTresk,
                                                                          &ProcessorSummary::medianMemTresk};
const double ProcessorMedians::*const MODEL_MEDIANS[NUM_TEST_GROUPS] = {&ProcessorMedians::cpuTresk,
                                                                        &ProcessorMedians::memTresk};
}  // namespace

std::string DisplayId(int64_t dbId, int filenameSalt) {
    char salt[16];
    std::snprintf(salt, sizeof salt, "%05d", filenameSalt);
    return std::to_string(dbId) + salt;
}

bool ParseDisplayId(const std::string& text, int64_t& dbId, int& filenameSalt) {
    if (text.size() <= SALT_DIGITS || text.size() > MAX_DISPLAY_ID_DIGITS) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    size_t idDigits = text.size() - SALT_DIGITS;
    // At most 13 digits are left, so stoll cannot overflow; "4200007" gives id 42 and salt 7.
    int64_t id = std::stoll(text.substr(0, idDigits));
    if (id <= 0) return false;
    dbId = id;
    filenameSalt = std::stoi(text.substr(idDigits));
    return true;
}

ResultScope BasisOf(const ModelVerdicts& verdicts) {
    int64_t clean = CountInScope(verdicts, ResultScope::Clean);
    int64_t plausible = CountInScope(verdicts, ResultScope::All);
    // With 5 clean results, 14 plausible ones ask for 4.67 and give Clean, while 16 ask for 5.33
    // and give All.
    bool enough = clean >= CLEAN_RESULTS_FOR_FILTER && double(clean) >= CLEAN_SHARE_FOR_FILTER * double(plausible);
    return enough ? ResultScope::Clean : ResultScope::All;
}

int64_t CountInScope(const ModelVerdicts& verdicts, ResultScope scope) {
    return scope == ResultScope::Clean ? verdicts.clean - verdicts.implausibleClean
                                       : verdicts.resultCount - verdicts.implausible;
}

// The group indexes the table directly, so it must lie from 0 to NUM_TEST_GROUPS - 1.
double GroupMedian(const ProcessorSummary& summary, int group) { return summary.*SUMMARY_MEDIANS[group]; }

double GroupMedian(const ProcessorMedians& medians, int group) { return medians.*MODEL_MEDIANS[group]; }

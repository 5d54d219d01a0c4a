#include "console/ResultsAdapter.h"

#include <chrono>
#include <random>

// The checker belongs to the results subsystem; this build has none yet.
int CheckResultsFile(const std::string& path, std::ostream&, std::ostream& err) {
    err << "ombrix: cannot check '" << path << "': results-file checking is not available in this build\n";
    return 2;
}

// Submission settings belong to the results subsystem; none are known here yet.
bool SubmissionConfigured() { return false; }

namespace {

int DrawFileNumber() {
    std::uniform_int_distribution<int> draw(0, 999);
    try {
        std::random_device device("default");
        return draw(device);
    } catch (const std::exception&) {
        // No random source: the clock still keeps two saves within one
        // second apart most of the time.
        std::minstd_rand fallback(static_cast<unsigned>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
        return draw(fallback);
    }
}

}  // namespace

std::string ResultsFileName(uint64_t timeStamp) {
    return "BL_" + std::to_string(timeStamp) + std::to_string(DrawFileNumber()) + ".ox";
}

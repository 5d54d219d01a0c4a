#pragma once
// The evidence file a run may leave beside its results file ("<file>.json"):
// per test the verdicts on how the runs went and the spread of the
// iterations. Only the fields read here are relied on; anything missing is
// simply not shown.

#include <string>
#include <vector>

#include "common/Common.h"
#include "evidence/Verdicts.h"

// Of the runs' figures, in the unit the results are shown in.
struct IterationSpread {
    double median = 0;
    double minimum = 0;
    double maximum = 0;
    double cvPercent = 0;
};

struct TestEvidence {
    std::vector<std::string> verdicts;  // among "clean", "noisy", "throttled", "reduced", "unverified"
    std::vector<double> iterations;     // one figure per run, in the unit the results are shown in
    bool hasSpread = false;
    IterationSpread spread;
};

struct EvidenceSidecar {
    bool present = false;
    TestEvidence tests[NUM_TESTS];
};

// Reads the sidecar of `resultsPath` as a results file is read (a regular
// file, opened without waiting, of a bounded size). No sidecar: returns
// true, nothing present. A sidecar that cannot be used (a directory, a FIFO,
// a device, too large, not the document): returns false with the reason;
// `evidence` is then left without anything present.
bool ReadEvidenceSidecar(const std::string& resultsPath, EvidenceSidecar& evidence, std::string& error);

// One mark per verdict that is worth a reader's attention ("clean" has
// none), in the order of VerdictRows(); unknown verdicts are passed over.
std::string VerdictMarks(const std::vector<std::string>& verdicts);

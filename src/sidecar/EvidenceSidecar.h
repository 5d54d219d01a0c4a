#pragma once
// The evidence file a run may leave beside its results file ("<file>.json"):
// per test the verdicts on how the runs went, the spread of the iterations
// and the kinds of processor its runs were placed on; the machine's
// processor kinds; and the results of the runs on each kind alone
// (--per-kind). Only the fields read here are relied on; anything missing
// is simply not shown.

#include <ostream>
#include <string>
#include <vector>

#include "common/Common.h"
#include "evidence/Verdicts.h"
#include "sidecar/EvidenceSignature.h"

// Of the runs' figures, in the unit the results are shown in.
struct IterationSpread {
    double median = 0;
    double minimum = 0;
    double maximum = 0;
    double cvPercent = 0;
};

struct TestEvidence {
    std::vector<std::string> verdicts;  // among "clean", "noisy", "throttled", "reduced", "mixed", "unverified"
    std::vector<double> iterations;     // one figure per run, in the unit the results are shown in
    bool hasSpread = false;
    IterationSpread spread;
    std::vector<std::string> placementKinds;  // the kinds its runs were placed on, by name; empty: not known
};

// The processor tests run on the processors of one kind alone.
struct KindResults {
    int kind = 0;  // counted from 1, fastest first
    std::string kindName;
    std::string cpus;
    double figures[NUM_TESTS] = {};  // in the unit the results are shown in; 0: none
    std::vector<std::string> verdicts[NUM_TESTS];
};

struct EvidenceSidecar {
    bool present = false;
    // Signed and bound to its results file, or written before signing existed.
    EvidenceSignature signature = EvidenceSignature::Unsigned;
    TestEvidence tests[NUM_TESTS];
    std::string processorKinds;        // "4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz"; "" unknown
    std::vector<KindResults> perKind;  // fastest kind first
};

// Whether two files' runs of `test` were placed on different kinds: both
// know where they ran, and the kinds differ.
bool PlacedOnOtherKinds(const EvidenceSidecar& a, const EvidenceSidecar& b, int test);

// Reads the sidecar of `resultsPath` as a results file is read (a regular
// file, opened without waiting, of a bounded size). No sidecar: returns
// true, nothing present. A sidecar that cannot be used (a directory, a FIFO,
// a device, too large, not the document): returns false with the reason;
// `evidence` is then left without anything present.
// A signed sidecar is used only when its checksum matches this build's salt
// and it names the results file's own checksum; an unsigned one (written
// before signing existed) is read and marked so.
bool ReadEvidenceSidecar(const std::string& resultsPath, EvidenceSidecar& evidence, std::string& error);

// The same rules on an evidence file's contents already read: `salt` signs
// it, `resultsChecksum` is the stored checksum of the results file it must
// belong to. False with the reason ("is not a JSON object"), to follow the
// file's name.
bool ParseEvidenceText(std::string contents, const std::string& salt, const std::string& resultsChecksum,
                       EvidenceSidecar& evidence, std::string& reason);

// One mark per verdict that is worth a reader's attention ("clean" has
// none), in the order of VerdictRows(); unknown verdicts are passed over.
std::string VerdictMarks(const std::vector<std::string>& verdicts);

// The mark of a test whose runs were placed on other kinds than the first
// file's: its ratio compares placements, not machines.
struct VerdictMark {
    const char* verdict;
    const char* mark;
};
extern const VerdictMark PLACEMENT_MARK;

// --verify: checks the results file's checksum (VerifyResultsFile) and, when
// its evidence file lies beside it, that one's signature and binding:
// "evidence checksum OK", "evidence unsigned" (written before signing
// existed), "evidence checksum MISMATCH" or "evidence not used: <why>".
// 0 when both hold (or the evidence is unsigned or absent), 1 on a
// mismatch of either, 2 when the results file cannot be read. A soak file
// is checked as one (VerifySoakFile).
int VerifyResultsAndEvidence(const std::string& resultsPath, std::ostream& out, std::ostream& err);

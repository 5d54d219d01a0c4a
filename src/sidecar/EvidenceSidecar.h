#pragma once
// The evidence file a run may leave beside its results file ("<file>.json"):
// per test the verdicts on how the runs went, the spread of the iterations
// and the kinds of processor its runs were placed on; the machine's
// processor kinds; and the results of the runs on each kind alone
// (--per-kind). Only the fields read here are relied on; anything missing
// is simply not shown.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/Common.h"
#include "evidence/Verdicts.h"
#include "results/ResultsFileReader.h"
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

// How fast the machine itself was while the file's runs ran, by the speed
// check's probes: the median of every processor probe reading around the
// processor tests (the start of the sequence's readings where none), and of
// every memory probe reading of the memory read around the memory tests.
// Comparing two files' references tells how the machine drifted between
// them, which their runs' spread, taken within one file, cannot.
struct MachineReference {
    std::optional<double> processorMops;
    std::optional<double> memoryReadMBps;
    // Each test's runs were taken back to back (-i 2 or more, no rounds):
    // their spread holds nothing of the drift between runs.
    bool backToBack = false;
};

struct EvidenceSidecar {
    bool present = false;
    MachineReference reference;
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
// file, opened without waiting, of a bounded size). No sidecar (nothing at
// all by that name): returns true, nothing present. A sidecar that cannot
// be used (a directory, a FIFO, a device, a link to nothing or in a loop,
// too large, not the document, runs that do not make the results file's
// figures): returns false with the reason; `evidence` is then left without
// anything present.
// A signed sidecar is used only when its checksum matches this build's salt
// and it names the results file's own checksum; an unsigned one (written
// before signing existed) is read and marked so. Either kind is used only
// when its runs agree with the results file's figures (RunsDisagreement):
// the results file is the signed truth, the evidence only explains it.
bool ReadEvidenceSidecar(const std::string& resultsPath, EvidenceSidecar& evidence, std::string& error);

// The same rules on an evidence file's contents already read: `salt` signs
// it, `resultsChecksum` is the stored checksum of the results file it must
// belong to. False with the reason ("is not a JSON object", "is not JSON:
// NaN at line 3, column 18 is not a number JSON can hold"), to follow the
// file's name. The runs are not held against the figures here.
bool ParseEvidenceText(std::string contents, const std::string& salt, const std::string& resultsChecksum,
                       EvidenceSidecar& evidence, std::string& reason);

// Why the runs of `evidence` do not make the figures of `results`, or "":
// a results file's figure of a test is the mean of the runs that delivered
// (a run that delivered nothing gives 0), so the mean of the evidence's
// runs other than 0 must come back to it within RUNS_AGREE_RELATIVE, and
// runs that all delivered nothing go with no figure. A test whose entry
// lists no runs, or whose figure is no number (a run that gave none is
// written null), says nothing to hold against the file.
std::string RunsDisagreement(const EvidenceSidecar& evidence, const StoredResults& results);
// Far above what taking each run out of a running sum and dividing again
// moves a figure (a few units in the 16th digit), far below anything an
// edit of a figure would change.
constexpr double RUNS_AGREE_RELATIVE = 1e-9;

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
// The mark of a figure whose verdicts and runs come from an unsigned
// evidence file: nothing ties them to the results file but their agreement
// with its figures.
extern const VerdictMark UNSIGNED_MARK;

// --verify: checks the results file's checksum (VerifyResultsFile) and, when
// anything lies beside it by the evidence file's name, that one's
// signature, binding and runs: "evidence checksum OK", "evidence unsigned"
// (written before signing existed), "evidence checksum MISMATCH" or
// "evidence not used: <why>" (which includes a name that cannot be read:
// a directory, a link in a loop). 0 when both hold (or the evidence is
// unsigned or absent), 1 on a mismatch of either or evidence not used, 2
// when the results file cannot be read. A soak file is checked as one
// (VerifySoakFile).
int VerifyResultsAndEvidence(const std::string& resultsPath, std::ostream& out, std::ostream& err);

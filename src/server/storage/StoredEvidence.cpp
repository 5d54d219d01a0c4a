/*
 * Copies a result's evidence field by field between the parsed evidence file and the stored
 * record. Of the figures carried over, the two reference speeds alone are filtered on the way in,
 * so the way back copies them as they stand. Tests are matched by their index in both directions,
 * which relies on both types numbering them alike up to NUM_TESTS.
 */
#include "server/storage/StoredEvidence.h"

#include <cmath>

#include "sidecar/EvidenceSignature.h"

namespace {

// A probe reading a ratio can be taken of: positive and finite; anything
// else is kept as no reading.
std::optional<double> UsableReading(const std::optional<double>& reading) {
    // The check for a missing value comes first because the other two dereference it; 0, -5, NaN
    // and infinity all end as nullopt.
    if (!reading || !std::isfinite(*reading) || *reading <= 0) return std::nullopt;
    return reading;
}

}  // namespace

ResultEvidence StoredEvidence(const EvidenceSidecar& sidecar) {
    ResultEvidence evidence;
    evidence.present = true;
    evidence.signature = EvidenceSignatureName(sidecar.signature);
    evidence.processorKinds = sidecar.processorKinds;
    evidence.reference.processorMops = UsableReading(sidecar.reference.processorMops);
    evidence.reference.memoryReadMBps = UsableReading(sidecar.reference.memoryReadMBps);
    evidence.reference.backToBack = sidecar.reference.backToBack;
    for (int t = 0; t < NUM_TESTS; t++) {
        evidence.tests[t].verdicts = sidecar.tests[t].verdicts;
        evidence.tests[t].iterations = sidecar.tests[t].iterations;
        evidence.tests[t].placementKinds = sidecar.tests[t].placementKinds;
    }
    return evidence;
}

EvidenceSidecar SidecarOf(const ResultEvidence& stored) {
    EvidenceSidecar evidence;
    // Returns the default-built sidecar, without reading the other stored fields.
    if (!stored.present) return evidence;
    evidence.present = true;
    evidence.signature = EvidenceSignature::Signed;
    evidence.processorKinds = stored.processorKinds;
    evidence.reference = stored.reference;
    for (int t = 0; t < NUM_TESTS; t++) {
        evidence.tests[t].verdicts = stored.tests[t].verdicts;
        evidence.tests[t].iterations = stored.tests[t].iterations;
        evidence.tests[t].placementKinds = stored.tests[t].placementKinds;
    }
    return evidence;
}

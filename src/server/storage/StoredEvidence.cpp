#include "server/storage/StoredEvidence.h"

#include "sidecar/EvidenceSignature.h"

ResultEvidence StoredEvidence(const EvidenceSidecar& sidecar) {
    ResultEvidence evidence;
    evidence.present = true;
    evidence.signature = EvidenceSignatureName(sidecar.signature);
    evidence.processorKinds = sidecar.processorKinds;
    for (int t = 0; t < NUM_TESTS; t++) {
        evidence.tests[t].verdicts = sidecar.tests[t].verdicts;
        evidence.tests[t].iterations = sidecar.tests[t].iterations;
        evidence.tests[t].placementKinds = sidecar.tests[t].placementKinds;
    }
    return evidence;
}

EvidenceSidecar SidecarOf(const ResultEvidence& stored) {
    EvidenceSidecar evidence;
    if (!stored.present) return evidence;
    evidence.present = true;
    evidence.signature = EvidenceSignature::Signed;
    evidence.processorKinds = stored.processorKinds;
    for (int t = 0; t < NUM_TESTS; t++) {
        evidence.tests[t].verdicts = stored.tests[t].verdicts;
        evidence.tests[t].iterations = stored.tests[t].iterations;
        evidence.tests[t].placementKinds = stored.tests[t].placementKinds;
    }
    return evidence;
}

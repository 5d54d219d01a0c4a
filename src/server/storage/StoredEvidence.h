#pragma once
// A result's evidence as an evidence file holds it (EvidenceSidecar) and as
// the service keeps it (ResultEvidence): the one conversion each way. What
// the service keeps is the file's signature, its processor kinds line, the
// machine's reference speeds and, per test, the verdicts, the iterations
// and the kinds its runs were placed on; the per-kind results stay in the
// archived file.

#include "server/storage/ResultRecord.h"
#include "sidecar/EvidenceSidecar.h"

// The stored form of an evidence file read and checked (`clean` is not set
// here: it is the registration's judgement).
ResultEvidence StoredEvidence(const EvidenceSidecar& sidecar);

// The stored evidence as an evidence file read back gives it (nothing
// present when the result has none), for what reads evidence files: the
// comparison's marks and noise.
EvidenceSidecar SidecarOf(const ResultEvidence& stored);

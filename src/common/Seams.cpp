/*
 * Holds one process-wide set of seams, empty until injected.
 */
#include "common/Seams.h"

namespace {

Seams& Injected() {
    static Seams seams;
    return seams;
}

}  // namespace

const Seams& ActiveSeams() { return Injected(); }

// Takes no lock: inject while no other thread reads.
void InjectSeams(const Seams& seams) { Injected() = seams; }

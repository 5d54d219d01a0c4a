#pragma once
// --per-kind: after a sequence, each processor test it ran runs once more
// on the processors of each kind alone (as the sequence's start grouped
// them, within the processors the run may use), with one worker per
// processor of the kind and this process confined to them, so that big and
// little cores, or a virtual machine's fast and slow processors, each give
// their own figure. The runs go into a copy of the record: the results
// file is as it would be without them.

#include <string>
#include <vector>

#include "results/Baseline.h"
#include "run/RunSession.h"
#include "run/Sequences.h"
#include "sysinfo/ProcessorKinds.h"

// The kinds that have processors among `cpus`, each cut down to them.
std::vector<ProcessorKind> KindsWithin(const std::vector<ProcessorKind>& kinds, const CpuNumbers& cpus);

// The processor tests the sequence completed, in order.
std::vector<int> CompletedProcessorTests(const RunSession& session);

// Runs them with the steps' processor runner, on copies of `record`, and
// logs them in the steps' session by kind; the steps' progress display is
// told what runs ("Integer Math on cpu4-7 (Cortex-A76 2400 MHz)"). Returns
// the lines to tell the user: one kind only, or a kind whose processors
// could not be had.
std::vector<std::string> RunPerKind(const Baseline& record, const SequenceSteps& steps);

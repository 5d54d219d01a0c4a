// Runs the per-processor speed probe and the memory probe on every processor
// this process may use, as a run would, and prints their figures, what one
// call costs, and the kinds the measured speeds make of the processors.
// With -d, the integer test also runs pinned to each processor, for
// comparing what the probe sees with what a test sees. The debug log goes to
// ./simd_debug.log.

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/Workloads.h"
#include "probes/MemoryProbe.h"
#include "probes/PinnedChild.h"
#include "probes/ProcessorSpeedProbe.h"
#include "evidence/Verdicts.h"
#include "support/BenchSupport.h"
#include "sysinfo/ProcessorKinds.h"

namespace {

// Measures the allowed processors one by one in up to three passes: speed probe, memory probe and,
// when seconds is above 0, the integer test in a pinned child. Each pass hands BenchRun a function
// that adds the figures of one repetition, and a measurement that reports a problem prints it and
// adds none. The speed pass also fills a table of medians that main owns. The closing line groups
// the processors by that table, so it has to come after the speed pass.
const BenchProgram PROGRAM = {
    "processor_probes",
    "Runs the speed probe and the memory probe on each processor this process may\n"
    "use, with the settings a run uses, and prints their figures, the cost of one\n"
    "call and the processor kinds the speeds make.",
    {0, 0, 0, 1, {}},
    {{"-d", "--duration", "SECONDS", 0, 60, &BenchSettings::seconds,
      "seconds of the integer test pinned to each processor, beside the probe", "none"}},
    nullptr,
};

// The 64-bit type matters: a limit of 70 s is 70000000000 ns, which does not fit in 32 bits.
const int64_t SECOND_NS = 1000000000;

// Also the prefix of the figure ids, as in cpu3.median, which keeps the processors' figures apart.
std::string Cpu(int cpu) { return "cpu" + std::to_string(cpu); }

// Besides adding figures, it leaves the median in medians for the grouping at the end of main. A
// later repetition overwrites an earlier one, while a failed one returns first and leaves the
// earlier value in place.
void ProbeSpeedOnce(int cpu, ProcessorSpeeds& medians, BenchFigures& figures) {
    // The two readings enclose just the probe, so formatting and printing are not charged to the
    // cost of a call.
    BenchResourceUse before = BenchResourceUseNow();
    ProcessorSpeed speed = ProbeProcessorSpeed(cpu);
    BenchResourceUse after = BenchResourceUseNow();
    // This check has to come before the dereferences below, which rely on the median and the run
    // share being present when no problem is reported.
    if (!speed.problem.empty()) {
        std::printf("  %s: %s\n", Cpu(cpu).c_str(), speed.problem.c_str());
        return;
    }
    std::string timings;
    for (double timing : speed.timingsMops) timings += " " + FormatBenchNumber(timing);
    std::printf("  %s timings:%s\n", Cpu(cpu).c_str(), timings.c_str());
    medians[cpu] = *speed.medianMops;
    figures.Add(Cpu(cpu) + ".median", "median of the timings", "Mop/s", *speed.medianMops);
    double lowest = *std::min_element(speed.timingsMops.begin(), speed.timingsMops.end());
    double highest = *std::max_element(speed.timingsMops.begin(), speed.timingsMops.end());
    // With timings from 950 to 1000 and a median of 980, the spread is 50 / 980, about 5.1 %.
    figures.Add(Cpu(cpu) + ".spread", "spread of the timings", "% of median",
                (highest - lowest) / *speed.medianMops * 100);
    figures.Add(Cpu(cpu) + ".share", "share of the wall time it ran", "%", *speed.runSharePercent);
    figures.AddRunCost(Cpu(cpu) + ".call", before, after);
}

// Follows the same steps as ProbeSpeedOnce, but its figures go to the report alone and play no
// part in the grouping.
void ProbeMemoryOnce(int cpu, BenchFigures& figures) {
    BenchResourceUse before = BenchResourceUseNow();
    MemorySpeed speed = ProbeMemorySpeed(cpu);
    BenchResourceUse after = BenchResourceUseNow();
    if (!speed.problem.empty()) {
        std::printf("  %s: %s\n", Cpu(cpu).c_str(), speed.problem.c_str());
        return;
    }
    figures.Add(Cpu(cpu) + ".read", "read, median", "MB/s", *speed.medianReadMBps);
    figures.Add(Cpu(cpu) + ".load", "dependent load, median", "ns", *speed.medianNsPerLoad);
    figures.Add(Cpu(cpu) + ".share", "share of the wall time it ran", "%", *speed.runSharePercent);
    figures.AddRunCost(Cpu(cpu) + ".call", before, after);
}

void RunIntegerTestPinned(int cpu, int seconds, BenchFigures& figures) {
    // The child hands its rate back as a list with one element, read below with at(0). The time
    // limit is the test's own duration plus 10 s, so a 5 s test gets 15 s.
    ChildFigures answer = RunPinnedChild(
        cpu, [seconds] { return std::vector<double>{NEWIntegerMathTest(seconds)}; }, (seconds + 10) * SECOND_NS);
    if (!answer.problem.empty()) {
        std::printf("  %s: %s\n", Cpu(cpu).c_str(), answer.problem.c_str());
        return;
    }
    figures.Add(Cpu(cpu) + ".integer", "Integer Math, pinned", "Mop/s", answer.figures.at(0));
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchProgram(PROGRAM, argc, argv, [](const BenchSettings& settings) {
        ProcessorDescription description = ReadProcessors(LiveProcessorSources());
        // Grouped without any measured speeds, as a baseline to compare with the kinds printed at
        // the end.
        std::printf("processors: %s\n", DescribeKinds(GroupKinds(description, {}, 0)).c_str());
        for (const std::string& problem : description.problems) std::printf("  %s\n", problem.c_str());
        CpuNumbers cpus = description.Sets().allowed;
        std::printf("memory probe buffer: %s\n", ChooseMemoryProbeBuffer().source.c_str());

        BenchRun run(PROGRAM, settings);
        // Declared outside the loop because the repetitions fill it by reference and the last
        // grouping reads it. A processor whose speed probe failed each time gets no entry.
        ProcessorSpeeds medians;
        // Used for the heading alone. ProbeSpeedOnce does not receive these settings, so changing
        // them here would alter the text and not the probe. The same holds for the memory settings
        // below.
        SpeedProbeSettings speed;
        for (int cpu : cpus) {
            run.Repeat("Speed probe on " + Cpu(cpu) + ": " + std::to_string(speed.repetitions) + " timings of " +
                           std::to_string(speed.timingNs / 1000000) + " ms",
                       [&](BenchFigures& figures) { ProbeSpeedOnce(cpu, medians, figures); });
        }
        MemoryProbeSettings memory;
        for (int cpu : cpus) {
            run.Repeat("Memory probe on " + Cpu(cpu) + ": " + std::to_string(memory.repetitions) + " timings of 2 x " +
                           std::to_string(memory.timingNs / 1000000) + " ms",
                       [&](BenchFigures& figures) { ProbeMemoryOnce(cpu, figures); });
        }
        // The default of 0 in PROGRAM skips this pass. Otherwise it adds the given seconds for
        // each processor and repetition.
        if (settings.seconds > 0) {
            for (int cpu : cpus) {
                run.Repeat("Integer Math pinned to " + Cpu(cpu) + ", " + std::to_string(settings.seconds) + " s",
                           [&](BenchFigures& figures) { RunIntegerTestPinned(cpu, settings.seconds, figures); });
            }
        }
        // Uses the same description as the first grouping, so any difference between the two lines
        // comes from the medians and the class threshold.
        std::printf("\nkinds by the last speeds (classes %.0f%% apart): %s\n", VERDICT_THRESHOLDS.speedClassPercent,
                    DescribeKinds(GroupKinds(description, medians, VERDICT_THRESHOLDS.speedClassPercent)).c_str());
        return run.Finish();
    });
}

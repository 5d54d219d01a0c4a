#pragma once
// A short measurement made in a forked child pinned to one processor, its
// figures sent back through a pipe. The parent waits at most until the
// deadline, then kills and reaps the child; a processor the kernel will not
// pin to (offline, outside the cgroup's cpuset) and a child that ends
// without answering come back as a reason, never as a crash or a hang.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChildFigures {
    std::vector<double> figures;  // as the body returned them
    std::string problem;          // "" when the child answered
};

// Runs `body` in a child confined to processor `cpu`.
ChildFigures RunPinnedChild(int cpu, const std::function<std::vector<double>()>& body, int64_t deadlineNs);

// A probe's timings end by the wall clock, as the tests' loops do, and
// their figures are counted over the processor time the child really ran
// in them: for its first tens of milliseconds a new process shares its
// processor with whatever ran there until the scheduler moves that away, a
// wait no test of seconds sees. The share of the wall time the child ran
// tells how much such waiting there was.
struct SpanTimes {
    int64_t wallNs = 0;
    int64_t runNs = 0;  // processor time the calling thread ran

    SpanTimes& operator+=(const SpanTimes& other);
    double SharePercent() const;
};

// Started when made; Elapsed() reads both clocks.
class SpanClock {
public:
    SpanClock();
    SpanTimes Elapsed() const;

private:
    SpanTimes mStart;
};

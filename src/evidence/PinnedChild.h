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

// The share of the wall time since it was made that the calling thread ran
// on a processor: a probe's timings, like the tests', count wall time, and
// this tells whether another process or the kernel took the processor for
// part of it.
class RunShare {
public:
    RunShare();
    double Percent() const;

private:
    int64_t mWallStartNs;
    int64_t mCpuStartNs;
};

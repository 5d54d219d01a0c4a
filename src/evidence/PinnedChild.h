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

// The processor time the calling thread has run, in nanoseconds: the clock
// the probes time with, so that a moment the child waited while another
// process had its processor does not count as the processor being slow.
int64_t ThreadCpuTimeNs();

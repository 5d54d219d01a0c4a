#pragma once
// Sets of logical processors written the way the kernel's files and the
// command line write them: "0", "4-7", "0,2,5", "0-1,3". A text is read
// exactly or refused with the reason (an empty part, a reversed range,
// junk, a number beyond what an affinity mask can name); a chosen set is
// checked against the processors that are online and the ones this process
// may use.

#include <sched.h>

#include <string>
#include <vector>

// Processor numbers, ascending, each once.
using CpuNumbers = std::vector<int>;

// The largest processor number an affinity mask (cpu_set_t) can hold.
const int LARGEST_CPU_NUMBER = CPU_SETSIZE - 1;

struct CpuListParse {
    CpuNumbers cpus;      // empty when refused
    std::string refusal;  // "" when the whole text was read
};

// One rule for white space: around a number, a comma or a dash it is
// ignored (a kernel file's line break, "0, 2", "0 - 3"); inside a number
// ("1 2") it is refused. An empty text, or a part of nothing but white
// space, is refused like an empty part.
CpuListParse ParseCpuList(const std::string& text);

bool ContainsCpu(const CpuNumbers& cpus, int cpu);

// The shortest list form: "0-1,3"; "" for no processor.
std::string FormatCpuList(const CpuNumbers& cpus);

struct ProcessorSets {
    CpuNumbers present;  // the processors the machine has, online or not
    CpuNumbers online;
    CpuNumbers allowed;  // the ones this process may run on
};

// "" when every chosen processor is online and allowed, else the reason the
// first one that is not cannot be used, e.g. "processor 7 does not exist
// (this machine has 0-1)".
std::string CheckCpus(const CpuNumbers& chosen, const ProcessorSets& sets);

// An option's list read and checked in one step; the refusal names the
// option and its text: "--cpus 7: processor 7 does not exist (this machine
// has 0-1)".
CpuListParse ChooseCpus(const std::string& option, const std::string& text, const ProcessorSets& sets);

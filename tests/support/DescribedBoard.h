#pragma once
// A record describing a four-core ARMv7 board, the machine class the suite is
// made for; tests add the fields they look at.

#include "results/Baseline.h"

inline Baseline DescribedBoard() {
    Baseline b;
    b.mProcessor = "Cortex-A9";
    b.mArchitecture = "armv7l";
    b.mNumCores = 4;
    b.mCpuFrequency = 1500;
    b.mNumTestProcesses = 4;
    return b;
}

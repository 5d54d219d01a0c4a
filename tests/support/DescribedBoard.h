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

// The same board with its system described too, as a results file holds it
// (the device model has a colon, which the file must quote).
inline Baseline DescribedBoardAndSystem() {
    Baseline b = DescribedBoard();
    b.mOS = "Debian GNU/Linux 12 (bookworm)";
    b.mKernel = "6.1.0-18-armmp";
    b.mDeviceModel = "Board: with colon";
    b.mManufacturer = "ARM";
    b.mMemory = 2048;
    b.mNumSockets = 1;
    b.mNumLogicals = 4;
    return b;
}

// Entry point: build and describe the record, run the extended-instructions
// workload for one second and print its rate.

#include <iostream>

#include "record/Baseline.h"
#include "simd/TestCPUExtended.h"

int main(int, char**) {
    Baseline newBaseline;
    newBaseline.GenerateBaseline();
    double score = ExtendedInstructionsTest(1.0, 0);
    std::cout << score << std::endl;
    return 0;
}

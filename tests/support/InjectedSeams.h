#pragma once
// Stand-ins for the program's seams for the length of a test: the real ones
// come back when it ends, whatever the test did.

#include "common/Seams.h"

class InjectedSeams {
public:
    explicit InjectedSeams(const Seams& seams) { InjectSeams(seams); }
    ~InjectedSeams() { InjectSeams(Seams{}); }
    InjectedSeams(const InjectedSeams&) = delete;
    InjectedSeams& operator=(const InjectedSeams&) = delete;
};

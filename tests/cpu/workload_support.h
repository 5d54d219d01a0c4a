#pragma once
// Shared by the workload tests: a scratch working directory for the debug log
// the workloads append to, and readers for the fields of the lines they log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ScratchDirectory.h"

class WorkloadLogTest : public ::testing::Test {
protected:
    // The text that follows label in message, up to the next ", " or the end.
    static std::string FieldAfter(const std::string& message, const std::string& label) {
        size_t start = message.find(label);
        if (start == std::string::npos) return "<no " + label + ">";
        start += label.size();
        return message.substr(start, message.find(", ", start) - start);
    }

    static double NumberAfter(const std::string& message, const std::string& label) {
        return std::strtod(FieldAfter(message, label).c_str(), nullptr);
    }

private:
    ScratchWorkingDirectory scratch_;
};

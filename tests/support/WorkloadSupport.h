#pragma once
// Shared by the workload tests: a scratch working directory for the debug log
// the workloads append to, and readers for the fields of the lines they log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/ScratchDirectory.h"
#include "workers/SharedMemoryTable.h"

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
    ScratchWorkingDirectory mScratch;
};

// A workload test that starts from a zeroed shared table and leaves it
// zeroed, so rows written by a workload can be checked in isolation.
class WorkloadWithPrivateTable : public WorkloadLogTest {
protected:
    void SetUp() override {
        WorkloadLogTest::SetUp();
        Clear();
    }
    void TearDown() override {
        Clear();
        WorkloadLogTest::TearDown();
    }

private:
    static void Clear() { std::memset(mTable, 0, sizeof(MEMORY_TABLE)); }
};

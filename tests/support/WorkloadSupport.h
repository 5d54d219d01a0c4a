#pragma once
// Shared by the workload tests: a scratch working directory for the debug log
// the workloads append to, and readers for the fields of the lines they log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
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

// A workload test whose shared table is a private, zeroed one for the test's
// duration, so rows written by a workload can be checked in isolation.
class WorkloadWithPrivateTable : public WorkloadLogTest {
protected:
    void SetUp() override {
        WorkloadLogTest::SetUp();
        mPrevious = mTable;
        mTable = mOwnTable.get();
    }
    void TearDown() override {
        mTable = mPrevious;
        WorkloadLogTest::TearDown();
    }

private:
    std::unique_ptr<MEMORY_TABLE> mOwnTable{new MEMORY_TABLE()};
    MEMORY_TABLE* mPrevious = nullptr;
};

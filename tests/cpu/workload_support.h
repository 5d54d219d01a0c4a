#pragma once
// Shared by the workload tests: a scratch working directory for the debug log
// the workloads append to, and readers for the lines they log.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class WorkloadLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ombrix-cpu-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previous_), 0);
        std::system(("rm -rf " + dir_).c_str());
    }

    // The logged messages, without their time stamps.
    static std::vector<std::string> LogMessages() {
        std::vector<std::string> messages;
        std::ifstream in("simd_debug.log");
        for (std::string line; std::getline(in, line);) {
            size_t separator = line.find(": ");
            messages.push_back(separator == std::string::npos ? line : line.substr(separator + 2));
        }
        return messages;
    }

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
    std::string dir_;
    char previous_[4096];
};

#pragma once
// The long options of the console run. They are taken out of the command
// line first; the short options that remain go to SetParameters.

#include <string>
#include <vector>

struct ConsoleOptions {
    bool help = false;
    bool version = false;
    bool submit = false;  // submit after an automatic run
    std::string resultsDirectory = ".";
    bool outGiven = false;  // --out was on the command line
    bool verify = false;
    std::string verifyPath;
    bool runOneTest = false;
    std::string testName;
    bool compare = false;    // compare the results files among the other words
    std::string reportPath;  // write an HTML report of those files here
    // --json FILE ("-": standard output): the evidence document of a run, or
    // with --compare or --report the comparison.
    std::string jsonPath;
    bool waitIdle = false;  // --wait-idle SECONDS given
    double waitIdleSeconds = 0;
    std::vector<std::string> shortWords;  // program name and every other word
};

// Fills `options`; on a refused word returns false with a one-line reason.
bool ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options, std::string& error);

// Usage text for --help and for a refused command line.
std::string UsageText(const std::string& program);
// "Zorvath Ombrix Linux 10.1 build 1004" for --version.
std::string VersionText();

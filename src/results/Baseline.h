#pragma once
// The results record of one run: machine description, settings, results,
// composite scores and the identifiers the results server hands back.

#include <cstdint>
#include <string>

#include "common/Common.h"
#include "workers/SharedMemoryTable.h"

class Baseline {
public:
    bool mResultsUploaded;
    double mTestResults[NUM_TESTS];
    double mCpuSubResultsSIMD[NUM_SIMD_SUBTESTS];
    double mCpuSubResultsEncryption[NUM_ENCRYPTION_SUBTESTS];
    double mCpuTresk;
    double mCpuPrimesCrossPlatfrom;
    double mMemTresk;
    int mNumSockets = 1;
    int mNumCores;
    int mNumLogicals = 1;
    int mNumTestProcesses;
    int mCpuFrequency;
    long mMemory;
    std::string mDeviceModel;
    std::string mProcessor;
    std::string mArchitecture;
    std::string mOS;
    std::string mKernel;
    std::string mManufacturer;
    int mTestDuration;
    int mTestIterations;
    bool mIsTranslated = false;
    uint64_t mTimeStamp = 0;
    int mMajorVersion;
    int mMinorVersion;
    int mBuild;
    std::string mSpecialBuildName;
    int DBId = 0;
    int filenameSalt = 0;

    Baseline();
    ~Baseline();
    bool Save(std::string filePath);
    void GenerateBaseline();
    bool UploadBaseline(std::string filePath);
    std::string GetBaselineURL();
    bool ResultsComplete();

private:
    bool FTPPutBaseline(std::string filePath);
    std::string StripPath(std::string filePath);
    bool IngetsOXFile(std::string filePath);
};

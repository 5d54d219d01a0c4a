#pragma once
// The results record of one run: machine description, settings, results,
// composite scores and the identifiers the results server hands back.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Common.h"
#include "common/Seam.h"

// The program's version, as every record and results file carries it.
const int PROGRAM_MAJOR_VERSION = 10;
const int PROGRAM_MINOR_VERSION = 1;
const int PROGRAM_BUILD = 1004;

struct SubmissionInProgress;
class ProbeFailureList;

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
    // The results web host DBId and filenameSalt were registered with: the
    // display address stays on it whatever the settings say later.
    std::string mRegisteredWebHost;

    // Defaults (Baseline.cpp).
    Baseline();
    ~Baseline();
    // Writes the checksummed results file at filePath (ResultsFile.cpp); the
    // second form leaves the reason of a failure in `problem` for the caller
    // to show.
    bool Save(std::string filePath);
    bool Save(std::string filePath, std::string& problem);
    // Describes the machine from the system probes (Baseline.cpp); what
    // they could not read goes to `probeFailures` when given.
    void GenerateBaseline(ProbeFailureList* probeFailures = nullptr);
    // Names, saves, uploads and registers a results file in the directory
    // filePath; the second form leaves what went wrong, one line each, in
    // `problems` for the caller to show. The submission members are the
    // network client's (src/submission/Submission.cpp): only a program that
    // links it calls them.
    bool UploadBaseline(std::string filePath);
    bool UploadBaseline(std::string filePath, std::vector<std::string>& problems);
    // Uploads and registers a results file already saved at filePath, as
    // UploadBaseline does after its save: the console submits the file it
    // saved, with the evidence file beside it.
    bool SubmitResultsFile(std::string filePath, std::vector<std::string>& problems);
    // The display page of the registered results, on the host they were
    // registered with; empty when none is known.
    std::string GetBaselineURL();
    // True when all 16 results are present, greater than 0 (Baseline.cpp).
    bool ResultsComplete();

private:
    // The FTP upload of the file at filePath, with the settings the
    // submission in progress loaded; what went wrong is noted in it.
    bool FTPPutBaseline(std::string filePath, SubmissionInProgress& submission);
    // The file name of filePath, without its directories.
    std::string StripPath(std::string filePath);
    // The registration request and its reply, likewise.
    bool IngetsOXFile(std::string filePath, SubmissionInProgress& submission);
};

// The array of test `testNumber`'s sub-results (mCpuSubResultsEncryption,
// mCpuSubResultsSIMD), indexed by the catalog's slots; nullptr for a test
// without sub-results.
double* SubResultsOf(Baseline& b, int testNumber);
const double* SubResultsOf(const Baseline& b, int testNumber);

// Stands in for std::thread::hardware_concurrency in GenerateBaseline.
Seam<unsigned()>& LogicalProcessorsSeam();

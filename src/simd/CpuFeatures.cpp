#include "simd/CpuFeatures.h"

#include <fstream>
#include <functional>
#include <sstream>

#include "simd/ExtendedInstructions.h"

const char* const CPUINFO_PATH = "/proc/cpuinfo";

namespace {

// The words each CPU_FLAG is recognised by, indexed by the flag's value.
// "asimd" is how 64-bit ARM names NEON; "avx2" implies FMA3.
struct FlagWords {
    CPU_FLAG flag;
    const char* words[2];
};

const FlagWords FLAG_WORDS[] = {
    {FLAG_NEON, {"neon", "asimd"}}, {FLAG_SSE, {"sse", nullptr}},       {FLAG_AVX, {"avx", nullptr}},
    {FLAG_FMA, {"fma", "avx2"}},    {FLAG_AVX512, {"avx512", nullptr}},
};

// Reads the file line by line and stops at the first line that matches.
bool AnyLine(const std::string& path, const std::function<bool(const std::string&)>& matches) {
    std::ifstream in(path);
    if (!in.is_open()) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (matches(line)) return true;
    }
    return false;
}

bool ContainsWord(const std::string& line, const std::string& word) {
    std::istringstream words(line);
    std::string token;
    while (words >> token) {
        if (token == word) return true;
    }
    return false;
}

}  // namespace

bool CheckCpuFlag(CPU_FLAG flag, const std::string& cpuinfoPath) {
    for (const FlagWords& entry : FLAG_WORDS) {
        if (entry.flag != flag) continue;
        return AnyLine(cpuinfoPath, [&entry](const std::string& line) {
            for (const char* word : entry.words) {
                if (word != nullptr && line.find(word) != std::string::npos) return true;
            }
            return false;
        });
    }
    return false;
}

bool CheckCpuFlag(CPU_FLAG flag) { return CheckCpuFlag(flag, CPUINFO_PATH); }

bool CpuInfoListsFeature(const std::string& cpuinfoPath, const std::string& feature) {
    return AnyLine(cpuinfoPath, [&feature](const std::string& line) { return ContainsWord(line, feature); });
}

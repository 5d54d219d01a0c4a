#include "results/ResultsFileReader.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "common/TextCheck.h"
#include "results/ResultsFile.h"
#include "results/TestCatalog.h"

namespace {

// Thrown inside this file only, while the document is taken apart.
struct NotResultsFile {
    std::string reason;
};

// A results file is a map of a few sections of some sixty scalars in all;
// anything much deeper or larger is refused before a tree of it is built
// (the library's tree costs several hundred bytes a node).
const int DEEPEST_NESTING = 8;
const int MOST_NODES = 2000;
const size_t LONGEST_SHOWN_KEY = 40;

// A key as a reason may quote it: short, and cleaned of what a terminal
// would act on.
std::string ShownKey(const std::string& key) {
    std::string shown = key.size() > LONGEST_SHOWN_KEY ? key.substr(0, LONGEST_SHOWN_KEY) + "..." : key;
    return "'" + CleanedText(shown) + "'";
}

std::string LineOf(const YAML::Mark& mark) { return " (line " + std::to_string(mark.line + 1) + ")"; }

// Walks the document's parse events, before any tree is built: refuses deep
// nesting, too many nodes, a key written twice in one map and a key that is
// not a text and,
// under the service's rules, what the program never writes (tags, anchors
// and aliases, merge keys).
class DocumentShape : public YAML::EventHandler {
public:
    explicit DocumentShape(DocumentRules rules) : mRules(rules) {}

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        CheckNode(mark, "", anchor);
        Scalar(mark, std::string("\0null", 5));
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        Refuse(mark, "a YAML alias");
        Scalar(mark, "*" + std::to_string(anchor));
    }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        CheckNode(mark, tag, anchor);
        Scalar(mark, value);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        Open(mark, tag, anchor, false);
    }
    void OnSequenceEnd() override { mOpen.pop_back(); }
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        Open(mark, tag, anchor, true);
    }
    void OnMapEnd() override { mOpen.pop_back(); }

    // The first problem found; a document that is not YAML at all is told
    // as that, so the walk goes on to its end.
    const std::string& Problem() const { return mProblem; }

private:
    struct Collection {
        bool isMap;
        bool keyNext;
        std::set<std::string> keys;
    };

    void Note(const std::string& problem) {
        if (mProblem.empty()) mProblem = problem;
    }

    // Under the service's rules, `what` is refused.
    void Refuse(const YAML::Mark& mark, const std::string& what) {
        if (mRules == DocumentRules::Service) Note(what + " is not accepted" + LineOf(mark));
    }

    // Plain and quoted nodes carry the non-specific tags "?" and "!".
    void CheckNode(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor) {
        if (!tag.empty() && tag != "?" && tag != "!") Refuse(mark, "the YAML tag " + ShownKey(tag));
        if (anchor != YAML::NullAnchor) Refuse(mark, "a YAML anchor");
    }

    // At once, as for depth.
    void Count(const YAML::Mark& mark) {
        if (++mNodes > MOST_NODES) throw NotResultsFile{"more entries than a results file has" + LineOf(mark)};
    }

    void Scalar(const YAML::Mark& mark, const std::string& text) {
        Count(mark);
        if (mOpen.empty() || !mOpen.back().isMap) return;
        Collection& map = mOpen.back();
        map.keyNext = !map.keyNext;
        if (map.keyNext) return;  // that was a value
        if (text == "<<") Refuse(mark, "a YAML merge key (<<)");
        if (!map.keys.insert(text).second) Note("the key " + ShownKey(text) + " appears twice" + LineOf(mark));
    }

    void Open(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, bool isMap) {
        Count(mark);
        CheckNode(mark, tag, anchor);
        if (!mOpen.empty() && mOpen.back().isMap) {
            Collection& map = mOpen.back();
            if (map.keyNext) Note("a YAML key that is not a text" + LineOf(mark));
            map.keyNext = !map.keyNext;
        }
        // At once: a deeper walk would cost what this check saves.
        if (static_cast<int>(mOpen.size()) >= DEEPEST_NESTING) {
            throw NotResultsFile{"nested deeper than a results file is" + LineOf(mark)};
        }
        mOpen.push_back(Collection{isMap, true, {}});
    }

    DocumentRules mRules;
    std::vector<Collection> mOpen;
    int mNodes = 0;
    std::string mProblem;
};

// Flow collections ("[[[[...") are read by the YAML library token by token
// ahead of any event, holding every token until the innermost one closes:
// refused on their brackets alone, before the library sees them. Brackets
// in texts count too, which no results file has so many of.
void CheckFlowNesting(const std::string& yaml) {
    int depth = 0;
    for (char c : yaml) {
        if (c == '[' || c == '{') depth++;
        if ((c == ']' || c == '}') && depth > 0) depth--;
        if (depth > DEEPEST_NESTING) throw NotResultsFile{"nested deeper than a results file is"};
    }
}

// The first document's shape checked; under the service's rules it must be
// the only one.
void CheckShape(const std::string& yaml, DocumentRules rules) {
    CheckFlowNesting(yaml);
    std::istringstream stream(yaml);
    YAML::Parser parser(stream);
    DocumentShape shape(rules);
    bool another = false;
    try {
        if (parser.HandleNextDocument(shape) && rules == DocumentRules::Service) {
            another = parser.HandleNextDocument(shape);
        }
    } catch (const YAML::Exception& error) {
        throw NotResultsFile{"not YAML (" + error.msg + ")"};
    }
    if (!shape.Problem().empty()) throw NotResultsFile{shape.Problem()};
    if (another) throw NotResultsFile{"more than one YAML document"};
}

// The keys of each section the program has ever written (see ResultsFile.cpp).
const std::map<std::string, std::set<std::string>>& KnownKeys() {
    static const std::map<std::string, std::set<std::string>> known = [] {
        std::map<std::string, std::set<std::string>> sections = {
            {"BaselineInfo", {"WebDBID", "TimeStamp"}},
            {"Version", {"Major", "Minor", "Build", "SpecialBuildName", "oxArchitecture"}},
            {"Results", {"Results Complete", "NumTestProcesses"}},
            {"SystemInformation",
             {"OSName", "Kernel", "Device", "Processor", "NumSockets", "Manufacturer", "NumCores", "NumLogicals",
              "CPUFrequency", "Memory"}},
        };
        std::set<std::string>& results = sections["Results"];
        for (const TestDescriptor& test : TEST_CATALOG) {
            results.insert(test.resultsKey);
            for (int k = 0; k < test.subResultCount; k++) results.insert(test.subResults[k].resultsKey);
        }
        for (const TestGroupDescriptor& group : TEST_GROUPS) results.insert(group.resultsKey);
        return sections;
    }();
    return known;
}

// Under the service's rules, every key is one the program writes.
void CheckKnownKeys(const YAML::Node& document) {
    for (const auto& section : document) {
        std::string name = section.first.Scalar();
        auto known = KnownKeys().find(name);
        if (known == KnownKeys().end()) throw NotResultsFile{"unknown section " + ShownKey(name)};
        if (!section.second.IsMap()) continue;  // reported when the section is read
        for (const auto& entry : section.second) {
            if (known->second.count(entry.first.Scalar()) == 0) {
                throw NotResultsFile{"unknown key " + ShownKey(entry.first.Scalar()) + " in " + name};
            }
        }
    }
}

YAML::Node Section(const YAML::Node& document, const char* key) {
    // A missing key gives a node that is not defined, whose type may not be asked.
    YAML::Node section = document[key];
    if (!section.IsDefined() || !section.IsMap()) throw NotResultsFile{std::string("no ") + key + " section"};
    return section;
}

template <typename Value>
Value Entry(const YAML::Node& section, const char* key) {
    YAML::Node node = section[key];
    if (!node.IsDefined() || !node.IsScalar()) throw NotResultsFile{std::string("no ") + key + " entry"};
    try {
        return node.as<Value>();
    } catch (const YAML::Exception&) {
        throw NotResultsFile{std::string("the ") + key + " entry is not a number"};
    }
}

// Text entries describe the machine; a file that lacks one is still read.
std::string TextEntry(const YAML::Node& section, const char* key) {
    YAML::Node node = section[key];
    return node.IsDefined() && node.IsScalar() ? node.Scalar() : std::string();
}

// Where a stored file's composite scores are kept, by TEST_GROUP.
double StoredResults::*const STORED_GROUP_SCORES[NUM_TEST_GROUPS] = {&StoredResults::cpuTresk,
                                                                     &StoredResults::memTresk};

void ReadTestResults(const YAML::Node& section, StoredResults& results) {
    for (const TestDescriptor& test : TEST_CATALOG) {
        results.testResults[test.number] = Entry<double>(section, test.resultsKey);
        double* subResults = SubResultsOf(results, test.number);
        for (int k = 0; k < test.subResultCount; k++) {
            subResults[test.subResults[k].slot] = Entry<double>(section, test.subResults[k].resultsKey);
        }
    }
    results.numTestProcesses = Entry<int>(section, "NumTestProcesses");
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        results.*STORED_GROUP_SCORES[group.number] = Entry<double>(section, group.resultsKey);
    }
}

void ReadMachine(const YAML::Node& system, const YAML::Node& version, MachineDescription& machine) {
    machine.processor = TextEntry(system, "Processor");
    machine.manufacturer = TextEntry(system, "Manufacturer");
    machine.device = TextEntry(system, "Device");
    machine.os = TextEntry(system, "OSName");
    machine.kernel = TextEntry(system, "Kernel");
    machine.architecture = TextEntry(version, "oxArchitecture");
    machine.numSockets = Entry<int>(system, "NumSockets");
    machine.numCores = Entry<int>(system, "NumCores");
    machine.numLogicals = Entry<int>(system, "NumLogicals");
    machine.cpuFrequency = Entry<int>(system, "CPUFrequency");
    machine.memory = Entry<long>(system, "Memory");
}

std::string ProgramVersion(const YAML::Node& version) {
    std::string major = TextEntry(version, "Major");
    std::string minor = TextEntry(version, "Minor");
    std::string build = TextEntry(version, "Build");
    if (major.empty() || minor.empty()) return "";
    return major + "." + minor + (build.empty() ? "" : " build " + build);
}

void ReadDocument(const std::string& yaml, DocumentRules rules, StoredResults& results) {
    CheckShape(yaml, rules);
    YAML::Node document;
    try {
        document = YAML::Load(yaml);
    } catch (const YAML::Exception& error) {
        throw NotResultsFile{"not YAML (" + error.msg + ")"};
    }
    if (!document.IsMap()) throw NotResultsFile{"not a YAML map"};
    results.timeStamp = Entry<uint64_t>(Section(document, "BaselineInfo"), "TimeStamp");
    ReadTestResults(Section(document, "Results"), results);
    ReadMachine(Section(document, "SystemInformation"), Section(document, "Version"), results.machine);
    results.programVersion = ProgramVersion(Section(document, "Version"));
    if (rules == DocumentRules::Service) CheckKnownKeys(document);
}

}  // namespace

bool ReadResultsFile(const std::string& path, StoredResults& results, std::string& error) {
    SignedResultsText text;
    SignedTextOutcome outcome = ReadSignedResultsText(path, text, error);
    if (outcome == SignedTextOutcome::NoChecksumLine) error = "'" + path + "' is not a results file: no checksum line";
    if (outcome != SignedTextOutcome::Read) return false;
    StoredResults read;
    std::string reason;
    if (!ParseResultsDocument(text.yaml, read, reason)) {
        error = "'" + path + "' is not a results file: " + reason;
        return false;
    }
    read.path = path;
    read.checksum = text.checksumMatches ? ChecksumStatus::Verified : ChecksumStatus::Mismatch;
    results = read;
    return true;
}

bool ParseResultsDocument(const std::string& yaml, StoredResults& results, std::string& reason, DocumentRules rules) {
    StoredResults read;
    try {
        ReadDocument(yaml, rules, read);
    } catch (const NotResultsFile& refusal) {
        reason = refusal.reason;
        return false;
    } catch (const YAML::Exception& unexpected) {
        reason = unexpected.msg;
        return false;
    }
    results = read;
    return true;
}

const char* ChecksumStatusText(ChecksumStatus status) {
    return status == ChecksumStatus::Verified ? "verified" : "MISMATCH";
}

double* SubResultsOf(StoredResults& results, int testNumber) {
    return SubResultArray(testNumber, results.encryptionSubResults, results.simdSubResults);
}

const double* SubResultsOf(const StoredResults& results, int testNumber) {
    return SubResultArray(testNumber, results.encryptionSubResults, results.simdSubResults);
}

double GroupScore(const StoredResults& results, int group) { return results.*STORED_GROUP_SCORES[group]; }

std::string TimeStampText(uint64_t timeStamp) {
    std::string digits = std::to_string(timeStamp);
    if (digits.size() != 14) return digits;
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + " " + digits.substr(8, 2) +
           ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2);
}

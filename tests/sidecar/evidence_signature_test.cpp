// The evidence file's signature and its binding to one results file, as
// --compare, --report and --verify read them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "sidecar/EvidenceDocument.h"
#include "sidecar/EvidenceSidecar.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

class EvidenceSignatureFiles : public testing::Test {
protected:
    void SetUp() override {
        mFirst = ScaledRecord(1.0);
        mSecond = ScaledRecord(2.0);
        SaveRecord(mFirst, mDir.File("a.ox"));
        SaveRecord(mSecond, mDir.File("b.ox"));
        std::string error;
        ASSERT_TRUE(WriteEvidenceFile(mDir.File("a.ox"), EvidenceDocument(mFirst, {}, "a.ox"), error)) << error;
        ASSERT_TRUE(WriteEvidenceFile(mDir.File("b.ox"), EvidenceDocument(mSecond, {}, "b.ox"), error)) << error;
    }

    // --verify of `name`: its status and what it printed.
    std::pair<int, std::string> Verify(const std::string& name) {
        std::ostringstream out, err;
        int status = VerifyResultsAndEvidence(mDir.File(name), out, err);
        return {status, out.str() + err.str()};
    }

    ScratchDirectory mDir;
    Baseline mFirst;
    Baseline mSecond;
};

struct SidecarCase {
    const char* what;
    std::function<void(ScratchDirectory&)> change;
    bool used;
    const char* reason;  // part of the reason when not used
    int verifyStatus;
    const char* verified;  // what --verify says of the evidence
};

TEST_F(EvidenceSignatureFiles, OnlyAnUneditedSidecarOfItsOwnResultsFileIsUsed) {
    auto replace = [](ScratchDirectory& dir, const std::string& from, const std::string& to) {
        std::string text = ReadFileText(dir.File("a.ox.json"));
        text.replace(text.find(from), from.size(), to);
        WriteFileText(dir.File("a.ox.json"), text);
    };
    const SidecarCase cases[] = {
        {"as written", [](ScratchDirectory&) {}, true, "", 0, "evidence checksum OK\n"},
        {"a figure edited",
         [&](ScratchDirectory& dir) { replace(dir, "\"schema_version\": 1", "\"schema_version\":  1"); }, false,
         "checksum that does not match", 1, "evidence checksum MISMATCH\n"},
        {"the other results file's evidence",
         [](ScratchDirectory& dir) { WriteFileText(dir.File("a.ox.json"), ReadFileText(dir.File("b.ox.json"))); },
         false, "it belongs to another results file (b.ox)", 1, "evidence not used: "},
        {"written before signing (no checksum line)",
         [](ScratchDirectory& dir) {
             WriteFileText(dir.File("a.ox.json"), "{\"schema_version\": 1, \"tests\": []}\n");
         },
         true, "", 0, "evidence unsigned\n"},
        {"runs that do not make the results file's figure",
         [](ScratchDirectory& dir) {
             WriteFileText(dir.File("a.ox.json"),
                           R"({"schema_version": 1, "tests": [{"number": 0, "iterations": [1]}]})");
         },
         false, "does not explain its results file: the runs of Integer Math average 1, the results file has 1000", 1,
         "evidence not used: "},
        {"a link to nothing",
         [](ScratchDirectory& dir) {
             std::remove(dir.File("a.ox.json").c_str());
             ASSERT_EQ(symlink("gone.json", dir.File("a.ox.json").c_str()), 0);
         },
         false, "a link to a file that does not exist", 1, "evidence not used: "},
        {"a checksum line of another salt",
         [](ScratchDirectory& dir) {
             WriteFileText(dir.File("a.ox.json"), SignedEvidenceText({{"schema_version", 1}}, "another salt"));
         },
         false, "checksum that does not match", 1, "evidence checksum MISMATCH\n"},
    };
    for (const SidecarCase& c : cases) {
        SetUp();
        c.change(mDir);
        EvidenceSidecar evidence;
        std::string error;
        EXPECT_EQ(ReadEvidenceSidecar(mDir.File("a.ox"), evidence, error), c.used) << c.what << ": " << error;
        EXPECT_EQ(evidence.present, c.used) << c.what;
        if (!c.used) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
        auto [status, said] = Verify("a.ox");
        EXPECT_EQ(status, c.verifyStatus) << c.what;
        EXPECT_EQ(said.rfind(std::string("checksum OK\n") + c.verified, 0), 0u) << c.what << ": " << said;
    }
}

TEST_F(EvidenceSignatureFiles, APairRenamedTogetherStillBelongsTogether) {
    std::rename(mDir.File("a.ox").c_str(), mDir.File("renamed.ox").c_str());
    std::rename(mDir.File("a.ox.json").c_str(), mDir.File("renamed.ox.json").c_str());
    EvidenceSidecar evidence;
    std::string error;
    EXPECT_TRUE(ReadEvidenceSidecar(mDir.File("renamed.ox"), evidence, error)) << error;
    EXPECT_EQ(evidence.signature, EvidenceSignature::Signed);
}

TEST_F(EvidenceSignatureFiles, AnEditedResultsFileUnbindsItsEvidenceAndFailsVerification) {
    std::string results = ReadFileText(mDir.File("a.ox"));
    results.replace(results.find("Checksum: ") + 10, 1, results[results.find("Checksum: ") + 10] == 'A' ? "B" : "A");
    WriteFileText(mDir.File("a.ox"), results);
    auto [status, said] = Verify("a.ox");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "checksum MISMATCH\nevidence not used: '" + mDir.File("a.ox.json") +
                        "' is not the evidence of its results file: it belongs to another results file (a.ox)\n");
}

TEST_F(EvidenceSignatureFiles, WithoutEvidenceVerifySaysOnlyTheResults) {
    std::remove(mDir.File("a.ox.json").c_str());
    EXPECT_EQ(Verify("a.ox"), std::make_pair(0, std::string("checksum OK\n")));
}

}  // namespace

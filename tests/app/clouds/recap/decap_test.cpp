// The ReCap indexer's command line and one run of it through a double of the program: the Windows quoting keeps
// every argument whole (a drive root "D:\" included), and each way a run can end gives its sentence, keeps or
// removes the LAS and brings the set-aside project back or lets it go.
#include "app/clouds/recap/decap.h"
#include "platform/utf8_path.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

namespace fs = std::filesystem;

TEST(RecapDecap, EachArgumentIsQuotedAsTheWindowsRuntimeReadsItBack)
{
    struct Case {
        const char* argument;
        const char* quoted;
    };
    const Case cases[] = {
        {"D:\\", "D:\\"},                                     // nothing to quote: the backslash stays plain
        {"E:\\Survey 2024\\", "\"E:\\Survey 2024\\\\\""},      // a closing quote after it: doubled
        {"C:\\Scans\\Site A", "\"C:\\Scans\\Site A\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                     // two backslashes before a quote: four and \"
        {"", "\"\""},
        {"tab\there", "\"tab\there\""},
        {"--importWithLicense", "--importWithLicense"},
    };
    for (const Case& c : cases) EXPECT_EQ(windowsArgument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(windowsCommandLine({"C:\\Program Files\\Autodesk\\ReCap\\decap.exe", "--importWithLicense", "D:\\", "site",
                                  "D:\\site_source.las"}),
              "\"C:\\Program Files\\Autodesk\\ReCap\\decap.exe\" --importWithLicense D:\\ site D:\\site_source.las");
}

// Stands in for the indexer: records its arguments and ends as the case says.
struct FakeIndexer : RecapIndexer {
    bool starts = true, writesProject = true;
    int exitCode = 0;
    std::string output;
    std::vector<std::string> argv;
    bool run(const std::vector<std::string>& args, const std::atomic<bool>*, IndexerRun& result, std::string& error) override
    {
        argv = args;
        if (!starts) {
            error = "Could not start decap: no such program was found.";
            return false;
        }
        if (writesProject) test::writeFile(fs::path(args[2]) / (args[3] + ".rcp"), "new rcp");
        result.exitCode = exitCode;
        result.output = output;
        return true;
    }
};

TEST(RecapDecap, EveryEndOfARunGivesItsSentenceAndKeepsTheOldProjectUnlessTheNewOneIsThere)
{
    std::string longOutput;
    for (int i = 0; i < 100; ++i) longOutput += "line " + std::to_string(1000 + i) + " of it\r\n";  // 1,700 bytes
    longOutput = std::string(300, 'x') + longOutput;                                                   // 2,000
    ASSERT_EQ(longOutput.size(), 2000u);
    std::string tail = longOutput.substr(1500);
    for (char& c : tail)
        if (c == '\r' || c == '\n') c = ' ';
    struct Case {
        const char* name;
        bool starts, writesProject;
        int exitCode;
        std::string output, text;
        bool ok;
    };
    const std::string restored = " The previous project was restored.";
    const Case cases[] = {
        {"indexed", true, true, 0, "done", "", true},
        {"exit 0 without a project", true, false, 0, "", "ReCap export failed (decap exit 0, no .rcp produced). " + restored, false},
        {"exit 3 with a long output", true, true, 3, longOutput, "ReCap export failed (decap exit 3). " + tail + restored, false},
        {"not started", false, false, 0, "", "ReCap export failed: decap.exe would not start." + restored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path rcp = dir / "site.rcp", support = dir / "site Support", las = dir / "site_source.las";
        test::writeFile(rcp, "old rcp");
        test::writeFile(support / "site.rcs", "old scan");
        test::writeFile(las, "las");
        DecapRun run{"/opt/recap/decap", utf8Of(dir.path()), "site", utf8Of(las), utf8Of(rcp), {}};
        std::string error;
        ASSERT_TRUE(run.stash.setAside(rcp, &error)) << error;
        FakeIndexer indexer;
        indexer.starts = c.starts;
        indexer.writesProject = c.writesProject;
        indexer.exitCode = c.exitCode;
        indexer.output = c.output;
        std::string text;
        EXPECT_EQ(runDecapIndexer(indexer, run, nullptr, text), c.ok);
        EXPECT_EQ(indexer.argv, (std::vector<std::string>{"/opt/recap/decap", "--importWithLicense", utf8Of(dir.path()), "site", utf8Of(las)}));
        if (c.ok) {
            EXPECT_EQ(text, "ReCap project written: " + utf8Of(rcp) + " -- attach it in AutoCAD/Revit (POINTCLOUDATTACH).");
            EXPECT_EQ(test::readFile(rcp), "new rcp");
            EXPECT_FALSE(fs::exists(support)) << "the old project went whole";
            EXPECT_FALSE(fs::exists(las)) << "the LAS was only the indexer's input";
        } else {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(test::readFile(rcp), "old rcp");
            EXPECT_EQ(test::readFile(support / "site.rcs"), "old scan");
            EXPECT_TRUE(fs::exists(las)) << "a failed run leaves the LAS beside the project";
        }
        EXPECT_FALSE(fs::exists(recap::stashPathOf(rcp)));
        EXPECT_FALSE(fs::exists(recap::stashPathOf(support)));
    }
}

}  // namespace
}  // namespace zelt

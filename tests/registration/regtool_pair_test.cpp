/*
 * Runs the tool's pair command as a child process on LAS files written to a temporary folder. One
 * test compares the whole printed log with a golden text kept in the source tree, the other looks
 * only at exit statuses. The comparison rests on the same input and thread count in each run, so a
 * change of the crop seed, the stride or --threads calls for a new recording.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scan_job_pairs.h"
#include "support/test_paths.h"
#include "synth/synth_las.h"

namespace zelt {
namespace {

void writeCloud(const std::filesystem::path& path, const std::vector<float>& xyz)
{
    std::vector<ScanPoint> points;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        ScanPoint p;
        p.x = xyz[i], p.y = xyz[i + 1], p.z = xyz[i + 2];
        points.push_back(p);
    }
    std::string error;
    ASSERT_TRUE(writeScanLas(path.string(), points, &error)) << error;
}

// Gives standard output only; a pipe that cannot be opened yields an empty string, which the
// golden comparison then reports as a difference.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole log of one crop pair through the tool, on two pinned threads, matches the recorded one line by line
// (the stage times aside). ZELT_UPDATE_GOLDEN=1 records it anew.
TEST(RegtoolPair, CropPairLogMatchesTheGoldenText)
{
    ASSERT_TRUE(test::scanJob().ok);
    const test::RegistrationCase c = test::cropPairs(99).at(0);
    test::TempDir dir;
    std::vector<float> reference, moving;
    // Every second point is enough for the log and keeps the run shorter.
    strideSample(c.reference, 2, reference);
    strideSample(c.moving, 2, moving);
    writeCloud(dir / "reference.las", reference);
    writeCloud(dir / "moving.las", moving);
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    std::string log = run(tool + " pair " + (dir / "reference.las").string() + " " + (dir / "moving.las").string() +
                          " --threads 2");
    // multiline lets $ match at each line's end, so ", 412 ms" closing a line becomes ", <time>
    // ms" while times inside a line stay as they are.
    log = std::regex_replace(log, std::regex(", [0-9]+ ms$", std::regex::multiline), ", <time> ms");
    const std::filesystem::path golden = test::sourceDir() / "tests/registration/golden/regtool_pair_crops.txt";
    if (std::getenv("ZELT_UPDATE_GOLDEN")) {
        std::ofstream(golden) << log;
        // Recording ends as skipped, not passed, so it cannot be taken for a comparison.
        GTEST_SKIP() << "recorded " << golden;
    }
    const std::string expected = fileText(golden);
    // A golden file that cannot be opened reads as empty text, and stops the test here under its
    // own path.
    ASSERT_FALSE(expected.empty()) << golden;
    EXPECT_EQ(log, expected);
    // The lines the golden text is about.
    for (const char* line : {"  visibility: off - clouds do not look scanner-centred", "[coarse] keypoints: ",
                             "[coarse] RANSAC: ", "[coarse] chose: ", "[eval] ", "result: ok 1, confident 1"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(RegtoolPair, BadArgumentsAndMissingFilesExitWithTwo)
{
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    for (const std::string args : {"", "pair", "pair a.las", "pair /nonexistent/a.las /nonexistent/b.las",
                                   "pair a.las b.las --threads 0", "pair a.las b.las --bogus"})
        EXPECT_EQ(WEXITSTATUS(std::system((tool + " " + args + " >/dev/null 2>&1").c_str())), 2) << args;
}

}  // namespace
}  // namespace zelt

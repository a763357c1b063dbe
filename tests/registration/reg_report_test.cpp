// The registration report: its three sections and column lists, read back by Python's csv module with every
// data row as long as its header, also for a name holding quotes and commas and a 700-character error text;
// land_m unmeasured reads -1.000; a file that cannot be opened leaves nothing.
#include "registration/reg_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/file_faults.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Standard error is folded into the captured text, so a Python traceback shows up in the failing
// test's message. The result is -1 when no pipe opens and otherwise pclose's wait status, which is
// 0 only if the command exited with 0. Output is appended to, not cleared first.
int runCapture(const std::string& command, std::string& output)
{
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    return ::pclose(pipe);
}

std::string reportText(std::vector<RegPair>& pairs)
{
    std::vector<ReportCloud> clouds(3);
    clouds[0].name = "a \"b\", c";
    clouds[0].path = "/data/a \"b\", c.las";
    clouds[0].picked = clouds[0].fixed = true;
    clouds[0].hasState = true;
    // The state and comp columns both come from this one number: 1 + 16 * 2 = 33 is printed as
    // "fixed" and 2.
    clouds[0].state = 1 + 16 * 2;
    clouds[0].hasStation = true;
    clouds[0].station = {1.23456, 2, 3};
    clouds[1].name = "plain";
    clouds[2].name = "closed";  // no station, no state, no cloud: zeros
    // Sized before the rows below take the addresses of its elements; growing the vector after
    // that could move them and leave the pointers dangling.
    pairs.resize(2);
    pairs[0].A = 1;
    pairs[0].B = 2;
    pairs[0].status = kPairFailed;
    // The 690 x's and the 14 characters after them make the 704 that Python counts in this field,
    // its doubled quotes read back as single ones.
    pairs[0].result.error = std::string(690, 'x') + " \"quoted\", end";
    pairs[1].status = kPairPose;
    pairs[1].land_m = 3.25;
    std::vector<ReportPair> rows{{"a \"b\", c", "?", &pairs[0], false}, {"plain", "closed", &pairs[1], true}};
    return registrationReportText(clouds, rows, "Pose graph: \"done\", twice.");
}

TEST(RegReport, SectionsAndHeaders)
{
    std::vector<RegPair> pairs;
    const std::string text = reportText(pairs);
    // With a start position of 0, rfind can match only at the very beginning, so this is a
    // starts-with test.
    EXPECT_EQ(text.rfind("[clouds]\nindex,name,path,picked,fixed,state,comp,station_x,station_y,station_z,origin_x,"
                         "origin_y,origin_z,m00,m01,m02,m03,m10,m11,m12,m13,m20,m21,m22,m23\n",
                         0),
              0u);
    // Quotes inside a field are doubled and the field is quoted as a whole, so the comma in the
    // name splits nothing. The station is rounded to three decimals: 1.23456 becomes 1.235.
    EXPECT_NE(text.find("\n0,\"a \"\"b\"\", c\",\"/data/a \"\"b\"\", c.las\",1,1,fixed,2,1.235,2.000,3.000,0.000000,"
                        "0.000000,0.000000,1.000000000,0.000000000"),
              std::string::npos)
        << text;
    // A missing station leaves three empty fields rather than none, which keeps the row at the
    // header's 25 columns. A missing state reads "-" and -1.
    EXPECT_NE(text.find("\n2,\"closed\",\"\",0,0,-,-1,,,,0.000000,0.000000,0.000000,"), std::string::npos) << text;
    EXPECT_NE(text.find("[pairs]\nA,B,overlap,status,ok,confident,rmse_m,fitness,margin,violation,rot_deg,trans_m,"
                        "accepted,used,residual_m,residual_deg,error,move_m,station_dist_m,graph_dropped,fit_struct,"
                        "condT,condR,land_m,rot_orig_deg,w00,w01,w02,w03,w10,w11,w12,w13,w20,w21,w22,w23\n"),
              std::string::npos);
    // The two values after it, rot_orig_deg and w00, tie the match to the land_m column.
    EXPECT_NE(text.find(",-1.000,0.000,1.000000000"), std::string::npos) << "land_m 1e9 reads -1";
    EXPECT_NE(text.find(",3.250,0.000,1.000000000"), std::string::npos);
    // The expected tail is exactly 40 characters long, so nothing may follow the quoted note.
    EXPECT_EQ(text.substr(text.size() - 40), "\n[solve]\n\"Pose graph: \"\"done\"\", twice.\"\n");
}

TEST(RegReport, PythonsCsvReadsEveryRowWithItsHeadersColumns)
{
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    test::TempDir dir;
    std::vector<RegPair> pairs;
    const std::string path = (dir / "registration.csv").string();
    std::string error;
    ASSERT_TRUE(writeRegistrationReport(path, reportText(pairs), error)) << error;
    const std::string script = (dir / "check.py").string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // Python opens the script.
    std::ofstream(script) << R"(import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='')))
header = None
out = []
for r in rows:
    if len(r) == 1 and r[0].startswith('['):
        header = None
        out.append(r[0])
        continue
    if header is None and out[-1] != '[solve]':
        header = r
        continue
    if out[-1] == '[solve]':
        out.append('note=' + r[0])
        continue
    assert len(r) == len(header), (len(r), len(header), r[:3])
    out.append(r[1] + '|' + str(len(r)))
    if out[-2] == '[pairs]' or header[0] == 'A':
        out.append('error=' + str(len(r[header.index('error')])) + ' land=' + r[header.index('land_m')])
print(';'.join(out))
)";
    std::string output;
    // The single quotes keep each path one word for the shell. A failed assert in the script exits
    // with a nonzero status and so stops the test here.
    ASSERT_EQ(runCapture("/usr/bin/python3 '" + script + "' '" + path + "'", output), 0) << output;
    EXPECT_EQ(output,
              "[clouds];a \"b\", c|25;plain|25;closed|25;[pairs];?|37;error=704 land=-1.000;closed|37;error=0 "
              "land=3.250;[solve];note=Pose graph: \"done\", twice.\n");
}

TEST(RegReport, AFileThatCannotBeOpenedIsNotWritten)
{
    test::TempDir dir;
    const std::string path = (dir / "registration.csv").string();
    // Injecting the error makes the open fail even for root, whom file permissions would not stop.
    // Declared after dir, the scope ends before the directory object is destroyed.
    platform::FileFailureScope fail(platform::FileOp::Open, 1, EACCES, 0);
    std::string error;
    EXPECT_FALSE(writeRegistrationReport(path, "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zelt

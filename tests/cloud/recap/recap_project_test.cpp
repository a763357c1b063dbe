// ReCap projects: import of every scan in a project's Support folder, each placed by its own header; the RCP
// file and a small scan pinned byte for byte; the archive and XML details of the project file.
#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"
#include "cloud/recap/recap_project.h"
#include "platform/file.h"
#include "recap_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace zelt;

std::string bytesOf(const fs::path& p)
{
    std::string b, e;
    platform::readWholeFile(p, b, e);
    return b;
}

TEST(RecapImport, EverySupportScanIsImportedAtItsOwnPlace)
{
    test::TempDir dir;
    const fs::path rcp = dir / "Site.rcp";
    std::ofstream(rcp) << "project";
    fs::create_directories(recap::supportFolder(rcp));
    // Three scans far apart, in names whose path order is A, b, c.RCS; a file of another kind is not a scan.
    const struct {
        const char* name;
        std::int64_t cx;
    } scans[] = {{"b.rcs", 90'000'000}, {"A.rcs", -40'000'000}, {"c.RCS", 5'000}};
    std::vector<recap::WPt> all;
    std::string err;
    for (const auto& s : scans) {
        const auto pts = test::recapCloud(3'000, 10'000, s.cx, 2'000'000, -30'000, unsigned(s.cx & 0xFF));
        ASSERT_TRUE(recap::writeRcs(recap::supportFolder(rcp) / s.name, pts, 0, nullptr, &err, {})) << err;
        all.insert(all.end(), pts.begin(), pts.end());
    }
    std::ofstream(recap::supportFolder(rcp) / "notes.txt") << "x";
    const auto found = recap::findScans(rcp, &err);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].filename(), "A.rcs");
    EXPECT_EQ(found[2].filename(), "c.RCS");
    EXPECT_EQ(recap::countPoints(rcp), 9'000u);

    std::vector<std::string> phases;
    fs::path las;
    ASSERT_TRUE(recap::convertToLas(rcp, las, &err, [&](float, std::string_view phase) {
        if (phases.empty() || phases.back() != phase) phases.emplace_back(phase);
    })) << err;
    EXPECT_EQ(las, recap::cachedCloudPath(rcp));
    EXPECT_EQ(test::lasMmPoints(las, err), test::mmPoints(all));
    EXPECT_EQ(phases, (std::vector<std::string>{"Converting ReCap scan A.rcs", "Converting ReCap scan b.rcs",
                                                "Converting ReCap scan c.RCS"}));

    // An unchanged project reuses its LAS; a scan touched later converts again.
    const auto made = fs::last_write_time(las);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(recap::convertToLas(rcp, las, &err, {}));
    EXPECT_EQ(fs::last_write_time(las), made);
    fs::last_write_time(found[1], made + std::chrono::seconds(5));
    ASSERT_TRUE(recap::convertToLas(rcp, las, &err, {}));
    EXPECT_NE(fs::last_write_time(las), made);
}

TEST(RecapImport, ProjectsWithoutUsableScansSayWhy)
{
    test::TempDir dir;
    std::string err;
    fs::path las;
    EXPECT_FALSE(recap::convertToLas(dir / "Empty.rcp", las, &err, {}));
    EXPECT_EQ(err, "no .rcs scans found in \"Empty Support\" next to the project");

    // A structured scan is skipped with a note; alone it is the reason, beside a good scan it is the notice.
    const fs::path rcp = dir / "P.rcp";
    const fs::path support = recap::supportFolder(rcp);
    fs::create_directories(support);
    ASSERT_TRUE(recap::writeRcs(support / "s.rcs", test::recapCloud(10, 100, 0, 0, 0), 0, nullptr, &err, {}));
    {
        std::string b = bytesOf(support / "s.rcs");
        b[309 + 24 * 3 + 16] = 7;  // the property block's section entry now says spherical data
        std::ofstream(support / "s.rcs", std::ios::binary) << b;
    }
    const std::string note =
        "s.rcs: structured scan (spherical encoding) -- unify or export the project in ReCap Pro first.";
    EXPECT_FALSE(recap::convertToLas(rcp, las, &err, {}));
    EXPECT_EQ(err, note);
    ASSERT_TRUE(recap::writeRcs(support / "t.rcs", test::recapCloud(10, 100, 0, 0, 0), 0, nullptr, &err, {}));
    err.clear();
    EXPECT_TRUE(recap::convertToLas(rcp, las, &err, {}));
    EXPECT_EQ(err, note);
}

// The writer's output pinned byte for byte: a change of the format shows here. ZELT_UPDATE_GOLDEN=1 rewrites
// the pinned files. The project names its folder, so it is written at a fixed place.
TEST(RecapGolden, ASmallScanAndItsProjectAreWrittenByteForByte)
{
    const fs::path folder = "/tmp/zelt_recap_golden";
    fs::remove_all(folder);
    const fs::path rcp = folder / "Site.rcp";
    const fs::path rcs = recap::supportFolder(rcp) / "Site & Co.rcs";
    fs::create_directories(rcs.parent_path());
    test::FixedGuids guids(42);
    recap::RcsInfo info;
    std::string err;
    ASSERT_TRUE(recap::writeRcs(rcs, test::recapCloud(25, 400, 1'000'000, 2'000'000, 50'000, 3), 0, &info, &err, {}));
    ASSERT_TRUE(recap::writeProjectFiles(rcp, "Site & Co", info, &err)) << err;
    const fs::path data = test::sourceDir() / "tests/cloud/data";
    const char* update = std::getenv("ZELT_UPDATE_GOLDEN");
    if (update && *update) {
        fs::copy_file(rcs, data / "recap_small.rcs", fs::copy_options::overwrite_existing);
        fs::copy_file(rcp, data / "recap_small.rcp", fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(bytesOf(rcs), bytesOf(data / "recap_small.rcs"));
    const std::string project = bytesOf(rcp);
    EXPECT_EQ(project, bytesOf(data / "recap_small.rcp"));
    EXPECT_NE(project.find("<NodeName Value=\"Site &amp; Co\" />"), std::string::npos);
    EXPECT_NE(project.find("Site Support\\Site &amp; Co.rcs"), std::string::npos);
    fs::remove_all(folder);
}

TEST(RecapProject, TheArchiveHoldsOneStoredXmlEntry)
{
    test::TempDir dir;
    recap::RcsInfo info;
    info.guid = "0f1e2d3c_4b5a_4978_8a6b_5c4d3e2f1a0b";
    info.center[0] = 10.5;
    info.pointCount = 1;
    for (bool intensity : {false, true}) {
        info.hasIntensity = intensity;
        std::string err;
        ASSERT_TRUE(recap::writeProjectFiles(dir / "P.rcp", "P", info, &err)) << err;
        const std::string zip = bytesOf(dir / "P.rcp");
        ASSERT_GT(zip.size(), 30u);
        const auto u32 = [&](std::size_t at) {
            return std::uint32_t(std::uint8_t(zip[at])) | std::uint32_t(std::uint8_t(zip[at + 1])) << 8 |
                   std::uint32_t(std::uint8_t(zip[at + 2])) << 16 | std::uint32_t(std::uint8_t(zip[at + 3])) << 24;
        };
        const std::uint32_t length = u32(18);
        EXPECT_EQ(zip.size(), length + 178u) << "local header, central directory and end record around the XML";
        EXPECT_EQ(zip.substr(0, 4), std::string("PK\3\4", 4));
        const std::string xml = zip.substr(70, length);
        EXPECT_EQ(u32(14), recap::crc32(xml.data(), xml.size()));
        EXPECT_EQ(xml.rfind("<Autodesk Version=\"1.0\">\n", 0), 0u);
        EXPECT_NE(xml.find("<VoxelTreeRunTime Id=\"{0f1e2d3c_4b5a_4978_8a6b_5c4d3e2f1a0b}\">\n"), std::string::npos);
        EXPECT_NE(xml.find("<Translation x=\"10.5\" y=\"0\" z=\"0\" />"), std::string::npos);
        EXPECT_NE(xml.find(intensity ? "<MaxIntensity Value=\"255\" />" : "<MaxIntensity Value=\"0\" />"),
                  std::string::npos);
        EXPECT_NE(xml.find("<LidarClassification Value=\"0 \" />"), std::string::npos);
        EXPECT_NE(xml.find("<S x=\"0\" y=\"0\" z=\"0\" />"), std::string::npos);
    }
    EXPECT_EQ(recap::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(recap::xmlEscape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
}

}  // namespace

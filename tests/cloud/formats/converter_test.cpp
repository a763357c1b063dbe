/*
 * Checks what a conversion to LAS promises its callers, with PLY as the example. The source is
 * converted into its octree folder, a conversion that is still newer than its source is reused,
 * and an older one is made again. File times decide between these, so the tests set them
 * explicitly. The folder itself can be redirected, and progress reports are brought into the range
 * 0 to 1.
 */
#include "cloud/formats/converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cloud/las_writer_readback.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/formats/ply_reader.h"
#include "support/test_paths.h"

namespace zelt {
namespace {
namespace fs = std::filesystem;
using test::filesIn;

// Creates the parent folders first, since opening a stream does not, and closes the file before
// returning so that its time can be set.
void writeText(const fs::path& p, const std::string& s)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

const char* kPly = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                   "end_header\n1 2 3\n";

// A conversion left beside its source by an earlier version moves into the octree folder with its sidecars and
// is reused there without reading the source.
TEST(ConverterContract, OlderConversionBesideTheSourceMovesInAndIsReused)
{
    test::TempDir dir;
    const fs::path src = dir / "site.ply";
    writeText(src, kPly);
    const fs::path beside = dir / "site.ply.las";
    // This text is no LAS file, so finding it unchanged after the conversion proves that the file
    // was moved and the source was not converted.
    writeText(beside, "older conversion");
    writeText(stationListPath(beside), "stations");
    writeText(normalsSidecarPath(beside), "normals");
    writeText(pointNamesPath(beside), "names");
    // Both files were written moments apart and could carry equal times. Five seconds make the
    // conversion clearly newer, as reuse requires.
    fs::last_write_time(beside, fs::last_write_time(src) + std::chrono::seconds(5));
    EXPECT_EQ(ply::cachedCloudPath(src), beside);

    fs::path las;
    std::string text;
    ASSERT_TRUE(ply::convertToLas(src, las, &text, {})) << text;
    EXPECT_EQ(las, dir / "site.ply.octree" / "site.ply.las");
    EXPECT_EQ(test::readFile(las), "older conversion");
    // The full listing also proves that nothing stays behind beside the source. The names file
    // arrives without ".las" in its name, unlike the normals and the stations.
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"site.ply", "site.ply.octree/site.ply.las",
                                        "site.ply.octree/site.ply.las.normals",
                                        "site.ply.octree/site.ply.las.station.txt", "site.ply.octree/site.ply.names"}));
    EXPECT_EQ(ply::cachedCloudPath(src), las);
}

TEST(ConverterContract, NothingIsOverwrittenByTheMove)
{
    test::TempDir dir;
    const fs::path beside = dir / "a.ply.las";
    writeText(beside, "beside");
    writeText(lasInOctreeFolder(beside), "inside");
    // False covers two outcomes: the target exists already, and both files keep their content, or
    // there is nothing to move.
    EXPECT_FALSE(moveLasIntoOctreeFolder(beside));
    EXPECT_EQ(test::readFile(beside), "beside");
    EXPECT_EQ(test::readFile(lasInOctreeFolder(beside)), "inside");
    EXPECT_FALSE(moveLasIntoOctreeFolder(dir / "absent.ply.las"));
}

// A source touched after its conversion is converted again, and the new file replaces the old one only whole.
TEST(ConverterContract, NewerSourceIsConvertedAgain)
{
    test::TempDir dir;
    const fs::path src = dir / "s.ply";
    writeText(src, kPly);
    fs::path las;
    std::string text;
    ASSERT_TRUE(ply::convertToLas(src, las, &text, {}));
    writeText(src, std::string(kPly).replace(std::string(kPly).find("1 2 3"), 5, "7 8 9"));
    // Rewriting alone may leave the source with the same time as the LAS, which would count as up
    // to date; x = 7 below shows that the new text was read.
    fs::last_write_time(src, fs::last_write_time(las) + std::chrono::seconds(5));
    ASSERT_TRUE(ply::convertToLas(src, las, &text, {}));
    const auto r = test::readLasForTest(las);
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_NEAR(r.x(0), 7, 1e-9);
}

// An octree folder redirected into a work folder takes the converted file there.
TEST(ConverterContract, RedirectedOctreeFolderReceivesTheConversion)
{
    test::TempDir dir;
    const fs::path src = dir / "scan.ply";
    writeText(src, kPly);
    const fs::path work = dir / "work" / "scan.ply.octree";
    mapCloudToOctree(dir / "scan.ply.octree", work);
    fs::path las;
    std::string text;
    const bool ok = ply::convertToLas(src, las, &text, {});
    // The redirection outlives the test's folder, so it is removed before the ASSERT, which would
    // leave the test at once on failure.
    unmapCloudOctree(dir / "scan.ply.octree");
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(las, work / "scan.ply.las");
    EXPECT_TRUE(test::readLasForTest(las).ok);
}

TEST(ConverterContract, ProgressIsClampedAndCarriesThePhase)
{
    std::vector<std::pair<float, std::string>> seen;
    ProgressFn fn = [&](float f, std::string_view p) { seen.emplace_back(f, std::string(p)); };
    ConvertProgress prog(fn, "Reading");
    prog(-1);
    prog(0.5);
    prog(7);
    // NaN compares false with both limits, so a plain clamp could pass it through; it has to be
    // reported as 0.
    prog(std::nan(""));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, 0.f);
    EXPECT_EQ(seen[1].first, 0.5f);
    EXPECT_EQ(seen[2].first, 1.f);
    EXPECT_EQ(seen[3].first, 0.f);
    EXPECT_EQ(seen[1].second, "Reading");
}

}  // namespace
}  // namespace zelt

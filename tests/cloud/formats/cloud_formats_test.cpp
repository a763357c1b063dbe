/*
 * Checks the lookup of a cloud format by file name, the message for an unsupported file, and the
 * point count taken from a source. The lookup needs no files, while the counts come from small
 * files written for the purpose. Unknown, damaged and missing sources have to end as no format or
 * a count of zero, not as an error.
 */
#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/las_writer.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

using zelt::CloudKind;

TEST(CloudFormats, EachUseTakesItsOwnShareOfTheFormats)
{
    struct Case {
        const char* path;
        bool known, dropped, openFlow;
    } cases[] = {
        {"a.LAS", true, true, true},      {"a.laz", true, true, true},  {"s.E57", true, true, true},
        {"m.ply", true, true, true},      {"p.PTX", true, true, true},  {"t.csv", true, false, true},
        {"r.rcs", true, false, true},     {"x.octree", true, false, false},
        {"notes.docx", false, false, false}, {"metadata.json", false, false, false}, {"noext", false, false, false},
    };
    for (const Case& c : cases) {
        const zelt::CloudFormat* f = zelt::cloudFormatFor(c.path);
        ASSERT_EQ(f != nullptr, c.known) << c.path;
        // An unknown format has no fields to look at, and f must not be used past this point when
        // it is null.
        if (!f) continue;
        EXPECT_TRUE(f->loadJob) << c.path << ": the load job takes every format";
        EXPECT_EQ(f->dropped, c.dropped) << c.path;
        EXPECT_EQ(f->openFlow, c.openFlow) << c.path;
        // A format has a converter exactly when it names a LAS suffix and carries no refusal, so
        // these three fields must be changed together.
        EXPECT_EQ(f->convert != nullptr, f->lasSuffix != nullptr && f->refusal == nullptr) << c.path;
    }
}

TEST(CloudFormats, TheRefusalNamesEveryFormatAUserPicks)
{
    EXPECT_EQ(zelt::unsupportedCloudText(), "Unsupported file. Pick a metadata.json, .las, .laz, .e57, .ply, .pts, "
                                            ".ptx, .txt / .xyz / .csv / .asc, .rcp or .rcs file.");
}


TEST(CloudFormats, ASourcesPointCountComesFromItsFormatsHeaderOrScan)
{
    zelt::test::TempDir dir;
    zelt::LasHeaderFields las;
    las.software = "test";
    las.count = 56000;  // only the header: a cut file still says what it promises
    unsigned char header[zelt::kLasHeaderSize];
    zelt::encodeLasHeader(las, header);
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "1.000 2.000 3.000\n";
    // The PLY count is that of the vertices, 7, not of the 2 faces. "notes.docx" holds the same
    // kind of text as the .pts file but counts 0, because the extension chooses the reader before
    // any content matters.
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t points;
    } cases[] = {
        {"cut.las", std::string(reinterpret_cast<const char*>(header), sizeof header), 56000},
        {"mesh.ply", "ply\nformat ascii 1.0\nelement vertex 7\nproperty float x\nproperty float y\nproperty float z\n"
                     "element face 2\nproperty list uchar int vertex_indices\nend_header\n", 7},
        {"scan.pts", "3\n1 2 3\n4 5 6\n7 8 9\n", 3},
        {"points.xyz", lines, 40},
        {"empty.xyz", "\n\n", 0},
        {"broken.ply", "not a ply\n", 0},
        {"short.las", "LASF", 0},
        {"notes.docx", "3\n1 2 3\n", 0},
    };
    for (const Case& c : cases) {
        zelt::test::writeFile(dir / c.name, c.bytes);
        EXPECT_EQ(zelt::sourcePointCount(dir / c.name), c.points) << c.name;
    }
    // A missing file gives 0 as well, so the count alone cannot tell it from an empty one.
    EXPECT_EQ(zelt::sourcePointCount(dir / "missing.e57"), 0u);
}

}  // namespace

#include "cloud/cloud_formats.h"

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
        if (!f) continue;
        EXPECT_TRUE(f->loadJob) << c.path << ": the load job takes every format";
        EXPECT_EQ(f->dropped, c.dropped) << c.path;
        EXPECT_EQ(f->openFlow, c.openFlow) << c.path;
        EXPECT_EQ(f->convert != nullptr, f->lasSuffix != nullptr && f->refusal == nullptr) << c.path;
    }
}

TEST(CloudFormats, TheRefusalNamesEveryFormatAUserPicks)
{
    EXPECT_EQ(zelt::unsupportedCloudText(), "Unsupported file. Pick a metadata.json, .las, .laz, .e57, .ply, .pts, "
                                            ".ptx, .txt / .xyz / .csv / .asc, .rcp or .rcs file.");
}

}  // namespace

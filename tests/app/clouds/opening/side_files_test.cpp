// Files beside a landing cloud: its named points from the first place that answers (the octree's own
// "names.txt", a text cloud's names, "<stem>.names"), in the cloud's local coordinates.
#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "platform/utf8_path.h"
#include "cloud/formats/ascii_layout.h"
#include "cloud/octree/octree_source.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

std::shared_ptr<LoadedOctree> smallCloud()
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = 1000;
    c->cloudMin[1] = 2000;
    c->cloudMin[2] = 10;
    c->points.push_back(OctPoint{0, 0, 0, 1, 2, 3, 0});
    c->filePoints = 1;
    return c;
}

void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

struct AppCloudSideFiles : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
    const CloudSlot& land(std::shared_ptr<LoadedOctree> cloud, const std::filesystem::path& source)
    {
        app->cloudList.addLoadedCloud(std::move(cloud), utf8Of(source));
        return app->cloudList.clouds.back();
    }
};

TEST_F(AppCloudSideFiles, PointNamesComeFromTheFirstFileThatAnswersInLocalCoordinates)
{
    const auto las = dir / "scan.las";
    write(dir / "scan.names", "1001.5 2002 11 Manhole cover\n# a comment\nbad line\n1010 2000 10 Bench mark 7\n");
    const CloudSlot& a = land(smallCloud(), las);
    ASSERT_EQ(a.pointNames.size(), 2u);
    EXPECT_EQ(a.pointNames[0].name, "Manhole cover");
    EXPECT_DOUBLE_EQ(a.pointNames[0].x, 1.5);
    EXPECT_DOUBLE_EQ(a.pointNames[0].y, 2.0);
    EXPECT_DOUBLE_EQ(a.pointNames[0].z, 1.0);
    EXPECT_EQ(a.pointNames[1].name, "Bench mark 7");

    // A text cloud's own names file comes before a ".names" beside it.
    const auto xyz = dir / "survey.xyz";
    write(ascii::namesSidecarPath(xyz), "1000 2000 10 From the text cloud\n");
    write(dir / "survey.names", "1000 2000 10 Not this one\n");
    const CloudSlot& b = land(smallCloud(), xyz);
    ASSERT_EQ(b.pointNames.size(), 1u);
    EXPECT_EQ(b.pointNames[0].name, "From the text cloud");

    // The octree's own names come first of all.
    auto stored = smallCloud();
    stored->source = OctreeSource::make();
    stored->source->setOverride(octree_file::names, std::make_shared<const std::string>("1000 2001 10 Stored\n"));
    write(dir / "other.names", "1000 2000 10 Beside\n");
    const CloudSlot& c = land(stored, dir / "other.las");
    ASSERT_EQ(c.pointNames.size(), 1u);
    EXPECT_EQ(c.pointNames[0].name, "Stored");
    EXPECT_DOUBLE_EQ(c.pointNames[0].y, 1.0);

    // Nothing anywhere: no names, and no error.
    EXPECT_TRUE(land(smallCloud(), dir / "bare.las").pointNames.empty());
}

}  // namespace
}  // namespace zelt

// The view's crops go into the project save: the pack keeps them for the cloud, the octree folder too, and a
// project opened again hides the same points; crops all undone are saved as none.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/project/machinery_frames.h"
#include "app/view/tools/crop_tools.h"
#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "platform/paths.h"
#include "render/crops_file.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// An 11 x 11 grid of file positions 0..10 (z 0): the stored octree folder and the points as loaded.
fs::path gridFolder(const fs::path& dir)
{
    const fs::path folder = dir / "grid.las.octree";
    fs::create_directories(folder);
    // Each point takes 16 bytes, with x at offset 0 and y at offset 4. The bytes not written stay
    // zero, which gives z 0.
    std::string points(121 * 16, '\0');
    for (int i = 0; i < 121; ++i) {
        // Integer division gives the column and the remainder the row: point 24 is x 2, y 2.
        // gridCloud must use the same order, because the tests compare points by index.
        const float x = float(i / 11), y = float(i % 11);
        std::memcpy(&points[std::size_t(i) * 16], &x, 4);
        std::memcpy(&points[std::size_t(i) * 16 + 4], &y, 4);
    }
    OctNode node;
    node.count = 121;
    // The hierarchy is the raw bytes of a single OctNode that holds all 121 points.
    std::string hierarchy(sizeof node, '\0');
    std::memcpy(hierarchy.data(), &node, sizeof node);
    OctreeMetadata meta;
    meta.pointCount = 121;
    test::writeFile(folder / "metadata.json", formatOctreeMetadata(meta));
    test::writeFile(folder / "hierarchy.bin", hierarchy);
    test::writeFile(folder / "points.bin", points);
    // One class byte for each point, so the length has to match the point count.
    test::writeFile(folder / "class.bin", std::string(121, '\2'));
    return folder;
}

// The loaded twin of gridFolder's points, filled in by hand and not read from the source. Each
// call gives fresh points with none hidden, so a hidden point in a reopened cloud must come from
// stored crops.
std::shared_ptr<LoadedOctree> gridCloud(std::shared_ptr<OctreeSource> source)
{
    auto c = std::make_shared<LoadedOctree>();
    c->source = std::move(source);
    for (int i = 0; i < 121; ++i) {
        OctPoint p;
        p.x = float(i / 11);
        p.y = float(i % 11);
        c->points.push_back(p);
    }
    LoadedNode node;
    node.count = 121;
    c->loadedNodes.push_back(node);
    return c;
}

// File x, y 0..10 fill a 100 x 100 view: view pixel = 10 x file position.
CropRecord squareCrop(float x0, float y0, float x1, float y1)
{
    CropRecord r;
    // The last four values are the translation, so clip x = 0.2 * x - 1: file 0 gives -1, file 10
    // gives 1, and file 2 gives -0.6, which is pixel 20 of 100.
    r.fileToClip = {0.2, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    r.viewWidth = r.viewHeight = 100;
    r.hideInside = true;
    r.outline = {x0, y0, x1, y0, x1, y1, x0, y1};
    return r;
}

// A hidden point stays in the array with its x set to NaN, so indices do not shift and the lists
// of two clouds can be compared directly.
std::vector<std::size_t> hiddenPoints(const LoadedOctree& c)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < c.points.size(); ++i)
        if (std::isnan(c.points[i].x)) out.push_back(i);
    return out;
}

// Saves through the same request flags the program uses, then reads the pack back in a second App,
// so that what the first session remembers cannot stand in for what was saved.
struct CropsSave : ::testing::Test {
    test::TempDir dir;
    test::MachineryFrames frames;  // before the App: the UI outlives it
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    void save(const fs::path& target, bool saveAs)
    {
        // Answers the path question without a dialog. The target is captured by value because the
        // callback stays in the project after save() has returned.
        app->project.pickSaveAsPath = [target](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
            done(target.string());
        };
        (saveAs ? app->project.saveAsRequested : app->project.saveRequested) = true;
        // The request is only a flag until a frame acts on it. Without this turn packSave would
        // still be empty and the loop below would end at once.
        frames.turn(*app);
        for (int i = 0; i < 500 && app->project.packSave; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            frames.turn(*app);
        }
        ASSERT_FALSE(app->project.packSave) << "the save landed";
        ASSERT_EQ(app->project.projectMessage, "Project saved.") << app->shared.statusText();
    }
    // The saved cloud as a new session sees it: its points read from the pack, the cloud made current.
    std::vector<std::size_t> reopenedHidden(const fs::path& target)
    {
        auto pack = pack::PackFile::open(target.string());
        EXPECT_TRUE(pack && pack->toc.clouds.size() == 1);
        // EXPECT_TRUE does not leave the function, so this guard keeps the code below from reading
        // clouds[0] of a pack that is absent or has none.
        if (!pack || pack->toc.clouds.size() != 1) return {};
        App fresh;
        auto cloud = gridCloud(OctreeSource::forPack(pack, pack->toc.clouds[0]));
        // No crop is applied by hand here; adding the cloud is what brings in those stored with
        // its source.
        fresh.cloudList.addLoadedCloud(cloud, "/data/grid.las");
        EXPECT_EQ(fresh.cloudList.current, cloud);
        return hiddenPoints(*cloud);
    }
};

TEST_F(CropsSave, ASavedCropHidesTheSamePointsWhenTheProjectOpensAgain)
{
    const fs::path folder = gridFolder(dir.path());
    auto cloud = gridCloud(OctreeSource::forFolder(folder.string()));
    app->cloudList.addLoadedCloud(cloud, "/data/grid.las");
    ASSERT_EQ(app->cloudList.current, cloud);
    const CloudSlot& slot = app->cloudList.clouds[0];
    app->view.applyStoredCrops(app->shared, cloud, {squareCrop(15, 15, 65, 65)},
                               cropFileToView(cloud->cloudMin, slot.shift, slot.pose));
    const std::vector<std::size_t> hidden = hiddenPoints(*cloud);
    // Pixels 15 to 65 are file positions 1.5 to 6.5, so 2 to 6 on each axis: 5 x 5 = 25 points.
    // The half steps keep points off the outline's edge.
    ASSERT_EQ(hidden.size(), 25u) << "file x, y 2..6 inside the square";

    const fs::path target = dir / "site.zelta";
    save(target, true);
    std::vector<CropRecord> beside;
    ASSERT_TRUE(readCropsFile(folder, beside)) << "the octree folder keeps the crops too";
    EXPECT_EQ(beside.size(), 1u);
    EXPECT_EQ(reopenedHidden(target), hidden);

    // Undone and saved again: the project keeps no crop.
    app->view.undoLastCrop(app->shared, app->cloudList.current);
    ASSERT_TRUE(hiddenPoints(*cloud).empty());
    // A plain save, which goes to the path the save-as has set. An empty result afterwards shows
    // that the earlier crop was replaced in the pack and did not linger.
    save(target, false);
    EXPECT_TRUE(reopenedHidden(target).empty());
}

}  // namespace
}  // namespace zelt

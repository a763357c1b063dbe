// The frame loop's publication of the surfaces for the headset: only while a VR session runs, once per change of
// the surfaces, the layers, the section or the contours' look, and never again while nothing changed.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "cloud/loaded_octree.h"

#include <mutex>

namespace zelt {
namespace {

// Steps the frame loop's VR pass by hand over a one-triangle scene, with vrRunning set directly.
// Each pass is judged by the published generation, which tells whether a rebuild happened, and by
// the point count, which tells what it contained.
struct HeadsetSurfaces : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        app->cloudList.current = std::make_shared<LoadedOctree>();  // a session runs over a cloud
        Surface3d s;
        s.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        s.triangles = {{0, 1, 2}};
        s.rebuildBoundaryEdges();
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {s};
    }
    std::int64_t generation() { return app->shared.surfaceDisplayGeneration.load(); }
    std::size_t points()
    {
        std::lock_guard lock(app->shared.surfaceDisplayMutex);
        return app->shared.surfacePointVertices.size();
    }
};

TEST_F(HeadsetSurfaces, TheFrameLoopPublishesOnlyWhileASessionRunsAndOnlyWhenSomethingChanged)
{
    app->vr.carryOutVrRequests();
    EXPECT_EQ(generation(), 0) << "no session: nothing is built";

    app->shared.vrRunning = 1;
    app->vr.carryOutVrRequests();
    ASSERT_EQ(generation(), 1);
    EXPECT_EQ(points(), 3u);
    {
        std::lock_guard lock(app->shared.surfaceDisplayMutex);
        // Each edge brings its own two end points, so 3 edges give 6 vertices with none shared.
        EXPECT_EQ(app->shared.surfaceLineVertices.size(), 6u) << "the triangle's three outline edges";
    }
    app->vr.carryOutVrRequests();
    EXPECT_EQ(generation(), 1) << "nothing changed: nothing rebuilt";

    struct Change {
        const char* what;
        std::function<void()> make;
        // Expected after this change on top of the earlier ones, so the order of the entries
        // matters.
        std::size_t points;
    } changes[] = {
        {"a surface edit", [&] {
             std::lock_guard lock(app->shared.surfacesMutex);
             // No triangle uses this fourth vertex, yet it counts as a point: 3 becomes 4.
             app->shared.surfaces[0].vertices.push_back({0, 1, 0});
             app->shared.surfacesRevision.fetch_add(1);
         }, 4},
        {"the surface's layer switched off", [&] {
             std::lock_guard lock(app->shared.layersMutex);
             // A failure here leaves only this lambda; the loop below still runs its checks.
             ASSERT_FALSE(app->shared.layers.empty());
             app->shared.layers[0].visible = false;
             // Hiding the layer still raises the generation: an empty set is published in place of
             // the old points.
             ++app->shared.layerRevision;
         }, 0},
        {"the contours' look", [&] {
             {
                 std::lock_guard lock(app->shared.layersMutex);
                 // layerRevision stays as it is, so the contour revision below is the only counter
                 // that moves; the 4 points show the layer's visibility was read afresh.
                 app->shared.layers[0].visible = true;
             }
             ++app->view.contourStyleRevision;
         }, 4},
    };
    std::int64_t expected = 1;
    for (const Change& c : changes) {
        c.make();
        app->vr.carryOutVrRequests();
        // One pass per change must give exactly one step: 2, 3, then 4.
        EXPECT_EQ(generation(), ++expected) << c.what;
        EXPECT_EQ(points(), c.points) << c.what;
    }
}

}  // namespace
}  // namespace zelt

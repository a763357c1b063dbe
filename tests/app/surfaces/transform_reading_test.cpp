// "Transform to 3D surface" meshes the points selected when it was pressed, whatever the live point array
// becomes while it runs, and lands only on the cloud as it read it.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/surfaces/jobs_pump.h"
#include "app/surfaces/part.h"
#include "app/surfaces/view_surfaces.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "render/vr_point_dirty.h"

#include <thread>

namespace zelt {
namespace {

using TransformReading = test::AppFixture;

// A flat 8 x 8 m grid of points every 0.1 m, its colour by column.
std::shared_ptr<LoadedOctree> siteCloud()
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (int j = 0; j < 80; ++j)
        for (int i = 0; i < 80; ++i)
            cloud->points.push_back({i * 0.1f, j * 0.1f, 0.02f * float(i % 7), std::uint8_t(i), 110, 120, 255});
    return cloud;
}

// The points of the box 0..2 m x 0..2 m are the selection (as a box in top view leaves it).
void selectBox(App& app)
{
    std::lock_guard lock(app.shared.pointSelectionMutex);
    const std::vector<OctPoint>& points = app.cloudList.current->points;
    app.shared.pointSelectionMask.assign(points.size(), 0);
    std::int32_t count = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (points[k].x <= 2.0f && points[k].y <= 2.0f) app.shared.pointSelectionMask[k] = 1, ++count;
    app.shared.selectedPointCount = count;
    ++app.shared.selectionGeneration;
}

std::size_t surfaceCount(App& app)
{
    std::lock_guard lock(app.shared.surfacesMutex);
    return app.shared.surfaces.size();
}

// The worker runs on its own thread; however busy the machine, ctest's timeout stops a hang.
void waitForWorker(const SurfaceJob& job)
{
    while (!job.done.load() && job.running.load()) std::this_thread::yield();
}

TEST_F(TransformReading, TheSurfaceIsOfThePointsSelectedAtThePressWhateverTheArrayBecomesMeanwhile)
{
    app->cloudList.current = siteCloud();
    selectBox(*app);
    SurfacesPanel& panel = app->surfacesPanel;
    ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
    panel.clearPointSelection();
    {
        // Rewritten in place under the same indices and grown, as a full-detail region move does (it moves no
        // point generation): the box's indices now hold points 400 m away.
        const auto points = lockPointsForEdit(app->shared);
        for (OctPoint& p : app->cloudList.current->points) p.x += 400.0f;
        app->cloudList.current->points.resize(app->cloudList.current->points.size() * 4, OctPoint{401, 1, 0, 0, 0, 0, 255});
    }
    waitForWorker(app->viewSurfaces.job);
    app->viewSurfaces.finishSurfaceJob();
    ASSERT_EQ(surfaceCount(*app), 1u) << app->viewSurfaces.job.message;
    EXPECT_EQ(app->viewSurfaces.job.message.rfind("3D surface created: ", 0), 0u) << app->viewSurfaces.job.message;
    std::lock_guard lock(app->shared.surfacesMutex);
    const Surface3d& surface = app->shared.surfaces.front();
    ASSERT_GE(surface.triangles.size(), 2u);
    for (const glm::dvec3& v : surface.vertices) {
        ASSERT_GE(v.x, -0.05) << "every vertex lies over the box that was selected";
        ASSERT_LE(v.x, 2.05);
        ASSERT_GE(v.y, -0.05);
        ASSERT_LE(v.y, 2.05);
    }
}

TEST_F(TransformReading, ACloudThatChangedWhileItRanGetsNoSurfaceAndASentence)
{
    struct Case {
        const char* change;
        void (*apply)(App&);
        bool lands;
    } cases[] = {
        {"nothing", [](App&) {}, true},
        {"a point edit", [](App& a) { markPointsDirty(a.shared, a.cloudList.current->points.size(), {}, true); }, false},
        {"the cloud moved", [](App& a) { a.cloudList.clouds.front().pose[12] += 2; }, false},
        {"the cloud closed", [](App& a) { a.cloudList.clouds.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        app->cloudList.clouds.clear();
        CloudSlot slot;
        slot.id = 7;
        slot.name = "site";
        slot.octree = siteCloud();
        app->cloudList.clouds.push_back(slot);
        app->cloudList.selectedCloud = 0;
        app->cloudList.current = slot.octree;
        selectBox(*app);
        const std::size_t before = surfaceCount(*app), undoSteps = app->document.history.undoStack.size();
        ASSERT_TRUE(app->surfacesPanel.startSurfaceJob(app->cloudList.current, false));
        app->surfacesPanel.clearPointSelection();
        waitForWorker(app->viewSurfaces.job);
        c.apply(*app);
        // The frame's own pump lands or refuses it.
        pumpSurfaceJobs(*app);
        const SurfaceJob& job = app->viewSurfaces.job;
        EXPECT_FALSE(job.running.load());
        if (c.lands) {
            EXPECT_EQ(surfaceCount(*app), before + 1);
            EXPECT_EQ(job.message.rfind("3D surface created: ", 0), 0u) << job.message;
            continue;
        }
        EXPECT_EQ(surfaceCount(*app), before);
        EXPECT_EQ(app->document.history.undoStack.size(), undoSteps) << "nothing was drawn";
        EXPECT_EQ(job.message, "Transform: the cloud changed while it ran -- nothing was drawn; run it again.");
        EXPECT_EQ(app->shared.statusText(), job.message);
    }
}

// Selected drawing lines bound the surface only where they close: an open line anywhere would make half the
// plane "inside" and stretch the surface from the box out to it.
TEST_F(TransformReading, SelectedLinesBoundTheSurfaceOnlyWhereTheyCloseALoop)
{
    using Line = std::array<glm::dvec3, 2>;
    const std::vector<Line> square = {Line{glm::dvec3(0.5, 0.5, 0), glm::dvec3(1.5, 0.5, 0)},
                                      Line{glm::dvec3(1.5, 0.5, 0), glm::dvec3(1.5, 1.5, 0)},
                                      Line{glm::dvec3(1.5, 1.5, 0), glm::dvec3(0.5, 1.5, 0)},
                                      Line{glm::dvec3(0.5, 1.5, 0), glm::dvec3(0.5, 0.5, 0)}};
    const Line farAway{glm::dvec3(7.5, -20, 0), glm::dvec3(7.5, 30, 0)};
    struct Case {
        const char* lines;
        std::vector<Line> selected;
        double lo, hi;          // every vertex lies within lo..hi in x and y
        const char* leftOut;    // the sentence of the lines left out, or none
    } cases[] = {
        {"none", {}, -0.05, 2.05, nullptr},
        {"one open line far from the box", {farAway}, -0.05, 2.05,
         " 1 selected line was left out of the boundary: it closes no loop, and only closed lines bound a surface."},
        {"a closed square inside the box", square, 0.45, 1.55, nullptr},
        {"the square and the far line", [&] { auto l = square; l.push_back(farAway); return l; }(), 0.45, 1.55,
         " 1 selected line was left out of the boundary: it closes no loop, and only closed lines bound a surface."},
        {"two lines of an open corner", {square[0], square[1]}, -0.05, 2.05,
         " 2 selected lines were left out of the boundary: they close no loop, and only closed lines bound a surface."},
    };
    app->cloudList.current = siteCloud();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        {
            std::lock_guard edit(app->shared.editMutex);
            app->shared.lines.clear();
            app->shared.selectedLines.clear();
            for (const Line& l : c.selected) {
                LineRecord r;
                r.a = l[0], r.b = l[1];
                app->shared.selectedLines.push_back(std::int32_t(app->shared.lines.size()));
                app->shared.lines.push_back(r);
            }
        }
        selectBox(*app);
        const std::size_t before = surfaceCount(*app);
        ASSERT_TRUE(app->surfacesPanel.startSurfaceJob(app->cloudList.current, false));
        app->surfacesPanel.clearPointSelection();
        waitForWorker(app->viewSurfaces.job);
        pumpSurfaceJobs(*app);
        const std::string& message = app->viewSurfaces.job.message;
        ASSERT_EQ(surfaceCount(*app), before + 1) << message;
        EXPECT_EQ(message.rfind("3D surface created: ", 0), 0u) << message;
        if (c.leftOut) EXPECT_NE(message.find(c.leftOut), std::string::npos) << message;
        else EXPECT_EQ(message.find("left out"), std::string::npos) << message;
        EXPECT_EQ(app->shared.statusText(), message);
        std::lock_guard lock(app->shared.surfacesMutex);
        const Surface3d& surface = app->shared.surfaces.back();
        ASSERT_GE(surface.triangles.size(), 2u);
        for (const auto& t : surface.triangles)
            for (std::uint32_t v : t) {
                const glm::dvec3& p = surface.vertices.at(v);
                ASSERT_TRUE(p.x >= c.lo && p.x <= c.hi && p.y >= c.lo && p.y <= c.hi)
                    << "a triangle's corner at " << p.x << " " << p.y << " lies off the area the selection bounds";
            }
    }
}

// A press of "Transform to 3D surface" that cannot start says why on the status line; the selection stays for
// the next press.
TEST_F(TransformReading, APressThatCannotStartSaysWhyAndLeavesTheSelection)
{
    app->cloudList.current = siteCloud();
    selectBox(*app);
    SurfaceJob& job = app->viewSurfaces.job;
    const std::int32_t selected = app->shared.selectedPointCount;
    // A preview-mesh job in flight (the button shows then, the job's bar does not).
    job.running.store(true);
    job.pendingIsPreview = true;
    EXPECT_FALSE(app->surfacesPanel.startSurfaceJob(app->cloudList.current, false));
    EXPECT_EQ(app->shared.statusText(), "Transform: the preview mesh is still being built -- press again once it shows.");
    EXPECT_EQ(job.message, app->shared.statusText());
    EXPECT_EQ(app->shared.selectedPointCount, selected);
    job.running.store(false);
    job.pendingIsPreview = false;

    EXPECT_FALSE(app->surfacesPanel.startSurfaceJob(nullptr, false));
    EXPECT_EQ(app->shared.statusText(), "Transform: there is no cloud to mesh -- open one and select its points.");

    ASSERT_TRUE(app->surfacesPanel.startSurfaceJob(app->cloudList.current, false));
    waitForWorker(job);
    pumpSurfaceJobs(*app);
    EXPECT_EQ(job.message.rfind("3D surface created: ", 0), 0u) << job.message;
}

}  // namespace
}  // namespace zelt

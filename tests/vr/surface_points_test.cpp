// Moving 3D-surface vertices with the right trigger: the grab locks the drag to the surface's normal, a move is
// one surface undo step and a press without a move none; locked or hidden layers and locked boundary points
// cannot be grabbed, and with a section slab only vertices inside it are hovered.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/session_record.h"
#include "vr/surface_points.h"
#include "vr/tool_actions.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// One flat surface in the plane z = 0: three corners and vertex 3 inside them, so the normal at
// any vertex runs along z.
struct SurfaceFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        s.frameScale = 1.0f;  // hover radius 0.02
        shared.vrShowSurfOverlay.store(1);
        Surface3d tin;
        tin.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0}};
        tin.triangles = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
        // These edges name vertices 0, 1 and 2 but not 3, so locking the boundary must leave
        // vertex 3 movable.
        tin.boundaryEdges = {{0, 1}, {1, 2}, {0, 2}};
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces = {tin};
    }
    void frame(bool trigger, const glm::vec3& tip)
    {
        // The old sample is saved before the new one is written; a press or release exists only as
        // a difference between the two. Markers are emptied as well, so their count after the call
        // belongs to this frame alone.
        s.buttons.prev = s.buttons.now;
        s.buttons.now.trigger[1] = trigger;
        s.tipWorld[1] = tip;
        s.markers.markers.clear();
        runSurfacePoints(s);
    }
    glm::dvec3 vertex(std::size_t i)
    {
        std::lock_guard lock(shared.surfacesMutex);
        return shared.surfaces[0].vertices[i];
    }
    // Number of recorded undo steps.
    std::size_t steps()
    {
        std::lock_guard lock(shared.vrEditMutex);
        return shared.vrEdits.size();
    }
};

TEST_F(SurfaceFixture, AGrabDragsAlongTheNormalAndAMoveIsOneStep)
{
    // The tip is about 0.011 from vertex 3, inside the 0.02 hover radius.
    frame(false, {0.305f, 0.3f, 0.01f});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, 3);
    EXPECT_EQ(s.markers.markers.size(), 1u);
    frame(true, {0.305f, 0.3f, 0.01f});
    ASSERT_TRUE(s.surfaceGrab.grabbing);
    EXPECT_EQ(s.hudToast, "Surface point: locked to the surface normal (R stick = free)");
    // The tip is projected onto the normal through the vertex's starting place, so z becomes the
    // tip's own 0.25. Adding the tip's motion since the press, from 0.01 to 0.25, would give 0.24
    // instead.
    frame(true, {0.6f, 0.1f, 0.25f});
    EXPECT_NEAR(vertex(3).x, 0.3, 1e-6) << "sideways motion is ignored while locked to the normal";
    EXPECT_NEAR(vertex(3).z, 0.25, 1e-6);
    frame(false, {0.6f, 0.1f, 0.25f});
    EXPECT_FALSE(s.surfaceGrab.grabbing);
    ASSERT_EQ(steps(), 1u);
    {
        std::lock_guard lock(shared.vrEditMutex);
        EXPECT_EQ(shared.vrEdits[0].kind, 3);
        // The step carries the surfaces as they were before the grab, not as they were on the last
        // frame of the drag.
        EXPECT_NEAR(shared.vrEdits[0].surfacesBefore[0].vertices[3].z, 0.0, 1e-12);
    }

    frame(true, {0.3f, 0.3f, 0.25f});
    vrToolStep(s, 15, 1);  // the right stick's Select line frees the drag
    EXPECT_EQ(s.hudToast, "Surface point: free move");
    frame(false, {0.3f, 0.3f, 0.25f});
    EXPECT_EQ(steps(), 1u) << "a press and release without a move records nothing";
}

TEST_F(SurfaceFixture, LockedLayersBoundaryPointsAndSlabsKeepVerticesOutOfReach)
{
    {
        // The block frees the mutex again before frame() runs the code that works on the surfaces.
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces[0].boundaryLocked = true;
    }
    frame(false, {0.005f, 0, 0});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, -1) << "a boundary vertex with the boundary locked";
    // Vertex 3 belongs to no boundary edge, so the same lock does not affect it.
    frame(false, {0.3f, 0.3f, 0});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, 3);
    {
        std::lock_guard lock(shared.layersMutex);
        shared.layers[0].locked = 1;
    }
    frame(false, {0.3f, 0.3f, 0});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, -1) << "the surface's layer is locked";
    {
        // Unlocked again so that the miss further down can only come from the slab.
        std::lock_guard lock(shared.layersMutex);
        shared.layers[0].locked = 0;
    }
    shared.sectionEnabled.store(1);
    // 1 takes the slab from a work plane; the next test uses 0 for the section panel's own slab.
    shared.sectionRelPlane.store(1);
    {
        std::lock_guard lock(shared.workPlanesMutex);
        WorkPlane plane;  // a slab 0.1 thick at z = 0.5
        // Element 14 is the z of the translation in a column-major 4x4 matrix.
        plane.frame[14] = 0.5;
        plane.slabOn = 1;
        plane.slabThick = 0.1f;
        shared.workPlanes.push_back(plane);
    }
    frame(false, {0.3f, 0.3f, 0});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, -1) << "outside the section slab";
}

TEST_F(SurfaceFixture, TheSectionPanelsOwnSlabKeepsVerticesOutsideItFromHoverAndGrab)
{
    LoadedOctree cloud;
    // A minimum of -1 instead of 0 tells a position counted from the box apart from one counted
    // from the origin: the latter would put the slab at 1.2 .. 1.4 and miss the vertex at x = 0.3.
    cloud.boundsMin[0] = cloud.boundsMin[1] = cloud.boundsMin[2] = -1.0f;
    s.cloud = &cloud;
    shared.sectionEnabled.store(1);
    shared.sectionRelPlane.store(0);
    shared.sectionAxis.store(0);  // across X, 0.2 thick, centred 1.3 above the box's minimum: x = 0.2 .. 0.4
    shared.sectionPosM.store(1.3f);
    shared.sectionThickness.store(0.2f);
    frame(false, {0.005f, 0.0f, 0.0f});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, -1) << "the corner at x = 0 lies outside the slab";
    frame(true, {0.005f, 0.0f, 0.0f});
    EXPECT_FALSE(s.surfaceGrab.grabbing) << "nothing hovered, nothing grabbed";
    frame(false, {0.3f, 0.3f, 0.0f});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, 3) << "the middle vertex at x = 0.3 lies inside";
    // The same tip as in the first frame now finds corner 0, which shows that it was within reach
    // all along and that the slab alone kept it out.
    shared.sectionEnabled.store(0);
    frame(false, {0.005f, 0.0f, 0.0f});
    EXPECT_EQ(s.surfaceGrab.hoveredVertex, 0) << "without the section every vertex is in reach";
}

}  // namespace
}  // namespace zelt

// Faces into a 3D surface: two faces sharing a side give one surface without that side in its outline, the
// point cap sets the flag, a tilted face grids in its own plane, and the replacement is one undo step that a
// face changed meanwhile refuses.
#include <gtest/gtest.h>
#include "scene/undo_stack.h"

#include <glm/geometric.hpp>

#include "model/face_to_surface.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Corners run counter-clockwise seen from above; the normal keeps its default.
Face square(double x0, double y0, double size, double z = 0)
{
    Face f;
    f.vertices = {{x0, y0, z}, {x0 + size, y0, z}, {x0 + size, y0 + size, z}, {x0, y0 + size, z}};
    return f;
}

TEST(FaceToSurface, TwoFacesSharingASideBecomeOneSurfaceWithoutThatSideInItsOutline)
{
    // The squares meet at x = 2, where their corners are equal exactly.
    const std::vector<Face> faces{square(0, 0, 2), square(2, 0, 2)};
    Surface3d s;
    ASSERT_TRUE(surfaceFromFaces(faces, FaceGridFrame{}, true, 0.5, 0.5, s));
    // The six distinct corners alone would make four triangles, so more than 20 shows that points
    // were added.
    EXPECT_GT(s.triangles.size(), 20u);
    for (const auto& e : s.boundaryEdges) {
        // An outline edge on the shared side would have its middle at x = 2. The limits on y leave
        // out edges that cross x = 2 along the bottom or top, which do belong to the outline.
        const glm::dvec3 mid = (s.vertices[e[0]] + s.vertices[e[1]]) * 0.5;
        EXPECT_FALSE(std::abs(mid.x - 2) < 1e-9 && mid.y > 0.01 && mid.y < 1.99) << "the shared side is interior";
    }
    for (const glm::dvec3& v : s.vertices) EXPECT_NEAR(v.z, 0, 1e-9);
}

TEST(FaceToSurface, TheGridStopsAtItsCapAndATiltedFaceGridsInItsOwnPlane)
{
    std::vector<FaceGridPoint> points;
    std::vector<FaceGridEdge> edges;
    bool tooMany = false;
    // Reaching the cap is no failure here: the call returns true, sets the flag and keeps the
    // points up to the limit. surfaceFromFaces refuses the same face below.
    ASSERT_TRUE(gridFacesOnPlane({square(0, 0, 100)}, FaceGridFrame{}, 0.5, kFaceGridPointLimit, points, edges, tooMany));
    EXPECT_TRUE(tooMany);
    EXPECT_EQ(points.size(), kFaceGridPointLimit);
    Surface3d none;
    EXPECT_FALSE(surfaceFromFaces({square(0, 0, 100)}, FaceGridFrame{}, false, 0.5, 0.5, none));

    Face tilted;
    tilted.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 3, 3}, {0, 3, 3}};  // rises 45 degrees along y
    tilted.normal = glm::normalize(glm::dvec3(0, -1, 1));
    // The vectors and the flag still hold the capped run, so this also checks that the call resets
    // them.
    ASSERT_TRUE(gridFacesOnPlane({tilted}, FaceGridFrame{}, 0.5, kFaceGridPointLimit, points, edges, tooMany));
    EXPECT_FALSE(tooMany);
    // The tilted face lies in the plane z = y.
    for (const FaceGridPoint& p : points) EXPECT_NEAR(p.position.z, p.position.y, 1e-9);
}

TEST(FaceToSurface, ReplacingTheFacesIsOneUndoStepAndAFaceChangedMeanwhileRefusesIt)
{
    VrShared shared;
    UndoHistory history;
    shared.faces = {square(0, 0, 2), square(10, 0, 2), square(2, 0, 2)};
    const std::vector<std::int32_t> indices{0, 2};
    std::vector<FaceSignature> signatures;
    // A signature is the vertex count and the first vertex, so moving that vertex by 0.01 below is
    // enough for a refusal.
    for (std::int32_t i : indices) signatures.push_back({4, shared.faces[std::size_t(i)].vertices[0]});
    std::vector<Face> faces;
    ASSERT_TRUE(collectSignedFaces(shared, indices, signatures, faces));
    Surface3d s;
    ASSERT_TRUE(surfaceFromFaces(faces, FaceGridFrame{}, true, 0.5, 0.5, s));

    shared.faces[2].vertices[0].x += 0.01;
    EXPECT_FALSE(replaceFacesWithSurface(shared, history, indices, signatures, s));
    EXPECT_FALSE(collectSignedFaces(shared, indices, signatures, faces));
    EXPECT_TRUE(history.undoStack.empty());
    shared.faces[2].vertices[0].x -= 0.01;

    ASSERT_TRUE(replaceFacesWithSurface(shared, history, indices, signatures, s));
    ASSERT_EQ(shared.faces.size(), 1u);
    // Faces 0 and 2 are gone, and the untouched square at x = 10 has moved up to index 0.
    EXPECT_EQ(shared.faces[0].vertices[0].x, 10);
    EXPECT_EQ(shared.surfaces.size(), 1u);
    ASSERT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(history.undoStack[0].kind, UndoFacesAndSurfaces);
    ASSERT_TRUE(history.undo([&](const UndoStep& step, bool undo) { applyUndoStep(shared, history, step, undo); }));
    // One undo brings back both faces and removes the surface.
    EXPECT_EQ(shared.faces.size(), 3u);
    EXPECT_TRUE(shared.surfaces.empty());
}

}  // namespace
}  // namespace zelt

// Delete over the view without a window, through the program's deletion: a selected vertex leaves a polyline
// that keeps enough points and deletes one that does not, the shared corner of four lines takes all four, and a
// deleted line takes the face along it and the surface's break line on it in the same undo step.
#include <algorithm>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace zelt {
namespace {

using SelectionDelete = test::AppFixture;

// Builds small scenes straight in the app's shared state, selects something, calls the view's
// deleteSelection and reads the result back from the same state. The drawing goes in through
// editDrawing, while faces, surfaces and the line selection are written under their own mutexes.
// Every deletion is judged twice: by what is left in the scene and by how far the undo stack has
// grown. Counts is the snapshot both tests compare, so no expectation on the drawing has to hold
// its lock.
struct Counts {
    std::size_t entities = 0, points = 0, pointsOfFirst = 0;
};

// Copies the sizes out while stateMutex is held. An empty drawing gives 0 for pointsOfFirst,
// because front() on an empty vector is undefined.
Counts counts(App& app)
{
    std::lock_guard lock(app.shared.stateMutex);
    const draw::Drawing& d = app.shared.drawing;
    Counts c{d.entities.size(), d.points.size(), d.entities.empty() ? 0 : d.entities.front().pts.size()};
    return c;
}

TEST_F(SelectionDelete, ASelectedVertexLeavesALongEnoughPolylineAndDeletesAShortOneOrTheLinesAtIt)
{
    struct Case {
        const char* name;
        int kind;  // 0 a 5-point open polyline, 1 a 2-point open one, 2 a 3-point closed one, 3 four lines at a corner
        int vertex;
        Counts after;
    };
    // Removing one of 5 points leaves one entity with 4, and the drawing holds those 4 points as
    // well. An open polyline cut to 1 point or a closed one cut to 2 goes entirely, and its
    // remaining points go with it.
    const Case cases[] = {
        {"middle vertex of a 5-point polyline", 0, 2, {1, 4, 4}},
        {"a vertex of a 2-point polyline", 1, 0, {0, 0, 0}},
        {"a vertex of a 3-point closed polyline", 2, 1, {0, 0, 0}},
        {"the shared corner of four lines", 3, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> ids;
        app->shared.editDrawing([&](draw::Drawing& d) {
            d.clear();
            auto at = [&](double x, double y) { return d.weldPoint({x, y, 0}, 1e-9, "0"); };
            if (c.kind == 3) {
                ids.push_back(at(0, 0));
                // Only the corner's id is kept in ids, so vertex has to be 0 for this kind. All
                // four lines start at that same id, which is what lets one selected point reach
                // them all.
                for (auto [x, y] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}}) d.addLine(ids[0], at(x, y), "0");
            } else {
                const int n = c.kind == 0 ? 5 : c.kind == 1 ? 2 : 3;
                // The y value alternates between 0 and 1, giving (0,0), (1,1), (2,0) and so on, so
                // the closed case is a real triangle and not three points in a row.
                for (int i = 0; i < n; ++i) ids.push_back(at(i, i % 2));
                d.addPolyline(ids, c.kind == 2, "0");
            }
            return true;
        });
        app->commands.cadView.selectedPointIds() = {ids[std::size_t(c.vertex)]};
        // Taken after the scene is built, so the difference of one below counts the deletion
        // alone.
        const std::size_t steps = app->document.history.undoStack.size();
        EXPECT_TRUE(app->view.deleteSelection()) << c.name;
        const Counts got = counts(*app);
        EXPECT_EQ(got.entities, c.after.entities) << c.name;
        EXPECT_EQ(got.points, c.after.points) << c.name;
        EXPECT_EQ(got.pointsOfFirst, c.after.pointsOfFirst) << c.name;
        EXPECT_TRUE(app->commands.cadView.selectedPointIds().empty()) << c.name;
        EXPECT_EQ(app->document.history.undoStack.size(), steps + 1) << c.name;
    }
    // The last case left the selection empty, so this call has nothing to delete: it must return
    // false and add no undo step.
    const std::size_t steps = app->document.history.undoStack.size();
    EXPECT_FALSE(app->view.deleteSelection()) << "nothing selected";
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
}

TEST_F(SelectionDelete, ALineTakesItsFaceAndTheSurfaceBreakLineOnItAndOneUndoBringsAllBack)
{
    const glm::dvec3 a(0, 0, 0), b(4, 0, 0), c(4, 4, 0), d(0, 4, 0);
    app->shared.editDrawing([&](draw::Drawing& dr) {
        auto at = [&](const glm::dvec3& p) { return dr.weldPoint(p, 1e-9, "0"); };
        // This line is entity 0, the one selected further down; the line from x = 10 to 12 is
        // there to survive.
        dr.addLine(at(a), at(b), "0");
        dr.addLine(at({10, 0, 0}), at({12, 0, 0}), "0");
        return true;
    });
    Face square;
    // The corner lies at x = 4.0005 while the line ends at 4, so an exact comparison of
    // coordinates would miss this face.
    square.vertices = {a, b + glm::dvec3(0.0005, 0, 0), c, d};  // within 1 mm of the line's ends
    Face apart;
    apart.vertices = {{20, 0, 0}, {24, 0, 0}, {24, 4, 0}};
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {square, apart};
    }
    // A 5 x 5 grid with x from 0 to 4 and y from -2 to 2, vertex index j * 5 + i. The row j = 2
    // (vertices 10 to 14) has y = 0 and runs along the line from a to b.
    Surface3d grid;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) grid.vertices.push_back({double(i), double(j) - 2.0, 0.0});
    for (std::uint32_t j = 0; j < 4; ++j)
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t v = j * 5 + i;
            // Two triangles per cell share the diagonal from v to v + 6: for i = 1, j = 2, v is 11
            // and they are 11, 12, 17 and 11, 17, 16.
            grid.triangles.push_back({v, v + 1, v + 6});
            grid.triangles.push_back({v, v + 6, v + 5});
        }
    grid.rebuildBoundaryEdges();
    // Stored from b to a, against the direction of the drawn line, so the match must not depend on
    // which end comes first.
    grid.breakLines.push_back({b, a});
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {grid};
    }
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};
    }
    const std::size_t steps = app->document.history.undoStack.size();
    ASSERT_TRUE(app->view.deleteSelection());
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1) << "one step for line, face and surface";
    EXPECT_EQ(counts(*app).entities, 1u);
    {
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces.size(), 1u);
        // Three vertices tell the triangle from the square, which has four.
        EXPECT_EQ(app->shared.faces[0].vertices.size(), 3u) << "the face off the line stays";
    }
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        EXPECT_TRUE(app->shared.surfaces[0].breakLines.empty());
    }
    // A single undo has to restore the line, the face and the break line together; a deletion
    // split over several steps would fail the checks that follow.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(counts(*app).entities, 2u);
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_EQ(app->shared.faces.size(), 2u);
    }
    std::lock_guard lock(app->shared.surfacesMutex);
    EXPECT_EQ(app->shared.surfaces[0].breakLines.size(), 1u);
}

}  // namespace
}  // namespace zelt

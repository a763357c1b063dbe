// One selected curve in the Properties panel: typed sizes and angles move its Points or set its fields, each
// accepted value is one undo step, and a value outside its field's bound changes nothing.
#include "ui/properties_panel_harness.h"
#include <imgui.h>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelt::ui {
namespace {

// Drives the Properties panel for one curve: a factory builds the entity, the constructor selects
// it, and `draw` takes a new snapshot of the scene on every frame. The tests type into fields or
// click them by their ids, then read the entity, its Points and the undo stack back from the
// scene. Because the snapshot is retaken, the next frame shows what the last edit wrote, and a
// test may change `selection` and call frames() to have the panel follow.
struct EntityPanel : test::PropertiesPanelHarness {
    std::uint32_t id = 0;
    ViewSelection selection;
    explicit EntityPanel(const std::function<std::uint32_t(draw::Drawing&)>& make)
    {
        // The id is kept while the drawing is being edited; a factory that returns 0 makes the
        // edit report false.
        vr.editDrawing([&](draw::Drawing& d) { return (id = make(d)) != 0; });
        {
            // Both locks end with this block, so the first frames below are drawn with neither of
            // them held by this thread.
            std::lock_guard edit(vr.editMutex);
            std::lock_guard state(vr.stateMutex);
            vr.selectEntities({id});
        }
        // The lambda keeps `this`, which stays valid because the harness cannot be copied.
        draw = [this] {
            const PropertiesSnapshot snap = takePropertiesSnapshot(vr, selection);
            inPanelWindow(880, [&] { panel.draw(edits(), snap); });
        };
        frames();
    }
    draw::Entity entity()
    {
        std::lock_guard lock(vr.stateMutex);
        return *vr.drawing.findEntity(id);
    }
    glm::dvec3 point(std::size_t i)
    {
        // entity() locks stateMutex itself, so it has to return before the lock below is taken;
        // the other order would lock the mutex twice on one thread.
        const draw::Entity e = entity();
        std::lock_guard lock(vr.stateMutex);
        return vr.drawing.findPoint(e.pts.at(i))->p;
    }
    void type(const char* field, const char* text)
    {
        // A fatal failure here leaves only type(), and the test runs on. The calls of pick() are
        // wrapped in ASSERT_NO_FATAL_FAILURE, which ends the test too.
        ASSERT_TRUE(items.has(field)) << field;
        typeInto(items.centre(field), text);
    }
    // A combo's box reports no label: found by its id in the panel window.
    void pick(const char* combo, const char* item)
    {
        ImGuiWindow* window = ImGui::FindWindowByName("Properties");
        // ImGui derives an item's id from its label, seeded with the id of the scope around it,
        // here the window itself. A combo placed inside a further id scope would not be found this
        // way.
        items.clickAt(items.rectOf(ImHashStr(combo, 0, window->ID)).GetCenter(), draw);
        ASSERT_TRUE(items.has(item)) << item;
        items.click(item, draw);
        frames();
    }
    // Building the curve in the constructor adds no step, so after n accepted edits this returns
    // n.
    std::size_t steps() const { return history.undoStack.size(); }
    void undo()
    {
        history.undo([&](const UndoStep& step, bool u) { applyUndoStep(vr, history, step, u); });
        frames();
    }
};

std::uint32_t rectangle4x3(draw::Drawing& d)
{
    // The corner order sets what the fields mean: the width runs from the first corner to the
    // second (4), the height from the first to the fourth (3).
    return d.addPolyline({d.createPoint({1, 1, 0}), d.createPoint({5, 1, 0}), d.createPoint({5, 4, 0}),
                          d.createPoint({1, 4, 0})},
                         true);
}

void expectNear(const glm::dvec3& a, const glm::dvec3& b, const char* what)
{
    // Compares by distance, so a NaN coordinate fails as well: no comparison with NaN is true.
    EXPECT_LT(glm::length(a - b), 1e-9) << what << ": " << a.x << " " << a.y << " " << a.z;
}

TEST(PropertiesEntity, OnlyAClosedFourPointPolylineWithRightAnglesIsARectangle)
{
    // The parallelogram has equal opposite sides, so only its angles tell it apart: its edges (4,
    // 0) and (1, 3) have the dot product 4, not 0. In the last case the edge of no length has the
    // dot product 0 with both neighbours, although the outline is really a triangle.
    struct Case {
        std::vector<glm::dvec3> corners;
        bool closed;
        const char* heading;
    } cases[] = {
        {{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, true, "Rectangle"},
        {{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, false, "Polyline"},
        {{{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {1, 3, 0}}, true, "Polyline"},  // a parallelogram
        {{{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 3, 0}}, true, "Polyline"},  // an edge of no length
    };
    for (const Case& c : cases) {
        draw::Drawing d;
        std::vector<std::uint32_t> ids;
        for (const glm::dvec3& p : c.corners) ids.push_back(d.createPoint(p));
        // `e` refers into the drawing, so nothing may be added to `d` while it is in use.
        const draw::Entity& e = *d.findEntity(d.addPolyline(ids, c.closed));
        std::unordered_map<std::uint32_t, draw::DrawPoint> points;
        for (const draw::DrawPoint& p : d.points) points.emplace(p.id, p);
        EXPECT_EQ(entityHeading(e, points), c.heading);
    }
}

TEST(PropertiesEntity, ARectanglesWidthHeightAndRotationRewriteItsFourCornersOneStepEach)
{
    EntityPanel s(rectangle4x3);
    s.type("##rw", "5");
    EXPECT_EQ(s.steps(), 1u);
    expectNear(s.point(0), {1, 1, 0}, "the first corner stays");
    expectNear(s.point(1), {6, 1, 0}, "corner 1 moves 1 m along the width");
    expectNear(s.point(2), {6, 4, 0}, "corner 2 too");
    expectNear(s.point(3), {1, 4, 0}, "corner 3 stays");
    s.type("##rh", "2");
    EXPECT_EQ(s.steps(), 2u);
    expectNear(s.point(2), {6, 3, 0}, "the height runs from the first corner to the fourth");
    // A quarter turn counter-clockwise seen from above, about the centre (3.5, 2).
    s.type("##rrot", "90");
    EXPECT_EQ(s.steps(), 3u);
    // The corners before the turn are (1, 1), (6, 1), (6, 3) and (1, 3). Corner 0 lies (-2.5, -1)
    // from the centre; a quarter turn makes that (1, -2.5), which gives (4.5, -0.5).
    expectNear(s.point(0), {4.5, -0.5, 0}, "corner 0 turned about the centre");
    expectNear(s.point(1), {4.5, 4.5, 0}, "the width now runs along +Y");
    // Outside the fields' bounds: nothing written, no step.
    for (const char* field : {"##rw", "##rh"})
        for (const char* text : {"0", "-2", "nan"}) s.type(field, text);
    // NaN is neither above nor below a bound, so a check of the form v <= 0 would not be enough to
    // refuse it.
    EXPECT_EQ(s.steps(), 3u);
    expectNear(s.point(1), {4.5, 4.5, 0}, "unchanged by refused values");
    s.undo();
    expectNear(s.point(1), {6, 1, 0}, "one undo takes the whole turn back");
}

TEST(PropertiesEntity, AnArcsCentreMovesItAndItsRadiusScalesItAboutTheCentre)
{
    EntityPanel s([](draw::Drawing& d) {
        return d.addArc(d.createPoint({1, 0, 0}), d.createPoint({0, 1, 0}), d.createPoint({-1, 0, 0}));
    });
    ASSERT_TRUE(s.items.has("##arad"));
    s.type("##arad", "3");
    EXPECT_EQ(s.steps(), 1u);
    // The three Points lie on a circle of radius 1 about the origin, so a radius of 3 multiplies
    // each of them by 3.
    expectNear(s.point(0), {3, 0, 0}, "start scaled about the centre");
    expectNear(s.point(1), {0, 3, 0}, "through point too");
    // Its centre's X, typed in the first of the three fields of "##acen".
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    // The id is hashed in two steps because the X field sits in the id scope of "##acen"; hashing
    // "##x" with the window's id alone would give another item.
    const ImGuiID centreX = ImHashStr("##x", 0, ImHashStr("##acen", 0, window->ID));
    s.typeInto(s.items.rectOf(centreX).GetCenter(), "2");
    EXPECT_EQ(s.steps(), 2u);
    // The radius edit had put the third Point at (-3, 0, 0); moving the centre from X 0 to 2
    // brings it to -1.
    expectNear(s.point(2), {-1, 0, 0}, "all three Points move by the centre's change");
    s.type("##arad", "0");
    EXPECT_EQ(s.steps(), 2u) << "a radius of 0 is refused";
}

TEST(PropertiesEntity, AnArcWithItsPointsInLineShowsNoCentreOrRadius)
{
    EntityPanel s([](draw::Drawing& d) {
        return d.addArc(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}), d.createPoint({2, 0, 0}));
    });
    // No circle passes through three different Points in line, so there is no centre or radius to
    // show.
    EXPECT_FALSE(s.items.has("##arad"));
    EXPECT_FALSE(s.items.has("##acen"));
}

TEST(PropertiesEntity, NotesRefuseAnEmptyTextAndAFlatHeightButALeadersNoteMayGo)
{
    EntityPanel text([](draw::Drawing& d) {
        return d.addText(draw::KindText, d.createPoint({0, 0, 0}), "Gate", 0.25, 0.0, {0, 0, 1}, 0, 0.0);
    });
    text.type("##txtval", "Door");
    EXPECT_EQ(text.entity().tx, "Door");
    text.type("##txtval", "");
    EXPECT_EQ(text.entity().tx, "Door") << "an emptied Text keeps its text";
    text.type("##txth", "0.000001");
    EXPECT_EQ(text.entity().th, 0.25) << "a height of 1e-6 or less is refused";
    text.type("##txth", "0.5");
    EXPECT_EQ(text.entity().th, 0.5);
    // Four values were typed, but only "Door" and 0.5 were accepted; a refused value leaves no
    // step behind.
    EXPECT_EQ(text.steps(), 2u);

    EntityPanel leader([](draw::Drawing& d) {
        return d.addLeader({d.createPoint({0, 0, 0}), d.createPoint({1, 1, 0})}, "Drain", 0.25, {0, 0, 1});
    });
    ASSERT_TRUE(leader.items.has("##txtval"));
    // Enter does not leave this field, so the edit ends with a click near the lower right corner
    // of the 600 by 880 window.
    leader.typeInto(leader.items.centre("##txtval"), "", ImVec2(590, 860));
    EXPECT_EQ(leader.entity().tx, "");
    EXPECT_EQ(leader.steps(), 1u);
}

TEST(PropertiesEntity, AnMTextOnTheBaselineReadsTopAndItsRowsAndWrapWidthApply)
{
    EntityPanel s([](draw::Drawing& d) {
        return d.addText(draw::KindMText, d.createPoint({0, 0, 0}), "Two\nlines", 0.25, 0.0, {0, 0, 1}, 1, 0.0);
    });
    ASSERT_NO_FATAL_FAILURE(s.pick("##p_Justify##vertical", "Middle"));
    // jt holds row * 4 + column. It starts at 1 (row 0, column 1), Middle makes it 9 and Right
    // then makes it 10, so each combo rewrites its own part and keeps the other.
    EXPECT_EQ(s.entity().jt, 2 * 4 + 1) << "row Middle keeps the horizontal Centre";
    ASSERT_NO_FATAL_FAILURE(s.pick("##p_Justify", "Right"));
    EXPECT_EQ(s.entity().jt, 2 * 4 + 2);
    s.type("##txtbw", "-1");
    EXPECT_EQ(s.entity().bw, 0.0) << "a negative wrap width is refused";
    s.type("##txtbw", "3");
    EXPECT_EQ(s.entity().bw, 3.0);
    EXPECT_EQ(s.steps(), 3u);
}

TEST(PropertiesEntity, ANoteInTheWorkPlaneCountsItsRotationFromThePlanesX)
{
    // A level plane whose X runs along +Y: a level note reading along +X shows -90 degrees.
    EntityPanel s([](draw::Drawing& d) {
        return d.addText(draw::KindText, d.createPoint({0, 0, 0}), "N", 0.25, 0.0, {0, 0, 1}, 0, 0.0);
    });
    s.selection.workPlane = true;
    s.selection.workX = {0, 1, 0};
    // The panel has to be drawn again with the plane switched on before an angle is typed, since a
    // typed angle is read against the snapshot of its frame.
    s.frames();
    PropertiesSnapshot snap = takePropertiesSnapshot(s.vr, s.selection);
    const double reference = noteReferenceAngle(s.entity(), snap);
    s.type("##txtang", "0");
    EXPECT_EQ(s.steps(), 1u);
    // The field shows the stored angle less the reference, so typing 0 stores the reference
    // itself, a quarter turn here. The check below takes the absolute value and leaves its sign
    // open.
    EXPECT_NEAR(s.entity().ta, reference, 1e-12) << "0 reads along the plane's X";
    EXPECT_NEAR(std::fabs(reference), std::numbers::pi / 2, 1e-12);
    // Without the plane, the angle counts from the note's own reference.
    s.selection.workPlane = false;
    // The snapshot is a copy, so it must be taken again before the change of `selection` can reach
    // noteReferenceAngle.
    snap = takePropertiesSnapshot(s.vr, s.selection);
    EXPECT_EQ(noteReferenceAngle(s.entity(), snap), 0.0);
}

TEST(PropertiesEntity, ClosingAPolylineOffersFillAndHatchAndAPickIsOneStep)
{
    EntityPanel s([](draw::Drawing& d) {
        return d.addPolyline({d.createPoint({0, 0, 0}), d.createPoint({3, 0, 0}), d.createPoint({1, 2, 0})}, false);
    });
    EXPECT_FALSE(s.items.has("##efill")) << "an open polyline has no fill";
    ASSERT_TRUE(s.items.has("##plclosed"));
    s.items.click("##plclosed", s.draw);
    s.frames();
    EXPECT_TRUE(s.entity().isClosed());
    ASSERT_TRUE(s.items.has("##efill"));
    EXPECT_FALSE(s.items.has("##ehsp")) << "no spacing without a pattern";
    ASSERT_NO_FATAL_FAILURE(s.pick("##p_Hatch", "Cross-hatch"));
    EXPECT_EQ(s.entity().hp, 2);
    s.type("##ehsp", "0");
    EXPECT_EQ(s.entity().hs, 0.25f) << "a spacing of 0.0001 or less is refused";
    s.type("##ehsp", "0.5");
    EXPECT_EQ(s.entity().hs, 0.5f);
    // The steps are closing, the pattern and the spacing 0.5. The two undos below take back the
    // last two, which leaves the polyline closed but without a pattern.
    EXPECT_EQ(s.steps(), 3u);
    s.undo();
    s.undo();
    EXPECT_EQ(s.entity().hp, 0);
    EXPECT_TRUE(s.entity().isClosed()) << "each step undoes on its own";
}

TEST(PropertiesEntity, AWholeEllipseHasNoParametersAndItsRadiiAndRotationApply)
{
    EntityPanel s([](draw::Drawing& d) {
        return d.addEllipse(d.createPoint({0, 0, 0}), d.createPoint({2, 0, 0}), 0.5, {0, 0, 1}, 0.0, 0.0);
    });
    EXPECT_FALSE(s.items.has("##ela0"));
    s.type("##elB", "0.5");
    // ra is the ratio of the minor radius to the major one. With a major radius of 2, typing 0.5
    // stores 0.25.
    EXPECT_NEAR(s.entity().ra, 0.25, 1e-12);
    s.type("##elB", "5");
    // Unlike the refused values of other fields, 5 is cut to the limit and applied, so it counts
    // among the four steps below.
    EXPECT_EQ(s.entity().ra, 1.0) << "the minor radius is at most the major";
    // A copy from before the next two edits; it keeps the old major radius of 2 for comparison.
    const glm::dvec3 end = s.point(1);
    s.type("##elR", "0");
    s.type("##elA", "3");
    EXPECT_NEAR(glm::length(s.point(1)), 3.0, 1e-9) << "the major axis' end at the new radius";
    EXPECT_NEAR(glm::length(end), 2.0, 1e-9);
    EXPECT_EQ(s.steps(), 4u);
    s.items.click("##elwhole", s.draw);
    s.frames();
    EXPECT_TRUE(s.items.has("##ela0")) << "an elliptical arc shows its parameters";
}

}  // namespace
}  // namespace zelt::ui

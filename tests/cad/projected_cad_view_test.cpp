// The shared picking, Delete refusal and drawing object snaps of projected views, through the plan view
// (10 pixels per unit, y up).
#include <cmath>
#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/layer.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;
using test::flagsOf;


// The switches a new view starts with.
SnapFlags defaultFlags()
{
    // On-line, perpendicular and tangent snaps are left out here, so the tests that want them pass
    // their own flags.
    return flagsOf({kSnapEnd, kSnapMid, kSnapInt, kSnapGuide, kSnapPlane, kSnapCloud, kSnapQuadrant, kSnapCentre,
                    kSnapNode, kSnapExtension});
}

// At 10 pixels per unit the 12-pixel reach used below is 1.2 units. The pieces are spaced so that
// a cursor near one target is out of reach of unrelated ones; moving a piece can change which snap
// wins.
struct SnapScene : CadSession {
    SnapScene()
    {
        addLine({0, 0, 0}, {10, 0, 0});
        addLine({3, -2, 0}, {3, 8, 0});     // crosses the first at (3, 0); its middle (3, 3) is far from there
        // The middle is at x = 0.8. A cursor at x = 0.5 is 5 pixels from the end and 3 from the
        // middle, and the end must still win.
        addLine({0, 10, 0}, {1.6, 10, 0});  // short: end and middle 8 pixels apart
        addLine({40, -2, 0}, {40, 8, 0});   // crosses the next one only on screen
        // Three units higher than the line it seems to cross, so the expected snap at (40, 0)
        // carries z = 3. Its own middle at x = 42 is 20 pixels away and cannot interfere.
        addLine({37, 0, 3}, {47, 0, 3});
        vr.editDrawing([](draw::Drawing& d) {
            d.addCircle(d.createPoint({20, 0, 0}), 4.0, {0, 0, 1});
            d.createPoint({-10, -10, 0}, nullptr, nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
            // The second Point ends the major axis, 6 from the centre. The ratio 0.5 makes the
            // minor half-axis 3, which puts a quadrant at y = -30 + 3 = -27.
            d.addEllipse(d.createPoint({0, -30, 0}), d.createPoint({6, -30, 0}), 0.5, {0, 0, 1}, 0.0, 2.0 * 3.14159265358979323846);
            return true;
        });
    }
    // Takes the cursor in drawing units and converts it to the screen. Without a base there is no
    // point to draw from, which perpendicular and tangent snaps need.
    bool snap(double x, double y, const SnapFlags& flags, glm::dvec3& p, int& kind,
              const glm::dvec3* base = nullptr)
    {
        // Cleared first, so a kind left by an earlier call cannot pass for the result of this one.
        kind = -1;
        return view.snapToDrawing(view.toScreen(x, y), flags, 12.0, p, kind, base);
    }
};

TEST(ProjectedCadView, SnapTable)
{
    SnapScene s;
    // The circle's point at 45 degrees is (20 + r, r), with r about 2.83, well away from the
    // quadrants. Adding 0.05 to both coordinates moves the cursor straight outwards, so the
    // nearest point of the circle stays the same.
    const double r = 4.0 / std::sqrt(2.0);
    struct Case {
        const char* what;
        double x, y;
        SnapFlags flags;
        int kind;  // -1: no snap
        glm::dvec3 want;
    } cases[] = {
        {"end", 0.3, 0.2, defaultFlags(), kSnapKindEnd, {0, 0, 0}},
        {"middle", 5.2, 0.3, defaultFlags(), kSnapKindMid, {5, 0, 0}},
        {"end before a nearer middle", 0.5, 10.0, defaultFlags(), kSnapKindEnd, {0, 10, 0}},
        {"intersection", 3.3, 0.4, defaultFlags(), kSnapKindInt, {3, 0, 0}},
        {"apparent crossing, on the line nearer the eye", 40.2, 0.2, defaultFlags(), kSnapKindInt, {40, 0, 3}},
        {"centre, never an end", 20.3, 0.2, defaultFlags(), kSnapKindCentre, {20, 0, 0}},
        {"no centre without CEN", 20.3, 0.2, flagsOf({kSnapEnd}), -1, {}},
        {"quadrant", 24.2, 0.3, defaultFlags(), kSnapKindQuadrant, {24, 0, 0}},
        {"standalone point", -10.2, -10.3, defaultFlags(), kSnapKindNode, {-10, -10, 0}},
        {"an ellipse's axis end is an end", 6.3, -30.2, defaultFlags(), kSnapKindEnd, {6, -30, 0}},
        {"and its centre a centre", 0.3, -30.2, defaultFlags(), kSnapKindCentre, {0, -30, 0}},
        {"its minor quadrant", 0.3, -27.2, defaultFlags(), kSnapKindQuadrant, {0, -27, 0}},
        {"nothing on a line body without LIN", 7, 0.5, defaultFlags(), -1, {}},
        {"on the line", 7, 0.5, flagsOf({kSnapOnLine}), kSnapKindLine, {7, 0, 0}},
        {"on the true circle", 20 + r + 0.05, r + 0.05, flagsOf({kSnapOnLine}), kSnapKindLine, {20 + r, r, 0}},
        {"everything off", 0.3, 0.2, SnapFlags{}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glm::dvec3 p;
        int kind = -1;
        const bool found = s.snap(c.x, c.y, c.flags, p, kind);
        EXPECT_EQ(found, c.kind >= 0);
        // A mismatch is already reported above; without a snap on both sides there is no kind or
        // point to compare.
        if (!found || c.kind < 0) continue;
        EXPECT_EQ(kind, c.kind);
        EXPECT_NEAR(glm::length(p - c.want), 0.0, 1e-5) << p.x << "," << p.y << "," << p.z;
    }
    // A point found on a segment of the circle's outline lies on the circle itself.
    glm::dvec3 p;
    int kind = -1;
    ASSERT_TRUE(s.snap(20 + r + 0.05, r + 0.05, flagsOf({kSnapOnLine}), p, kind));
    // Much tighter than the table's 1e-5: a point left on a straight chord of the outline would
    // fall inside the radius.
    EXPECT_NEAR(glm::length(p - glm::dvec3(20, 0, 0)), 4.0, 1e-9);
}

TEST(ProjectedCadView, TangentAndPerpendicularNeedADrawingBase)
{
    SnapScene s;
    glm::dvec3 p;
    int kind = -1;
    // The foot of the perpendicular from here to the first line is (7, 0), about 3.6 pixels from
    // the cursor.
    const glm::dvec3 base(7, 5, 0);
    EXPECT_FALSE(s.snap(7.2, 0.3, flagsOf({kSnapPerpendicular}), p, kind));
    ASSERT_TRUE(s.snap(7.2, 0.3, flagsOf({kSnapPerpendicular}), p, kind, &base));
    EXPECT_EQ(kind, kSnapKindPerpendicular);
    EXPECT_NEAR(glm::length(p - glm::dvec3(7, 0, 0)), 0.0, 1e-9);
    // A foot beyond the line's ends is no perpendicular point.
    const glm::dvec3 aside(12, 5, 0);
    EXPECT_FALSE(s.snap(9.9, 0.2, flagsOf({kSnapPerpendicular}), p, kind, &aside));

    // From (20, 10) the tangents touch the circle of radius 4 about (20, 0) at y = 1.6.
    const glm::dvec3 top(20, 10, 0);
    // The touching height is the radius squared over the distance to the centre, 16 / 10 = 1.6, so
    // x is about 3.67. Of the two touching points the cursor is beside the right one.
    const double x = std::sqrt(16.0 - 1.6 * 1.6);
    ASSERT_TRUE(s.snap(20 + x + 0.2, 1.7, flagsOf({kSnapTangent}), p, kind, &top));
    EXPECT_EQ(kind, kSnapKindTangent);
    EXPECT_NEAR(glm::length(p - glm::dvec3(20 + x, 1.6, 0)), 0.0, 1e-9);
    // Checks tangency itself: the radius to the touching point is at right angles to the line from
    // the base.
    EXPECT_NEAR(glm::dot(p - glm::dvec3(20, 0, 0), p - top), 0.0, 1e-9);
}

TEST(ProjectedCadView, PolarTrackingFromTheBase)
{
    CadSession s;
    const glm::dvec3 base(0, 0, 0), up(0, 0, 1);
    // A found point is the cursor dropped square onto a ray: (3.6, 3.4) lands on (3.5, 3.5). The
    // cursor (4, 2) is 20 pixels from the 0 degree ray and about 14 from the 45 degree one, so
    // both are out of reach.
    struct Case {
        const char* what;
        double x, y, step;
        std::vector<double> extra;
        bool found;
        glm::dvec3 want;
    } cases[] = {
        {"along 0 degrees", 5, 0.3, 45, {}, true, {5, 0, 0}},
        {"along 45 degrees", 3.6, 3.4, 45, {}, true, {3.5, 3.5, 0}},
        {"between the rays", 4, 2, 45, {}, false, {}},
        {"a step of 500 is 180 degrees", 3.6, 3.4, 500, {}, false, {}},
        {"the opposite of an extra angle", -3.6, -3.4, 500, {45}, true, {-3.5, -3.5, 0}},
        {"a step of 0 is one degree", 4, 2, 0, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glm::dvec3 p;
        int kind = -1;
        const bool found = s.view.snapPolar(s.view.toScreen(c.x, c.y), base, up, c.step, c.extra, 12.0, p, kind);
        ASSERT_EQ(found, c.found);
        if (!found) continue;
        EXPECT_EQ(kind, kSnapKindPolar);
        // The case with step 0 gives no wanted point; only the whole-degree check below covers it.
        if (c.step >= 1) {
            EXPECT_NEAR(glm::length(p - c.want), 0.0, 1e-9);
        }
        // On a one-degree ray: the angle of the point is a whole degree.
        const double degrees = std::atan2(p.y, p.x) * 180.0 / 3.14159265358979323846;
        EXPECT_NEAR(degrees, std::round(degrees), 1e-9);
    }
}

TEST(ProjectedCadView, SnapsSkipHiddenLayersAndTheLabelsClamp)
{
    SnapScene s;
    // The line and both its Points name the layer, which is added to the layer list afterwards
    // with its visibility off.
    s.vr.editDrawing([](draw::Drawing& d) {
        d.addLine(d.createPoint({0, -20, 0}, "Hidden"), d.createPoint({10, -20, 0}, "Hidden"), "Hidden");
        return true;
    });
    {
        std::lock_guard lock(s.vr.layersMutex);
        Layer hidden;
        draw::setFixedText(hidden.name, "Hidden");
        hidden.visible = 0;
        s.vr.layers.push_back(hidden);
    }
    glm::dvec3 p;
    int kind = -1;
    // The cursor is under 3 pixels from the line's end, so only the hidden layer keeps this from
    // being an end snap.
    EXPECT_FALSE(s.snap(0.2, -20.2, defaultFlags(), p, kind));
    // Kinds outside the label table take the label at its nearer end, -3 the first and 40 the
    // last; 12 lies within it.
    EXPECT_STREQ(snapKindLabel(-3), "END");
    EXPECT_STREQ(snapKindLabel(12), "CEN");
    EXPECT_STREQ(snapKindLabel(40), "INS");
}

TEST(ProjectedCadView, APointInfosLabelIsPickedWideButALaterDimensionsLineNearerStillWins)
{
    CadSession s;
    std::uint32_t object = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        // Far from the dimensions below; the line exists only to give the object a part.
        const std::uint32_t line = d.addLine(d.createPoint({-40, -40, 0}), d.createPoint({-30, -40, 0}));
        object = d.createObject({line}, {}, "Box", {0, 0, 0});
        return object != 0;
    });
    auto dimension = [](int kind, glm::dvec3 a, glm::dvec3 b, glm::dvec3 off) {
        Dimension d;
        d.kind = kind;
        d.a = a, d.b = b, d.off = off;
        return d;
    };
    // A Point info with its leader up x = 0 to its label at (0, 10); 2.5 units (25 px) right of the label, the
    // leader lies 25 px away.
    const Dimension label = dimension(DimPointLabel, {0, 0, 0}, {0, 10, 0}, {0, 0, 0});
    // An aligned dimension whose dimension line runs up x = 3.2, 7 px from that cursor.
    const Dimension aligned = dimension(DimAligned, {5, 5, 0}, {5, 15, 0}, {-1.8, 0, 0});
    // Despite the name, this label shows or not according to the object it belongs to, and each
    // case sets that.
    Dimension hidden = label;
    hidden.object = std::int32_t(object);
    const ScreenPoint cursor = s.view.toScreen(2.5, 10);
    // The expected pick is an index into the case's dimensions, -1 for none. The two equal copies
    // show that a tie keeps the earlier one.
    struct Case {
        const char* what;
        std::vector<Dimension> dims;
        bool objectHidden;
        int picked;
    } cases[] = {
        {"the label alone", {label}, false, 0},
        {"a later dimension's line 7 px away", {label, aligned}, false, 1},
        {"the label inside a shown object", {hidden}, false, 0},
        {"the label inside a hidden object", {hidden}, true, -1},
        {"two copies of the aligned one: the first", {aligned, aligned}, false, 0},
    };
    for (const Case& c : cases) {
        s.vr.editDrawing([&](draw::Drawing& d) {
            draw::Object* o = d.findObject(object);
            if (!o) return false;
            // Sets or clears the flag in every case, because the object is shared and the fourth
            // case would otherwise leave it hidden for the fifth.
            o->f = c.objectHidden ? (o->f | draw::kObjectHidden) : (o->f & ~draw::kObjectHidden);
            return true;
        });
        {
            std::lock_guard lock(s.vr.dimensionsMutex);
            s.vr.dimensions = c.dims;
        }
        EXPECT_EQ(s.view.pickDimension(cursor), c.picked) << c.what;
    }
}

TEST(ProjectedCadView, DeleteRefusesPartsOfAnObjectPickedOnItsOwn)
{
    CadSession s;
    s.addLine({0, 0, 0}, {10, 0, 0});
    s.addLine({0, 5, 0}, {10, 5, 0});
    // Must come before createObject, which refuses when nothing is selected.
    ASSERT_EQ(s.view.selectionCommand(9), true);
    std::string text;
    ASSERT_TRUE(s.view.createObject("Box", 0, text)) << text;
    std::uint32_t object = 0;
    {
        std::lock_guard lock(s.vr.stateMutex);
        // With exactly one object in the drawing, the first entry must be the one just created.
        ASSERT_EQ(s.vr.drawing.objects.size(), 1u);
        object = s.vr.drawing.objects[0].id;
    }
    // Picked on its own: its lines are selected one by one and may not be deleted.
    s.vr.setSelectedObject(object);
    // Selects again after the picked object changes, so the Delete that follows has lines to act
    // on.
    s.view.selectionCommand(9);
    EXPECT_FALSE(s.view.selectionCommand(0));
    // A refused Delete must leave both lines in place, not just return false.
    EXPECT_EQ(s.entityCount(), 2u);
    EXPECT_NE(s.vr.statusText().find("picked on its own"), std::string::npos);
    // Not picked on its own: Delete goes ahead.
    s.vr.setSelectedObject(0);
    s.view.selectionCommand(9);
    EXPECT_TRUE(s.view.selectionCommand(0));
    EXPECT_EQ(s.entityCount(), 0u);
}

TEST(ProjectedCadView, CreateObjectRefusesAnEmptySelection)
{
    CadSession s;
    std::string text;
    // Nothing has been drawn or selected in this new session, so the call fails and the text
    // carries the reason for the user.
    EXPECT_FALSE(s.view.createObject("Array", text));
    EXPECT_EQ(text, "Create object: select lines, curves, Points or objects first");
}

}  // namespace
}  // namespace zelt

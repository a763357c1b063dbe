// What the rings, the controller guide and the wrist HUD show: entry labels, entries in force, chip places,
// the guide's binding texts and schematic, the wrist HUD's tool names.
#include "scene/vr_shared.h"
#include "vr/controller_guide.h"
#include "vr/radial_drawing.h"
#include "vr/session_record.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// The font atlas is built once per test because the rings draw their labels from it.
struct RingFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        buildStrokeFontAtlas(s.textAtlas);
    }
    // Returns the number of triangle vertices, three to a triangle, that one ring produces. The
    // lists are new on each call, so two results can be subtracted, but the ring and hover values
    // stay set in the session.
    std::size_t triangles(VrRadial ring, int hover)
    {
        s.radial.openRadial = ring;
        s.radial.radialHover = hover;
        std::vector<VrVertex> tri;
        std::vector<VrTextVertex> text;
        buildRadialMenu(s, tri, text);
        return tri.size();
    }
};

TEST_F(RingFixture, SectorsSitOnTheRingFromStraightUpClockwise)
{
    // With eight entries each sector spans 45 degrees, so entry 2 is a quarter turn clockwise from
    // the top: from (0, 0.06) to (0.06, 0).
    const glm::vec2 top = radialEntryCentre(0, 8), quarter = radialEntryCentre(2, 8);
    EXPECT_NEAR(top.x, 0.0f, 1e-7f);
    EXPECT_NEAR(top.y, 0.06f, 1e-7f);
    EXPECT_NEAR(quarter.x, 0.06f, 1e-7f);
    EXPECT_NEAR(quarter.y, 0.0f, 1e-7f);
}

TEST_F(RingFixture, ClassEntriesPreferTheirNameThenTheShortNameThenTheCode)
{
    // Codes and labels are parallel lists. Code 25 has neither a label nor a short name and falls
    // back to its number, code 2 has the short name GROUND, and for code 6 the given label wins.
    s.radial.radialClassCodes = {25, 2, 6};
    s.radial.radialClassLabels = {"", "", "HOUSES"};
    EXPECT_EQ(radialEntryLabel(s, VrRadial::Class, 0), "CLS 25");
    EXPECT_EQ(radialEntryLabel(s, VrRadial::Class, 1), "GROUND");
    EXPECT_EQ(radialEntryLabel(s, VrRadial::Class, 2), "HOUSES");
    EXPECT_FALSE(radialEntryOn(s, VrRadial::Class, 1)) << "class entries are never on";
    shared.pullMoves.store(1);
    EXPECT_EQ(radialEntryLabel(s, VrRadial::Edit, 3), "PULL:MOVE");
    shared.pullMoves.store(0);
    EXPECT_EQ(radialEntryLabel(s, VrRadial::Edit, 3), "PULL:EXT");
}

// The rows run in order on the same shared state and nothing is reset between them, so a row has
// to set each value that an earlier row left in its way. The pyramid row, for example, puts
// ptSelTool back to 0 after the box row.
TEST_F(RingFixture, TheEntriesInForceShowAsOn)
{
    const struct {
        const char* what;
        VrRadial ring;
        std::function<void()> set;
        std::vector<int> on;
    } cases[] = {
        {"Move tool", VrRadial::Tool, [&] { shared.drawTool.store(8); }, {}},
        {"Point tool", VrRadial::Tool, [&] { shared.drawTool.store(9); }, {8}},
        {"snap off", VrRadial::Snap, [&] { shared.snapMode.store(0); }, {0}},
        {"snap vertex and cloud", VrRadial::Snap, [&] { shared.snapMode.store(9); }, {1, 2}},
        {"box select", VrRadial::Select, [&] { shared.ptSelMode.store(1), shared.ptSelTool.store(1); }, {4}},
        {"pyramid brush", VrRadial::Select, [&] { shared.ptSelTool.store(0), shared.ptSelShape.store(2); }, {3}},
        {"world ortho", VrRadial::Hud, [&] { shared.orthoMode.store(2); }, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        std::vector<int> on;
        // Collecting all lit entries and comparing the whole list also catches an entry that is on
        // without belonging there.
        for (int i = 0; i < radialSectorCount(s, c.ring); ++i)
            if (radialEntryOn(s, c.ring, i)) on.push_back(i);
        EXPECT_EQ(on, c.on);
    }
}

TEST_F(RingFixture, TheWedgeFollowsTheStickAndALostLeftHandDrawsNothing)
{
    shared.snapMode.store(0);
    // The count without a hover is the baseline. The entry lit by snapMode 0 is in both counts and
    // cancels out, so the difference is 6 + 72 = 78 vertices.
    const std::size_t none = triangles(VrRadial::Snap, -1);
    // Hovering sector 3 adds the wedge (6), grows its chip and gives it a white ring (24 triangles).
    EXPECT_EQ(triangles(VrRadial::Snap, 3), none + 6 + 24 * 3);
    // Hand 0 is the left one, which carries the ring. Without its tracking there is no place to
    // draw it, even with a ring open and a sector hovered.
    s.handValid[0] = false;
    EXPECT_EQ(triangles(VrRadial::Snap, 3), 0u);
    EXPECT_EQ(triangles(VrRadial::None, -1), 0u);
}

TEST(VrControllerGuide, BindingTextsRunTapAndHoldTogether)
{
    VrShared shared;
    // Code 0 means no action. A hold action puts the separator before its own text even when the
    // tap is empty, and only two zeros give the dash. Codes without a name, such as 7, 99 or -4,
    // give empty text but keep the separator.
    const struct {
        int tap, hold;
        const char* text;
    } cases[] = {{1, 0, "Draw / grab"}, {0, 20, " / Recenter"}, {1, 20, "Draw / grab / Recenter"}, {0, 0, "-"},
                 {3, 7, " / "}, {-4, 99, " / "}};
    for (const auto& c : cases) {
        shared.buttonTap[6].store(c.tap);
        shared.buttonHold[6].store(c.hold);
        EXPECT_EQ(controllerGuideActionText(shared, 6), c.text) << c.tap << " " << c.hold;
    }
}

TEST(VrControllerGuide, TouchControllersDrawNoRightSystemButton)
{
    VrTextAtlas atlas;
    buildStrokeFontAtlas(atlas);
    auto vertices = [&](bool right, int kind) {
        VrPanelLists lists;
        drawControllerDiagram(lists, atlas, 0, 0, right, kind);
        return lists.triangles.size();
    };
    // Twelve segments of one triangle each take 36 vertices. The counts are unsigned, so a larger
    // diagram for kind 3 would wrap to a huge number and fail as well.
    EXPECT_EQ(vertices(true, 1) - vertices(true, 3), 12u * 3) << "one 12-segment disc less";
    EXPECT_EQ(vertices(false, 3), vertices(false, 1)) << "the left one always has it";
}

TEST_F(RingFixture, TheWristHudNamesTheToolAndHidesWhileARingIsOpen)
{
    EXPECT_STREQ(wristToolName(8), "MOVE");
    EXPECT_STREQ(wristToolName(12), "POINT");
    // A number below the first tool falls back to LINE instead of reading outside the names.
    EXPECT_STREQ(wristToolName(-1), "LINE");
    EXPECT_TRUE(wristHudShown(s));
    s.radialOpen = true;
    EXPECT_FALSE(wristHudShown(s));
    // The ring is closed again first, so that hudVisible alone is the reason for the last result.
    s.radialOpen = false;
    shared.hudVisible.store(0);
    EXPECT_FALSE(wristHudShown(s));
}

}  // namespace
}  // namespace zelt

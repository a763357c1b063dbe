// The Properties panel's face rows: the measures of a face, and the style rows over one face or several (mixed
// values shown as such, one undo step per change, locked layers refused).
#include "ui/properties_panel_harness.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "ui/property_edits.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace zelt::ui {
namespace {

TEST(FaceProperties, AreaAndNormalByNewellsMethod)
{
    struct Case {
        std::vector<glm::dvec3> loop;
        double area;
        glm::dvec3 normal;
    };
    // The order of the corners decides the side the normal points to: the same square gives +Z or
    // -Z. Collinear points have no area and no direction of their own, so the normal falls back to
    // +Z. In the upright triangle the edges (3, 0, 0) and (0, 0, 4) have the cross product (0,
    // -12, 0): half its length is the area 6, and its direction is -Y.
    const Case cases[] = {
        {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 4.0, {0, 0, 1}},   // counter-clockwise from above
        {{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, 4.0, {0, 0, -1}},  // the other way round
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 0.0, {0, 0, 1}},              // collinear
        {{{0, 0, 0}, {3, 0, 0}, {3, 0, 4}}, 6.0, {0, -1, 0}},             // upright
    };
    for (const Case& c : cases) {
        glm::dvec3 n;
        EXPECT_NEAR(polygonAreaNormal(c.loop, n), c.area, 1e-12);
        // The length of the difference checks direction and unit length in one number.
        EXPECT_NEAR(glm::length(n - c.normal), 0.0, 1e-12) << n.x << " " << n.y << " " << n.z;
    }
}

// A 2 by 2 face in the ground plane. Hatch 0 means none and 1 is the "Lines" entry of the combo,
// as the pick below shows.
Face square(const char* layer, std::uint8_t hatch)
{
    Face f;
    f.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // Stops one short of the array to leave the last byte for the terminator; a longer layer name
    // would be cut.
    std::strncpy(f.layer, layer, sizeof f.layer - 1);
    f.hatch = hatch;
    return f;
}

// Draws the panel with all faces of vr selected. The snapshot is taken anew in each frame, so the
// rows follow an edit made by the click before.
struct FacePanel : test::PropertiesPanelHarness {
    FacePanel()
    {
        draw = [this] {
            ViewSelection sel;
            for (std::size_t i = 0; i < vr.faces.size(); ++i) sel.faces.push_back(int(i));
            const PropertiesSnapshot snap = takePropertiesSnapshot(vr, sel);
            inPanelWindow(880, [&] { panel.draw(edits(), snap); });
        };
    }
    // The hatch combo of the mixed selection's face rows (the combo reports no label).
    void clickHatchCombo()
    {
        // The window exists only once it has been drawn, so frames() must run before this is
        // called.
        ImGuiWindow* window = ImGui::FindWindowByName("Properties");
        // Rebuilds the combo's id the way ImGui nests them: window, then "faces", then the label.
        // Renaming either string or adding an id level in the panel breaks this lookup.
        const ImGuiID id = ImHashStr("##p_Hatch", 0, ImHashStr("faces", 0, window->ID));
        items.clickAt(items.rectOf(id).GetCenter(), draw);
    }
};

TEST(FaceProperties, TwoFacesShowTheirHatchMixedAndAPickIsOneStepForBoth)
{
    FacePanel f;
    f.vr.faces = {square("0", 0), square("0", 1)};
    f.frames();
    EXPECT_TRUE(f.items.has("##fhsp")) << "one of them is hatched: the spacing row shows";
    EXPECT_TRUE(f.items.has("##fhang"));
    f.clickHatchCombo();
    ASSERT_TRUE(f.items.has("Lines"));
    f.items.click("Lines", f.draw);
    EXPECT_EQ(f.vr.faces[0].hatch, 1);
    EXPECT_EQ(f.vr.faces[1].hatch, 1);
    // Two faces changed, yet there is one step, so a single undo takes back the whole pick.
    EXPECT_EQ(f.history.undoStack.size(), 1u);
    // Both hatched with Lines already: picking Lines again still records its step.
    f.frames();
    f.clickHatchCombo();
    f.items.click("Lines", f.draw);
    EXPECT_EQ(f.history.undoStack.size(), 2u);
}

TEST(FaceProperties, EditsOfFacesOnALockedLayerAreRefusedAndVanishedOnesSkipped)
{
    VrShared vr;
    UndoHistory history;
    PropertyEditContext ctx{vr, history, -1};
    vr.faces = {square("0", 0), square("Walls", 0)};
    {
        // The layer list is shared and guarded by this mutex; the inner block releases it before
        // faceEdit is called.
        std::lock_guard lock(vr.layersMutex);
        Layer walls;
        std::strncpy(walls.name, "Walls", sizeof walls.name - 1);
        walls.locked = 1;
        vr.layers.push_back(walls);
    }
    // Copies of the faces as a panel would have shown them. faceEdit gets them beside the index
    // and compares them with what lies there now, to notice a list that changed in the meantime.
    const Face a = vr.faces[0], walls = vr.faces[1];
    // One locked face among the two is enough: face 0 lies on an open layer and still keeps its
    // fill.
    EXPECT_FALSE(faceEdit(ctx, {{0, a}, {1, walls}}, [](Face& x) { x.fill = 0; }));
    EXPECT_EQ(vr.faces[0].fill, 1) << "the whole edit is refused";
    EXPECT_EQ(vr.statusText(), "That face is on the locked layer 'Walls' -- unlock the layer to change it");
    // The list has two faces, so index 7 is past its end.
    EXPECT_FALSE(faceEdit(ctx, {{7, a}}, [](Face& x) { x.fill = 0; })) << "a face no longer in the list";
    EXPECT_FALSE(faceEdit(ctx, {{1, a}}, [](Face& x) { x.fill = 0; })) << "another face now at the index shown";
    EXPECT_EQ(vr.faces[1].fill, 1);
    EXPECT_TRUE(history.undoStack.empty());
    // A stale entry does not block the rest: 7 is skipped, face 0 is edited, and the result is
    // true with one step recorded.
    ASSERT_TRUE(faceEdit(ctx, {{0, a}, {7, a}}, [](Face& x) { x.fill = 0; }));
    EXPECT_EQ(vr.faces[0].fill, 0);
    ASSERT_EQ(history.undoStack.size(), 1u);
    history.undo([&](const UndoStep& st, bool u) { applyUndoStep(vr, history, st, u); });
    EXPECT_EQ(vr.faces[0].fill, 1);
}

}  // namespace
}  // namespace zelt::ui

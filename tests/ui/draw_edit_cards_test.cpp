/*
 * Checks the rows, buttons and undo steps of the guide and dimension cards, first through direct
 * calls to the text and removal functions and then through clicks in a headless ImGui. CardFrames
 * owns the scene, the history, the selection and the guides, and hands them to both cards in every
 * frame. A click therefore changes the same objects that the test reads afterwards. When a test
 * changes them itself, it runs frame() before it looks for an item or clicks one, so that the
 * recorded items match the new state.
 */
#include "ui/draw_edit_cards.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "ui/section_cards.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelt::ui {
namespace {

Dimension aligned(glm::dvec3 a, glm::dvec3 b)
{
    Dimension d;
    d.a = a;
    d.b = b;
    return d;
}

Dimension pointLabel(glm::dvec3 a, const char* name)
{
    Dimension d;
    d.kind = DimPointLabel;
    d.a = a;
    // Copies at most one character less than the field holds and leaves its last byte as Dimension
    // set it, since strncpy writes no terminator when the text fills the whole count.
    std::strncpy(d.name, name, sizeof d.name - 1);
    return d;
}

TEST(DrawEditCards, RowsReadAsTheListShowsThem)
{
    struct Case {
        Dimension d;
        std::size_t index;
        const char* text;
    };
    // The shift is taken off a point label's coordinates, so 1001.5 reads as 1.500. Lengths are
    // differences between two points and do not depend on it.
    const glm::dvec3 shift{1000, 2000, 0};
    const LengthText metres{LengthUnit::metre}, feet{LengthUnit::usSurveyFoot};
    // The first row has a horizontal run of 5 from 3 and 4, a rise of 12 and so a length of 13.
    // The second falls by 3 over a run of 10, giving the root of 109, which is 10.440. The index
    // counts from 0 and the row number from 1. A label without a name reads as Point.
    const Case cases[] = {
        {aligned({0, 0, 0}, {3, 4, 12}), 0, "1:  13.000 m  (H 5.000  V +12.000)"},
        {aligned({0, 0, 5}, {6, 8, 2}), 4, "5:  10.440 m  (H 10.000  V -3.000)"},
        {pointLabel({1001.5, 2002, 7.25}, "MH 12"), 1, "2:  [i] MH 12  (1.500, 2.000, 7.250)"},
        {pointLabel({1000, 2000, 0}, ""), 2, "3:  [i] Point  (0.000, 0.000, 0.000)"},
    };
    for (const Case& c : cases) EXPECT_EQ(dimensionRowText(c.d, c.index, shift, metres), c.text);
    // Only the unit's sign changes, not the figure: coordinates are taken to be in the chosen unit
    // already. A point label shows no unit, so its row is the same for both.
    EXPECT_EQ(dimensionRowText(cases[0].d, 0, shift, feet), "1:  13.000 ft  (H 5.000  V +12.000)");
    EXPECT_EQ(dimensionRowText(cases[2].d, 1, shift, feet), "2:  [i] MH 12  (1.500, 2.000, 7.250)");
    GuideLine g{{0, 0, 0}, {3, 4, 0}};
    EXPECT_EQ(guideRowText(g, 6, metres), "Guide 7  (5.0 m)");
    EXPECT_EQ(guideRowText(g, 6, feet), "Guide 7  (5.0 ft)");
}

TEST(DrawEditCards, RemovingADimensionIsOneStepAndTheSelectionFollowsIt)
{
    VrShared vr;
    UndoHistory history;
    vr.dimensions = {aligned({0, 0, 0}, {1, 0, 0}), aligned({0, 0, 0}, {2, 0, 0}), aligned({0, 0, 0}, {3, 0, 0})};
    int selected = 2;
    // The caller passes the record it saw along with the index, so the removal can tell whether
    // that place still holds the same dimension.
    const Dimension first = vr.dimensions[0];
    ASSERT_TRUE(removeDimensionAt(vr, history, 0, first, selected));
    // The selection is an index. Removing entry 0 moves the selected dimension from 2 to 1, which
    // the length of 3 confirms.
    EXPECT_EQ(selected, 1) << "the same dimension stays selected";
    EXPECT_EQ(vr.dimensions[std::size_t(selected)].b.x, 3.0);
    ASSERT_TRUE(removeDimensionAt(vr, history, 1, vr.dimensions[1], selected));
    EXPECT_EQ(selected, -1) << "the selected one went";
    EXPECT_EQ(history.undoStack.size(), 2u);

    // The list changed since it was read (the VR session removed one): the record seen is no longer there.
    const Dimension seen = vr.dimensions[0];
    // Index 0 is still valid, but the record there no longer equals the one seen. An index check
    // alone would delete the wrong dimension.
    vr.dimensions[0] = aligned({0, 0, 0}, {9, 0, 0});
    EXPECT_FALSE(removeDimensionAt(vr, history, 0, seen, selected));
    // An index beyond the end is refused in the same way, without touching the list.
    EXPECT_FALSE(removeDimensionAt(vr, history, 5, seen, selected));
    EXPECT_EQ(vr.dimensions.size(), 1u);
    EXPECT_EQ(history.undoStack.size(), 2u) << "nothing removed, no step";

    selected = 0;
    ASSERT_TRUE(clearDimensions(vr, history, selected));
    EXPECT_TRUE(vr.dimensions.empty());
    EXPECT_EQ(selected, -1);
    EXPECT_FALSE(clearDimensions(vr, history, selected)) << "an empty list records nothing";
    // Clearing adds one step however many dimensions it removes, and the clear of an empty list
    // adds none.
    EXPECT_EQ(history.undoStack.size(), 3u);
}

// Holds everything the two cards draw from, together with a headless window to draw them in. The
// card settings it changes are global, so it puts them back when it goes and other tests do not
// inherit them.
struct CardFrames {
    // The context comes first because members are built in the order they are declared and items
    // needs it. The great height leaves room for the long lists.
    ImGuiContext* ctx = test::createHeadlessImGui(ImVec2(1600, 20000));
    test::ImGuiItems items{ctx};
    VrShared vr;
    UndoHistory history;
    int selected = -1;
    std::vector<GuideLine> guides;
    float width = 1.5f;
    glm::vec3 colour{1.0f};
    const GuideSpan* span = nullptr;
    // Read while the members are built, before the constructor body sets the time to 0, so it
    // keeps the value to restore.
    const float animMs = sectionAnimMs();
    CardFrames()
    {
        // Rows and buttons exist only in an open card, and without animation its body need not
        // grow over many frames.
        setForceCardsOpen(true);
        setSectionAnimMs(0);
    }
    ~CardFrames()
    {
        setSectionAnimMs(animMs);
        setForceCardsOpen(false);
        ImGui::DestroyContext(ctx);
    }
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 20000));
        ImGui::Begin("Draw / Edit");
        // The braces are evaluated again in each frame, so a new span set by a test counts from
        // the next frame on. The guide list is the test's own, which is how the card's buttons
        // come to change it.
        drawGuidesCard(vr, {guides, width, colour, span});
        drawDimensionsCard(vr, history, selected, glm::dvec3(0.0));
        ImGui::End();
    };
    void frame()
    {
        // A card's body takes the height it had in the frame before: a few frames let it settle.
        items.forget();
        for (int i = 0; i < 4; ++i) items.frame(draw);
    }
};

TEST(DrawEditCards, ListsShowUpToTheirLimitsAndAnXRemovesItsRow)
{
    CardFrames f;
    // Guides alone first: their rows are the only ones with an x.
    for (int i = 0; i < 40; ++i) f.guides.push_back({{0, 0, 0}, {double(i + 1), 0, 0}});
    f.frame();
    EXPECT_TRUE(f.items.has("x")) << "40 guides are listed";
    f.guides.push_back({{0, 0, 0}, {1, 1, 0}});
    f.frame();
    EXPECT_FALSE(f.items.has("x")) << "41 are not";
    // Past the limit only the rows go. The button that empties the list has to stay, or a long
    // list could no longer be cleared from the card.
    EXPECT_TRUE(f.items.has("Clear all##guides"));

    for (int i = 0; i < 200; ++i) f.vr.dimensions.push_back(aligned({0, 0, 0}, {double(i + 1), 0, 0}));
    f.frame();
    // The limit for dimensions is 200, and it includes the 200th. One more hides all rows,
    // including the first.
    EXPECT_TRUE(f.items.has("200:  200.000 m  (H 200.000  V +0.000)"));
    f.vr.dimensions.push_back(aligned({0, 0, 0}, {1, 0, 0}));
    f.frame();
    EXPECT_FALSE(f.items.has("1:  1.000 m  (H 1.000  V +0.000)")) << "201 are not listed";

    // Back under the limits: a click on a row selects it, a second click lets it go.
    f.guides.resize(3);
    // Cutting back to three keeps the first entries, with lengths 1, 2 and 3, so the row clicked
    // next is the one of length 2.
    f.vr.dimensions.resize(3);
    f.frame();
    f.items.click("2:  2.000 m  (H 2.000  V +0.000)", f.draw);
    EXPECT_EQ(f.selected, 1);
    f.items.click("2:  2.000 m  (H 2.000  V +0.000)", f.draw);
    EXPECT_EQ(f.selected, -1);
    f.items.click("x", f.draw);  // the last row's
    ASSERT_EQ(f.vr.dimensions.size(), 2u);
    // The third dimension went and the second is now the last one, so the click reached the row it
    // was meant for.
    EXPECT_EQ(f.vr.dimensions[1].b.x, 2.0);
    f.items.click("Clear all##guides", f.draw);
    EXPECT_TRUE(f.guides.empty());
    f.items.click("Clear all##dims", f.draw);
    EXPECT_TRUE(f.vr.dimensions.empty());
    // The two steps come from the x on a dimension and from clearing the dimensions. Selecting a
    // row and clearing the guides record nothing.
    EXPECT_EQ(f.history.undoStack.size(), 2u) << "one step each";
}

TEST(DrawEditCards, ASelectedPointLabelIsRenamedInItsRecordWithoutAStep)
{
    CardFrames f;
    f.vr.dimensions = {pointLabel({1, 2, 3}, "")};
    // The name field belongs to the selected point label, so the selection has to be set before
    // the frame that looks for the field.
    f.selected = 0;
    f.frame();
    ASSERT_TRUE(f.items.has("1:  [i] Point  (1.000, 2.000, 3.000)"));
    ASSERT_TRUE(f.items.has("##pinfoName"));
    f.items.click("##pinfoName", f.draw);
    // The characters are only queued here and reach the field in a later frame. The click before
    // has to give it the focus, or the text would go nowhere.
    ImGui::GetIO().AddInputCharactersUTF8("MH");
    f.items.frame(f.draw);
    f.items.frame(f.draw);
    EXPECT_STREQ(f.vr.dimensions[0].name, "MH");
    EXPECT_TRUE(f.history.undoStack.empty());
}

TEST(DrawEditCards, CastButtonsNeedALineAndACloudAndAppendTheirGuides)
{
    CardFrames f;
    // Only a pointer to this span is handed on, so it has to live as long as frames are drawn with
    // it.
    const GuideSpan cloud{{0, 0, 0}, 10.0};
    f.vr.lines.resize(2);
    // The two lines form a right angle and share the corner at (4, 0, 0), which matters for the
    // count of perpendiculars below.
    f.vr.lines[0].a = {0, 0, 0}, f.vr.lines[0].b = {4, 0, 0};
    f.vr.lines[1].a = {4, 0, 0}, f.vr.lines[1].b = {4, 3, 0};
    f.vr.selectedLines = {0};
    f.frame();
    // A line is selected here and only the span is missing. The second try turns this round, so
    // each condition is tested alone.
    f.items.click("Extend selected##gd", f.draw);
    EXPECT_TRUE(f.guides.empty()) << "no cloud to span";
    f.span = &cloud;
    f.vr.selectedLines.clear();
    f.frame();
    f.items.click("Extend selected##gd", f.draw);
    EXPECT_TRUE(f.guides.empty()) << "no selected line";

    f.vr.selectedLines = {0, 1};
    struct Case { const char* button; std::size_t added; };
    // Two selected lines give one extension each, so 2, and a parallel on either side, so 4.
    // Perpendiculars are counted by distinct end: the lines have four ends, but the shared corner
    // counts once, which leaves 3.
    for (const Case& c : {Case{"Extend selected##gd", 2}, Case{"Parallel +/-##gd", 4}, Case{"Perp at ends##gd", 3}}) {
        // The buttons append to the list, so it is emptied for each case to make its size equal
        // the number added.
        f.guides.clear();
        f.frame();
        f.items.click(c.button, f.draw);
        EXPECT_EQ(f.guides.size(), c.added) << c.button;
    }

    // Saved work planes: disabled below two, then the count (or the sentence for none) on the status line.
    auto plane = [](glm::dvec3 normal, glm::dvec3 point) {
        WorkPlane p;
        // The frame is a flat array in which entries 8 to 10 hold the plane's normal and 12 to 14
        // a point on it. The other entries keep their defaults, as the intersections tested here
        // need no more.
        for (int k = 0; k < 3; ++k) p.frame[8 + k] = normal[k], p.frame[12 + k] = point[k];
        return p;
    };
    f.guides.clear();
    f.vr.workPlanes = {plane({0, 0, 1}, {0, 0, 1})};
    f.frame();
    f.items.click("Guides along work-plane intersections", f.draw);
    EXPECT_TRUE(f.guides.empty());
    // The planes z = 1 and z = 3 are parallel. With two planes the button works, but there is no
    // line to cast, so only the status line changes.
    f.vr.workPlanes.push_back(plane({0, 0, 1}, {0, 0, 3}));
    f.frame();
    f.items.click("Guides along work-plane intersections", f.draw);
    EXPECT_TRUE(f.guides.empty());
    EXPECT_EQ(f.vr.statusText(), "No non-parallel work-plane pairs to intersect");
    f.vr.workPlanes.push_back(plane({1, 0, 0}, {2, 0, 0}));
    f.frame();
    f.items.click("Guides along work-plane intersections", f.draw);
    // Three planes make three pairs. The parallel pair gives nothing, and x = 2 meets z = 1 and z
    // = 3 in one line each, so there are two guides.
    EXPECT_EQ(f.guides.size(), 2u);
    EXPECT_EQ(f.vr.statusText(), "2 intersection guide(s) cast");
}

}  // namespace
}  // namespace zelt::ui

// Draw / Edit's workbench cards: their texts, the snap switches' two buttons, the limits of the number fields,
// and the cards drawn in a headless context with a selection and without one.
#include "ui/draw_edit_panel.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "ui/section_cards.h"

#include <gtest/gtest.h>

#include <tuple>

namespace zelt::ui {
namespace {

// The two counts are worded independently, and only a count of exactly 1 takes the singular: zero
// reads as a plural, so (1, 0) gives "1 line piece" beside "0 faces".
TEST(DrawEditPanel, TheClearAllQuestionCountsWithItsPlurals)
{
    EXPECT_EQ(clearAllQuestion(1, 0), "Delete the whole drawing (1 line piece) and 0 faces?");
    EXPECT_EQ(clearAllQuestion(12, 1), "Delete the whole drawing (12 line pieces) and 1 face?");
}

TEST(DrawEditPanel, TheSummaryNamesWhatIsSelectedInItsOrder)
{
    // Each row holds objects, lines, curves and points in that order, then the text. A zero count
    // is left out together with its comma, so {2, 1, 0, 3} goes straight from "1 line" to "3
    // points"; four zeros give the fixed sentence instead of an empty list.
    const std::vector<std::tuple<int, int, int, int, const char*>> cases = {
        {0, 0, 0, 0, "Nothing selected"},
        {0, 2, 1, 0, "Selected: 2 lines, 1 curve"},
        {0, 0, 0, 1, "Selected: 1 point"},
        {2, 1, 0, 3, "Selected: 2 objects, 1 line, 3 points"},
    };
    for (const auto& [objects, lines, curves, points, text] : cases)
        EXPECT_EQ(selectionSummary(objects, lines, curves, points), text);
}

TEST(DrawEditPanel, TheSnapButtonsAndTheSuspension)
{
    SnapRowFlags on{}, saved{};
    bool suspended = true;
    // One flag is set in the saved set as a marker, so the last check can tell whether either
    // button wrote to it.
    saved[3] = true;
    selectAllSnaps({on, saved, suspended});
    for (bool f : on) EXPECT_TRUE(f);
    EXPECT_FALSE(suspended) << "Select all ends a suspension";
    // Clear all starts from a known false here, whatever the check above found, so a true
    // afterwards could only come from clearAllSnaps.
    suspended = false;
    clearAllSnaps({on, saved, suspended});
    for (bool f : on) EXPECT_FALSE(f);
    EXPECT_FALSE(suspended) << "Clear all leaves the object snaps switched on";
    EXPECT_TRUE(saved[3]) << "the set a suspension would restore is not touched";
}

TEST(DrawEditPanel, NumberFieldsKeepTheirLimits)
{
    // Pairs of typed and kept counts. The range is 2 to 10000 with both ends included: 1 and -5
    // rise to 2, 20000 falls to 10000, and 4 passes unchanged.
    const std::vector<std::pair<int, int>> divide = {{1, 2}, {2, 2}, {4, 4}, {10000, 10000}, {20000, 10000}, {-5, 2}};
    for (const auto& [typed, kept] : divide) EXPECT_EQ(clampDivideCount(typed), kept) << typed;
    // The step has a floor of 0.001 and so can never be zero or negative; 0 and -2 both land on
    // it.
    EXPECT_FLOAT_EQ(clampMeasureStep(0.0f), 0.001f);
    EXPECT_FLOAT_EQ(clampMeasureStep(-2.0f), 0.001f);
    EXPECT_FLOAT_EQ(clampMeasureStep(2.5f), 2.5f);
    EXPECT_FLOAT_EQ(shownGridSpacing(true, 1.0f, 0.25f), 1.0f) << "locked: the work plane's grid";
    EXPECT_FLOAT_EQ(shownGridSpacing(false, 1.0f, 0.25f), 0.25f) << "unlocked: the snap grid's own, unchanged";
}

// Drives the real cards with recorded clicks. A test sets facts, clicks by label and then reads
// calls, where each hook logs a word instead of editing a drawing. The draw lambda and the hooks
// capture this, so an object must stay where it was built and not be copied or moved.
struct Cards {
    // The context has to be the first member, because items is initialised from it. The height
    // equals that of the window in draw, which leaves the cards room to be laid out one below the
    // other.
    ImGuiContext* ctx = test::createHeadlessImGui(ImVec2(1600, 20000));
    test::ImGuiItems items{ctx};
    SnapRowFlags on{}, saved{};
    bool suspended = false;
    DrawEditSettings settings;
    DrawEditFacts facts;
    DrawEditHooks hooks;
    std::vector<std::string> calls;
    // Member initialisers run before the constructor body, so this holds the duration from before
    // it is set to 0, and the destructor can put it back for later tests.
    const float animMs = sectionAnimMs();
    Cards()
    {
        setForceCardsOpen(true);
        setSectionAnimMs(0);
        // The first entry spells out std::pair to fix the element type for the braced ones after
        // it. This works because the four hooks share one type; hooks that take an argument are
        // set separately below.
        for (auto [hook, name] : {std::pair{&hooks.deleteSelection, "delete"}, {&hooks.clearAll, "clear all"},
                                  {&hooks.weldEnds, "weld"}, {&hooks.trimStart, "trim"}})
            *hook = [this, name = std::string(name)] { calls.push_back(name); };
        hooks.toggleMoveCopy = [this](int kind) { calls.push_back(kind == 1 ? "move" : "copy"); };
        hooks.divide = [this](int n) { calls.push_back("divide " + std::to_string(n)); };
    }
    ~Cards()
    {
        setSectionAnimMs(animMs);
        setForceCardsOpen(false);
        ImGui::DestroyContext(ctx);
    }
    // Facts, settings and hooks are read through this at every frame, so a change a test makes
    // between two clicks shows at the next frame without rebuilding anything.
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(520, 20000));
        ImGui::Begin("Draw / Edit");
        drawModifyCard(facts, hooks);
        drawSnapRows({on, saved, suspended}, facts, settings, hooks);
        drawSelectionOpsCard(facts, settings, hooks);
        drawPointsCard(settings, hooks);
        ImGui::End();
    };
    void settle()
    {
        // Forgetting first means that has() answers for what is drawn now; otherwise the button of
        // a closed dialog would still be found.
        items.forget();
        for (int i = 0; i < 4; ++i) items.frame(draw);
    }
    void click(const std::string& label)
    {
        settle();
        // A fatal assertion leaves only this function: with a missing label the test is marked
        // failed but goes on with its next line.
        ASSERT_TRUE(items.has(label)) << label;
        items.click(label, draw);
    }
};

TEST(DrawEditPanel, OnePointAloneMayBeDeletedButNotMoved)
{
    Cards c;
    // A point and no line: delete acts, while the other three buttons are still drawn, since click
    // insists on finding them, but call no hook.
    c.facts.points = 1;
    c.click("Delete (Del)##2dop");
    c.click("Move##2dmov");
    c.click("Copy##2ddup");
    c.click("Trim##trim");
    EXPECT_EQ(c.calls, (std::vector<std::string>{"delete"})) << "move, copy and trim need lines";
    c.calls.clear();
    // The index count agrees with the two below it: 2 lines and 1 curve make 3.
    c.facts.selectedLineIndices = 3;
    c.facts.lines = 2;
    c.facts.curves = 1;
    c.click("Move##2dmov");
    c.click("Trim##trim");
    c.click("Weld ends");
    c.click("Place Points##div");
    // The 4 is the divide count of a default DrawEditSettings, which this test leaves alone.
    EXPECT_EQ(c.calls, (std::vector<std::string>{"move", "trim", "weld", "divide 4"}));
    c.facts.moveActive = true;
    c.settle();
    EXPECT_TRUE(c.items.has("Cancel (Esc)##2dmov")) << "the active tool's button cancels it";
    EXPECT_TRUE(c.items.has("Copy##2ddup"));
}

TEST(DrawEditPanel, ClearAllAsksFirstAndActsOnceOnItsOwnButton)
{
    Cards c;
    // No selection fact is set, so the button is shown to work on the drawing without a selection.
    c.facts.linePieces = 1;
    c.click("Clear all");
    c.settle();
    EXPECT_TRUE(c.items.has("Cancel##clearall")) << "the question is asked";
    EXPECT_TRUE(c.calls.empty()) << "the question alone deletes nothing";
    // Both buttons read "Clear all" on screen; the part after ## tells the one inside the question
    // from the one that opens it.
    c.click("Clear all##clearallyes");
    EXPECT_EQ(c.calls, (std::vector<std::string>{"clear all"}));
    c.settle();
    EXPECT_FALSE(c.items.has("Cancel##clearall")) << "the dialog closed";
    c.click("Clear all");
    c.click("Cancel##clearall");
    // The list is not emptied in between, so the one entry is still that of the confirmed run.
    EXPECT_EQ(c.calls.size(), 1u) << "Cancel deletes nothing";
}

TEST(DrawEditPanel, TheSnapCheckboxesAndTheirTwoButtons)
{
    Cards c;
    c.suspended = true;
    c.click("Select all##snaps");
    for (bool f : c.on) EXPECT_TRUE(f);
    EXPECT_FALSE(c.suspended);
    c.click("Clear all##snaps");
    for (bool f : c.on) EXPECT_FALSE(f);
    // Each checkbox switches its own target of the table.
    const std::vector<std::pair<const char*, int>> rows = {
        {"Intersections##2d", 2}, {"Work plane##2d", 5}, {"Surface points##2d", 7}, {"Grid (plane)##2d", 8},
        {"Perpendicular##2d", 11}, {"Parallel##2d", 15}};
    for (const auto& [label, row] : rows) {
        c.click(label);
        // All rows are compared, not just the clicked one, so a checkbox wired to a neighbour's
        // flag fails twice: at its own row and at the wrong one.
        for (int i = 0; i < kSnapTargetRows; ++i) EXPECT_EQ(c.on[std::size_t(i)], i == row) << label << " " << i;
        // Without this reset, row 2 from "Intersections" would still be on when "Work plane"
        // expects row 5 alone.
        c.on.fill(false);
    }
}

TEST(DrawEditPanel, DrawnWithoutHooksEveryButtonStaysInert)
{
    Cards c;
    // Drops the logging hooks set by the constructor. The facts below enable the buttons, so the
    // clicks do reach the code that would call a hook, and it has to cope with an empty one.
    c.hooks = {};
    c.facts.selectedLineIndices = 2;
    c.facts.lines = 2;
    for (const char* label : {"Delete (Del)##2dop", "Move##2dmov", "Trim##trim", "Weld ends", "Place Points##meas"})
        c.click(label);
    EXPECT_TRUE(c.calls.empty());
}

}  // namespace
}  // namespace zelt::ui

// The palette's tools started on an App without a window: gestures switch on and off, cloud gestures are refused
// without a usable cloud (leaving everything else alone), a command typed on the command line lights its slot,
// and the shell actions end what runs or show their panel.
#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/panels/studio/studio_shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "support/headless_imgui.h"

#include <mutex>

namespace zelt {
namespace {

// Adds an ImGui context to the App fixture. The overrides must call the base versions themselves:
// without the base SetUp there would be no App to work on. The context is created last and
// destroyed first.
struct StudioTools : test::AppFixture {
    ImGuiContext* ui = nullptr;
    void SetUp() override
    {
        test::AppFixture::SetUp();
        ui = test::createHeadlessImGui();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(ui);
        test::AppFixture::TearDown();
    }
    StudioShell& shell() { return app->studio; }
    // Indexes the table without a bounds check, so it suits valid slots and indices only;
    // StartsOutsideTheTableDoNothing passes its numbers to startTool() instead.
    const ui::PaletteTool& tool(int slot, int index) { return ui::toolPaletteTable()[slot][index]; }
    // Runs the text through the console, bypassing startTool(), so the palette has to learn of the
    // command from what is running.
    void typeCommand(const std::string& text)
    {
        CadCtx ctx = app->commands.commandContext();
        app->document.console.run(ctx, text);
    }
};

TEST_F(StudioTools, ChoosingTheActiveGestureAgainSwitchesItOff)
{
    shell().startTool(0, 1);  // Box select (lines)
    EXPECT_TRUE(shell().isToolActive(tool(0, 1)));
    EXPECT_EQ(app->viewTools.shapes.selectShape, kShapeBox);
    EXPECT_FALSE(shell().isToolActive(tool(0, 0))) << "Select is not active beside a gesture";
    // The pair is the tool's label and its icon number.
    EXPECT_EQ(shell().activeToolLabel(), std::make_pair(std::string("Box select (lines)"), 32));

    shell().startTool(0, 2);  // another gesture replaces it
    EXPECT_TRUE(shell().isToolActive(tool(0, 2)));
    EXPECT_FALSE(shell().isToolActive(tool(0, 1)));
    // The second start of the same tool disarms the gesture, yet the slot still remembers index 2
    // as its choice, as the last check shows.
    shell().startTool(0, 2);
    EXPECT_FALSE(app->viewTools.shapes.armed());
    EXPECT_TRUE(shell().isToolActive(tool(0, 0))) << "plain picking remains";
    EXPECT_EQ(shell().paletteSlotChoice[0], 2);
}

TEST_F(StudioTools, ACloudGestureWithoutACloudIsRefusedAndChangesNothingElse)
{
    // A running command gives the refusals below something they could wrongly cancel.
    shell().startTool(2, 0);  // LINE
    ASSERT_TRUE(app->commandService->commandRunning());
    shell().startTool(1, 2);  // Select points: polygon, remembered
    ASSERT_TRUE(app->commandService->commandRunning()) << "a refused gesture cancels nothing";
    // Set by hand to an index the loop does not start, so a refused start that stored its own
    // choice, 0 or 1, would show.
    shell().paletteSlotChoice[1] = 2;
    for (int slotTool : {0, 1}) {
        shell().startTool(1, slotTool);
        EXPECT_EQ(app->shared.statusText(), "Open a point cloud first.");
        EXPECT_FALSE(app->viewTools.shapes.armed());
        EXPECT_TRUE(app->commandService->commandRunning()) << "the running command is left alone";
        EXPECT_EQ(shell().paletteSlotChoice[1], 2) << "the slot keeps its choice";
    }
    shell().startTool(13, 0);  // Crop box
    EXPECT_EQ(app->shared.statusText(), "Open a point cloud first.");
}

TEST_F(StudioTools, ACommandTypedOnTheCommandLineLightsItsSlot)
{
    // Leaves slot 4 on Arc, index 1, so that showing Circle, index 0, later needs a real change.
    shell().startTool(4, 1);  // Arc
    ASSERT_EQ(shell().paletteSlotChoice[4], 1);
    CadCtx ctx = app->commands.commandContext();
    // Ends ARC first, so the lit slot can only come from the typed command.
    app->document.console.cancel(ctx);
    typeCommand("circle");
    ASSERT_TRUE(app->commandService->commandRunning());
    EXPECT_TRUE(shell().isToolActive(tool(4, 0)));
    EXPECT_EQ(shell().shownTool(4), 0) << "the slot turns to show Circle";
    EXPECT_EQ(shell().activeToolLabel(), std::make_pair(std::string("Circle"), 5));
    EXPECT_FALSE(shell().isToolActive(tool(0, 0)));

    // A command the palette does not hold is named by the command line, with the command line's icon.
    app->document.console.cancel(ctx);
    typeCommand("LIST");
    // LIST may finish at once; its label is checked only while it is still running.
    if (app->commandService->commandRunning()) { EXPECT_EQ(shell().activeToolLabel(), std::make_pair(std::string("LIST"), 46)); }
}

TEST_F(StudioTools, ActionsEndWhatRunsOrShowTheirPanel)
{
    shell().startTool(2, 1);  // PLINE
    ASSERT_TRUE(app->commandService->commandRunning());
    shell().startTool(0, 0);  // Select
    EXPECT_FALSE(app->commandService->commandRunning());
    EXPECT_TRUE(shell().isToolActive(tool(0, 0)));

    // Hidden first, so that finding the panel shown afterwards is the action's doing.
    app->panelHost.setPanelShown("Section", false);
    shell().startTool(14, 1);
    EXPECT_TRUE(app->panelHost.panelShown("Section"));
    app->panelHost.setPanelShown("Work plane", false);
    shell().startTool(15, 0);
    EXPECT_TRUE(app->panelHost.panelShown("Work plane"));
    EXPECT_FALSE(shell().isToolActive(tool(15, 0))) << "a panel action is never the active tool";
}

TEST_F(StudioTools, StartsOutsideTheTableDoNothing)
{
    // A marker text: any message set by a start would replace it.
    app->shared.setStatus("before");
    // Slots run from 0 to 15, so -1 and 16 lie just outside. The other pairs name a real slot with
    // an index below zero or past its last tool: slot 0 ends at index 2 and slot 5 at index 0.
    for (auto [slot, index] : {std::pair{-1, 0}, {16, 0}, {0, 3}, {5, -1}, {5, 1}}) {
        shell().startTool(slot, index);
        EXPECT_EQ(app->shared.statusText(), "before") << slot << "," << index;
        EXPECT_FALSE(app->commandService->commandRunning());
        EXPECT_FALSE(app->viewTools.shapes.armed());
    }
    // The ignored starts must not leave a remembered choice behind either.
    EXPECT_TRUE(shell().paletteSlotChoice.empty());
}

TEST_F(StudioTools, TheTaskBarOffersAreaAndHatchForOneClosedOutlineOnly)
{
    std::uint32_t closedA = 0, closedB = 0, open = 0;
    {
        // Takes both mutexes in one step, which avoids a deadlock over their order. The block
        // releases them before the selection is examined.
        std::scoped_lock lock(app->shared.stateMutex, app->shared.editMutex);
        draw::Drawing& d = app->shared.drawing;
        // Polylines are built from point ids, so each corner is created in the drawing first.
        auto at = [&](double x, double y) { return d.createPoint({x, y, 0}); };
        closedA = d.addPolyline({at(0, 0), at(1, 0), at(1, 1)}, true);
        closedB = d.addPolyline({at(5, 0), at(6, 0), at(6, 1)}, true);
        open = d.addPolyline({at(9, 0), at(10, 0)}, false);
        app->shared.publishDrawing();
    }
    // The ids start at 0, so a nonzero value shows that each polyline was added.
    ASSERT_TRUE(closedA && closedB && open);
    // Two closed outlines give a count of 2 but not oneClosed, and a single open one fails it too.
    // The empty case comes last, so it also shows that selecting replaces the previous selection:
    // the count must fall from 2 to 0.
    const struct {
        std::vector<std::uint32_t> ids;
        std::size_t count;
        bool oneClosed;
    } cases[] = {{{closedA}, 1, true}, {{open}, 1, false}, {{closedA, closedB}, 2, false}, {{}, 0, false}};
    for (const auto& c : cases) {
        {
            std::scoped_lock lock(app->shared.stateMutex, app->shared.editMutex);
            app->shared.selectEntities(c.ids);
        }
        const StudioShell::DrawingSelection s = shell().drawingSelection();
        EXPECT_EQ(s.count, c.count) << c.ids.size() << " entities";
        EXPECT_EQ(s.oneClosed, c.oneClosed) << c.ids.size() << " entities";
    }
}

}  // namespace
}  // namespace zelt

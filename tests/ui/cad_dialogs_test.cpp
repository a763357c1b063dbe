// The framework's windows drawn in a headless ImGui context: the text editor and the tolerance window hand
// their result to the running command, Drafting Settings shows a requested tab once, the angle list parses.
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "cad/cad_console.h"
#include "cad/cad_session.h"
#include "support/headless_imgui.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/test_engine_hooks.h"

namespace zelt {
namespace {

// Each test draws the real dialogs and then lets the console take what they left: a window sets
// flags and text on `s.console`, and the `update` at the end of the same `frame()` passes them to
// the running command. Tests that click must call `watchItems()` before the frame that draws the
// button.
class CadDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = 13;
        // These numbers are only slots in `KeysDown`. Keypad Enter gets a slot of its own, so
        // pressing 13 is seen as the main Enter alone.
        io.KeyMap[ImGuiKey_KeyPadEnter] = 14;
    }
    void TearDown() override
    {
        // The hooks hold a pointer to `items_` and are registered on this context, so they are
        // removed while the context still exists.
        ui::setItemHooks(ctx_, {});
        ImGui::DestroyContext(ctx_);
    }

    // Records every item's rectangle by its label, so a test can click a button.
    struct Items {
        // One hook knows an item's id and rectangle, the other its id and label. `rects` holds the
        // first half until the label arrives under the same id.
        std::map<ImGuiID, ImRect> rects;
        std::map<std::string, ImRect> byLabel;
    } items_;
    void watchItems()
    {
        ui::ItemHooks hooks;
        hooks.user = &items_;
        // The hooks capture nothing, so the records reach them through `user`.
        hooks.itemAdd = [](ImGuiContext*, const ImRect& bb, ImGuiID id, void* user) {
            static_cast<Items*>(user)->rects[id] = bb;
        };
        hooks.itemInfo = [](ImGuiContext*, ImGuiID id, const char* label, int, void* user) {
            Items& items = *static_cast<Items*>(user);
            // Items without a label are skipped, as are ids whose rectangle was never reported. If
            // two items share a label, the one drawn last wins.
            if (label && items.rects.count(id)) items.byLabel[label] = items.rects[id];
        };
        ui::setItemHooks(ctx_, hooks);
    }
    void click(const std::string& label)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so the checks after a
        // missing button still run and can fail as well.
        ASSERT_TRUE(items_.byLabel.count(label)) << label;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = items_.byLabel[label].GetCenter();
        // A button fires when the mouse is released over it after being pressed there, so hover,
        // press and release each get a frame. Setting them all before one frame would lose the
        // click.
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }

    void frame()
    {
        ImGui::NewFrame();
        drawCadDialogs(s.console, s.ctx);
        ImGui::Render();
        s.console.update(s.ctx);
    }
    void pressEnter(bool ctrl)
    {
        ImGuiIO& io = ImGui::GetIO();
        // Ctrl has to be down in the same frame as Enter, because the editor tells a new line from
        // a submit by the two together.
        io.KeyCtrl = ctrl;
        io.KeysDown[13] = true;
        frame();
        io.KeysDown[13] = false;
        io.KeyCtrl = false;
        // The frame with the key up lets the next call count as a fresh press instead of a held
        // key.
        frame();
    }

    ImGuiContext* ctx_ = nullptr;
    test::CadSession s;
};

TEST_F(CadDialogs, TheTextEditorTakesTheKeyboardAndCtrlEnterHandsTheTextToMText)
{
    s.type("MTEXT");
    s.type("0,2");
    s.type("4,0");
    ASSERT_TRUE(s.console.editorOpen);
    frame();  // the field takes the keyboard on the frame the editor opens
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("Hello");
    frame();
    pressEnter(false);  // a plain Enter is a new line in the editor
    EXPECT_TRUE(s.console.editorOpen);
    ImGui::GetIO().AddInputCharactersUTF8("there");
    frame();
    pressEnter(true);
    EXPECT_FALSE(s.console.editorOpen);
    EXPECT_FALSE(s.console.running);
    // The drawing is read directly here, so the state lock is held until the test ends.
    std::lock_guard lock(s.vr.stateMutex);
    ASSERT_EQ(s.vr.drawing.entities.size(), 1u);
    // The line break comes from the plain Enter. The Ctrl+Enter that submits adds no second one.
    EXPECT_EQ(s.vr.drawing.entities[0].tx, "Hello\nthere");
}

TEST_F(CadDialogs, CancelInTheTextEditorHandsNoTextAndCancelsTheCommand)
{
    watchItems();
    s.type("MLEADER");
    s.type("0,0");
    s.type("2,2");
    // The empty line ends the leader's points, and only then does the editor open.
    s.type("");
    ASSERT_TRUE(s.console.editorOpen);
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("lost");
    frame();
    click("Cancel");
    EXPECT_FALSE(s.console.editorOpen);
    // A ready flag left set after Cancel would offer the discarded text as a result.
    EXPECT_FALSE(s.console.editorReady);
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.lastLine(), "*Cancel*");
    EXPECT_EQ(s.entityCount(), 0u);
}

TEST_F(CadDialogs, CancelInTheToleranceWindowCancelsTolerance)
{
    watchItems();
    s.type("TOLERANCE");
    frame();
    frame();
    // The recorded label is the full string. ImGui does not display the part after `##`, but the
    // lookup needs it.
    click("Cancel##gdtcancel");
    EXPECT_FALSE(s.console.gdtOpen);
    EXPECT_FALSE(s.console.running);
    EXPECT_TRUE(s.vr.copyDimensions().empty());
}

TEST_F(CadDialogs, EnterInTheToleranceWindowHandsTheFrameToTolerance)
{
    // These three choices show up in the expected name: characteristic 0 gives the leading `0`,
    // the diameter flag gives `D`, and modifier 1 gives the `M` after the value. The test does not
    // set `0.05` or `A` itself.
    s.console.gdtCharacteristic = 0;
    s.console.gdtDiameter = true;
    s.console.gdtModifier = 1;
    s.type("TOLERANCE");
    ASSERT_TRUE(s.console.gdtOpen);
    frame();
    pressEnter(false);
    EXPECT_FALSE(s.console.gdtOpen);
    ASSERT_TRUE(s.console.running);
    EXPECT_EQ(s.console.running->request.prompt, "Specify leader start on the feature (Enter: no leader)");
    // The empty answer declines the leader, so the next point places the frame.
    s.type("");
    s.type("3,3");
    const std::vector<Dimension> dims = s.vr.copyDimensions();
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_STREQ(dims[0].name, "0|D0.05M|A||");
}

TEST_F(CadDialogs, DraftingSettingsBringsTheAskedTabOnceAndFillsTheAnglesOnce)
{
    s.console.polarExtra = {5, 7.5};
    s.console.settingsOpen = true;
    s.console.settingsTab = 3;
    frame();
    // The request is consumed by the first draw and reset to -1. If it stayed at 3, every frame
    // would force that tab again and the user could not leave it.
    EXPECT_EQ(s.console.settingsTab, -1);
    EXPECT_STREQ(s.console.extraAnglesText, "5, 7.5");
    s.console.polarExtra = {1};  // changed elsewhere: the field is not filled again
    frame();
    EXPECT_STREQ(s.console.extraAnglesText, "5, 7.5");
    s.console.historyOpen = true;
    s.console.quickSelectOpen = true;
    frame();  // every window at once
}

TEST(CadDialogResults, AResultWithNoCommandIsDroppedNotHandedToTheNextOne)
{
    test::CadSession s;
    draw::setFixedText(s.console.editorText, "stale");
    s.console.editorReady = true;
    s.console.gdtReady = true;
    // With no command running, this update has to clear both ready flags. TEXT starts afterwards,
    // and if "stale" were still pending it could end up as an entity.
    s.console.update(s.ctx);
    EXPECT_FALSE(s.console.editorReady);
    EXPECT_FALSE(s.console.gdtReady);
    s.type("TEXT");
    s.type("0,0");
    s.type("");
    s.type("");
    s.console.update(s.ctx);
    EXPECT_EQ(s.entityCount(), 0u);
}

TEST(CadAngleList, NumbersAreReadWhereTheyStartAndCappedAtTheLimit)
{
    EXPECT_EQ(parseAngleList("5, 7.5 x 12", 32), (std::vector<double>{5, 7.5, 12}));
    // Letters and semicolons are skipped, a sign belongs to the number after it, and `.5` needs no
    // leading zero.
    EXPECT_EQ(parseAngleList("a-3;+4 .5", 32), (std::vector<double>{-3, 4, 0.5}));
    EXPECT_TRUE(parseAngleList("", 32).empty());
    // Forty numbers, 0 to 39, go in, and reading stops once 32 are held.
    std::string many;
    for (int i = 0; i < 40; ++i) many += std::to_string(i) + " ";
    EXPECT_EQ(parseAngleList(many.c_str(), 32).size(), 32u);
}

}  // namespace
}  // namespace zelt

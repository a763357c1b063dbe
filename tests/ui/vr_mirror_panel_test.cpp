// The VR mirror panel's picture placement, the mirror width it asks for, its status bar text and its drive of the
// simulated headset.
#include "scene/vr_shared.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "ui/vr_mirror_panel.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(VrMirrorPanel, ThePictureFitsTheFreeRegionCentredAndTheRequestedWidthMovesIn64PixelSteps)
{
    const struct {
        float freeW, freeH;
        int frameW, frameH;
        float w, h, x;
        int request;
    } cases[] = {
        {800, 300, 1000, 1000, 300, 300, 250, 320},  // taller than the region: fitted to its height
        {800, 0, 1000, 500, 800, 400, 0, 832},       // no free height: the width decides
        {400, 1000, 1000, 500, 400, 200, 0, 384},
        {40, 300, 1000, 1000, 40, 40, 0, 64},        // never below 64
        {9000, 9000, 1000, 1000, 9000, 9000, 0, 4096},
    };
    for (const auto& c : cases) {
        const MirrorPlacement p = placeMirrorPicture(c.freeW, c.freeH, c.frameW, c.frameH);
        EXPECT_FLOAT_EQ(p.width, c.w) << c.freeW << "x" << c.freeH;
        EXPECT_FLOAT_EQ(p.height, c.h) << c.freeW << "x" << c.freeH;
        EXPECT_FLOAT_EQ(p.offsetX, c.x) << c.freeW << "x" << c.freeH;
        EXPECT_EQ(requestedMirrorWidth(p.width), c.request) << c.freeW << "x" << c.freeH;
    }
    EXPECT_EQ(placeMirrorPicture(800, 300, 0, 0).width, 0.0f) << "no frame, no picture";
    // A resize by a few pixels asks for the same width, so the session keeps its frame size.
    for (float w = 300; w < 350; w += 1) EXPECT_EQ(requestedMirrorWidth(w), w < 352 ? 320 : 384) << w;
}

TEST(VrMirrorPanel, TheStatusBarNamesTheToolSnapsLayerAndSelection)
{
    const struct {
        int tool;
        unsigned snaps;
        const char* layer;
        int selection;
        const char* text;
    } cases[] = {
        {0, 0, "0", 0, "Line  |  snap:off  |  layer:0"},
        {-3, 0, "0", 0, "Line  |  snap:off  |  layer:0"},
        {12, 0b10101, "Walls", 3, "Point  |  snap:VMP  |  layer:Walls  |  sel:3"},
        {4, 0b11111, "", 0, "Arc  |  snap:VLMCP  |  layer:"},
        {7, 0b100000, "Kerbs", -1, "Spln  |  snap:off  |  layer:Kerbs"},  // no known snap bit: off
    };
    for (const auto& c : cases) EXPECT_EQ(vrMirrorStatusText(c.tool, c.snaps, c.layer, c.selection), c.text);
    EXPECT_LE(vrMirrorStatusText(1, 0, std::string(300, 'x'), 5).size(), 127u);
}

}  // namespace
}  // namespace zelt::ui

namespace zelt::ui {
namespace {

// The drive group shows only while a session runs against the simulated headset; its buttons hold their field
// while pressed and its stick's centre button zeroes both axes.
TEST(VirtualVrDrive, ShowsForAVirtualSessionAndItsButtonsHoldWhilePressed)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    {
        test::ImGuiItems items(ctx);
        VrShared shared;
        VrMirrorPanel panel(shared, nullptr);
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 1200));
            ImGui::Begin("VR mirror", nullptr, ImGuiWindowFlags_NoSavedSettings);
            panel.draw();
            ImGui::End();
        };
        shared.vrRunning.store(1);
        items.frame(draw);
        EXPECT_FALSE(items.has("Head yaw")) << "a headset session has no drive";
        shared.virtualVr.store(1);
        items.frame(draw);
        items.frame(draw);
        for (const char* label : {"Head yaw", "Head pitch", "Right-hand aim yaw", "Right-hand aim pitch",
                                  "0##flyCentre", "0##turnCentre", "Trigger L", "Trigger R", "Grip L",
                                  "Grip R", "Menu", "StickClick R", "X##vvxl", "A##vvar", "Y##vvyl", "B##vvbr"})
            EXPECT_TRUE(items.has(label)) << label;
        const ImVec2 at = items.centre("A##vvar");
        items.frame(draw, at, false);
        items.frame(draw, at, true);
        items.frame(draw, at, true);
        EXPECT_EQ(shared.virtualFaceARight.load(), 1) << "held down";
        items.frame(draw, at, false);
        items.frame(draw, at, false);
        EXPECT_EQ(shared.virtualFaceARight.load(), 0) << "released";
        shared.virtualLeftStick[0].store(0.5f);
        shared.virtualLeftStick[1].store(-0.5f);
        items.click("0##flyCentre", draw);
        EXPECT_EQ(shared.virtualLeftStick[0].load(), 0);
        EXPECT_EQ(shared.virtualLeftStick[1].load(), 0);
    }
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt::ui

namespace zelt::ui {
namespace {

// The rate slider writes the saved setting the session copies the mirror at (a project's "mirrorHz").
TEST(VrMirrorPanel, TheRateSliderWritesTheSavedMirrorRate)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    {
        test::ImGuiItems items(ctx);
        VrShared shared;
        shared.mirrorHz.store(90);
        VrMirrorPanel panel(shared, nullptr);
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 600));
            ImGui::Begin("VR mirror", nullptr, ImGuiWindowFlags_NoSavedSettings);
            panel.draw();
            ImGui::End();
        };
        items.frame(draw);
        items.frame(draw);
        ASSERT_TRUE(items.has("Rate"));
        const ImRect r = items.rect("Rate");
        items.clickAt(ImVec2(r.Min.x + 1, r.GetCenter().y), draw);  // the slider's left end
        EXPECT_EQ(shared.mirrorHz.load(), 5);
    }
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt::ui

namespace zelt::ui {
namespace {

// Why a picture could not be made stands where the picture would, while the session has a frame; without a
// frame (no session) the panel shows its placeholder instead.
TEST(VrMirrorPanel, APictureThatCouldNotBeMadeSaysWhyInItsPlaceWhileASessionHasAFrame)
{
    const std::string failure = "The VR mirror picture could not be made: out of device memory.";
    struct Case {
        const char* name;
        bool frame, texture, failed, failureShown;
    } cases[] = {
        {"a failed first picture", true, false, true, true},
        {"a failed new size over an older picture", true, true, true, true},
        {"no session any more", false, true, true, false},
        {"a picture made", true, true, false, false},
    };
    for (const Case& c : cases) {
        ImGuiContext* ctx = test::createHeadlessImGui();
        {
            test::ImGuiItems items(ctx);
            VrShared shared;
            if (c.frame) {
                std::lock_guard lock(shared.mirrorMutex);
                shared.mirrorWidth = shared.mirrorHeight = 256;
            }
            VrMirrorPanel panel(shared, [&] {
                return MirrorPicture{c.texture ? ImTextureID(std::intptr_t(1)) : ImTextureID{},
                                     c.failed ? failure : std::string()};
            });
            const auto draw = [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(300, 400));
                ImGui::Begin("VR mirror", nullptr, ImGuiWindowFlags_NoSavedSettings);
                panel.draw();
                ImGui::End();
            };
            items.frame(draw);
            items.frame(draw);
            EXPECT_EQ(items.has(failure), c.failureShown) << c.name;
        }
        ImGui::DestroyContext(ctx);
    }
}

}  // namespace
}  // namespace zelt::ui

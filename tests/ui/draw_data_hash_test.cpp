// The idle-frame check: one frame drawn twice hashes alike, and any change to what reaches the screen shows.
#include "ui/draw_data_hash.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "support/headless_imgui.h"

namespace zelt::ui {
namespace {

// Gives each test its own ImGui context and a frame with fixed contents, so two frames differ only
// by what a test changes in the draw data.
class DrawDataHash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui(ImVec2(800, 600));
        // A fixed time step keeps frames repeatable, as no real clock enters them.
        ImGui::GetIO().DeltaTime = 1.0f / 60;
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }

    ImDrawData* frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::Begin("Panel");
        ImGui::Text("points: %d", 1234);
        ImGui::Button("Open");
        ImGui::End();
        ImGui::Render();
        // The result belongs to ImGui and is valid only until the next NewFrame, so a caller has
        // to hash it before drawing another frame.
        return ImGui::GetDrawData();
    }

    ImGuiContext* ctx_ = nullptr;
};

TEST_F(DrawDataHash, SameFrameSameHash)
{
    for (int i = 0; i < 3; ++i) frame();  // a new window takes a few frames to settle its size
    // The first hash is kept as a number because the draw data behind it is gone once the next
    // frame starts.
    const std::uint64_t first = drawDataHash(frame());
    EXPECT_EQ(drawDataHash(frame()), first);
    // Null draw data is accepted and hashes to 0.
    EXPECT_EQ(drawDataHash(nullptr), 0u);
}

TEST_F(DrawDataHash, EveryVisibleChangeShows)
{
    for (int i = 0; i < 3; ++i) frame();
    // Each change touches one value by a small amount, for instance a single colour bit, half a
    // pixel, or one triangle of three indices. The index case swaps two entries, so the hash has
    // to depend on order as well as content.
    struct Case {
        const char* what;
        std::function<void(ImDrawData&)> change;
    } cases[] = {
        {"display size", [](ImDrawData& d) { d.DisplaySize.x += 1; }},
        {"display position", [](ImDrawData& d) { d.DisplayPos.y += 1; }},
        {"framebuffer scale", [](ImDrawData& d) { d.FramebufferScale.x = 2; }},
        {"vertex position", [](ImDrawData& d) { d.CmdLists[0]->VtxBuffer.back().pos.x += 0.5f; }},
        {"vertex colour", [](ImDrawData& d) { d.CmdLists[0]->VtxBuffer[0].col ^= 1; }},
        {"index", [](ImDrawData& d) { std::swap(d.CmdLists[0]->IdxBuffer[0], d.CmdLists[0]->IdxBuffer[1]); }},
        {"clip rectangle", [](ImDrawData& d) { d.CmdLists[0]->CmdBuffer[0].ClipRect.z -= 1; }},
        {"texture", [](ImDrawData& d) { d.CmdLists[0]->CmdBuffer[0].TextureId = ImTextureID(0x1234); }},
        {"element count", [](ImDrawData& d) { d.CmdLists[0]->CmdBuffer[0].ElemCount -= 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new frame for each case rebuilds the draw data, so the change made by one case does
        // not reach the next.
        ImDrawData* d = frame();
        ASSERT_GT(d->CmdListsCount, 0);
        // The cases reach into the first list without checks of their own, so it has to hold
        // enough indices before any of them runs.
        ASSERT_GT(d->CmdLists[0]->IdxBuffer.Size, 3);
        const std::uint64_t before = drawDataHash(d);
        c.change(*d);
        EXPECT_NE(drawDataHash(d), before);
    }
}

}  // namespace
}  // namespace zelt::ui

// The icon painter and the icon button in a headless context: the stroke rule, every kind staying inside its
// square, the shared bin and the ring of unknown kinds, and the colours of a selected and a disabled button.
#include "ui/tool_icons.h"

#include "support/headless_imgui.h"
#include "ui/skin.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <vector>

namespace zelt::ui {
namespace {

struct IconFrame : ::testing::Test {
    ImGuiContext* ctx = nullptr;
    void SetUp() override
    {
        ctx = test::createHeadlessImGui();
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("icons");
    }
    void TearDown() override
    {
        ImGui::End();
        ImGui::EndFrame();
        ImGui::DestroyContext(ctx);
    }
    // The vertices one icon adds to the window's draw list.
    std::vector<ImDrawVert> verticesOf(int kind, ImVec2 centre, float size, ImU32 colour)
    {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int before = list->VtxBuffer.Size;
        drawToolIcon(list, kind, centre, size, colour);
        return std::vector<ImDrawVert>(list->VtxBuffer.Data + before, list->VtxBuffer.Data + list->VtxBuffer.Size);
    }
};

TEST(ToolIcons, StrokesAreEightAndAHalfPercentOfTheSizeNeverBelowOnePointThree)
{
    const struct {
        float size, width;
    } cases[] = {{10, 1.3f}, {15, 1.3f}, {20, 1.7f}, {40, 3.4f}, {100, 8.5f}};
    for (const auto& c : cases) EXPECT_NEAR(toolIconThickness(c.size), c.width, 1e-5f) << "size " << c.size;
}

TEST_F(IconFrame, EveryKindDrawsInsideItsSquare)
{
    const ImVec2 centre(200, 200);
    const float size = 40;
    // Strokes and their anti-aliased fringe may reach half a stroke (plus a pixel) past the 80 % drawing area.
    const float reach = 0.5f * size + toolIconThickness(size) + 1;
    for (int kind = 0; kind < kToolIconKinds; ++kind) {
        const std::vector<ImDrawVert> v = verticesOf(kind, centre, size, IM_COL32_WHITE);
        ASSERT_FALSE(v.empty()) << "kind " << kind << " draws nothing";
        for (const ImDrawVert& p : v) {
            ASSERT_LE(std::abs(p.pos.x - centre.x), reach) << "kind " << kind;
            ASSERT_LE(std::abs(p.pos.y - centre.y), reach) << "kind " << kind;
        }
    }
}

TEST_F(IconFrame, EraseAndDeleteShareTheBinAndUnknownKindsDrawARing)
{
    auto positions = [&](int kind) {
        std::vector<std::pair<float, float>> out;
        for (const ImDrawVert& p : verticesOf(kind, ImVec2(100, 100), 30, IM_COL32_WHITE)) out.emplace_back(p.pos.x, p.pos.y);
        return out;
    };
    EXPECT_EQ(positions(20), positions(66));
    const auto ring = positions(80);
    EXPECT_EQ(ring, positions(-1));
    EXPECT_NE(ring, positions(20));
    // The ring has radius 0.6 units, 0.6 x 0.4 x 30 = 7.2 pixels: its outer edge lies within a stroke of that.
    float farthest = 0;
    for (const auto& [x, y] : ring) farthest = std::max(farthest, std::hypot(x - 100, y - 100));
    EXPECT_GT(farthest, 7.2f);
    EXPECT_LT(farthest, 7.2f + toolIconThickness(30));
}

TEST_F(IconFrame, ASelectedButtonShowsAWhiteIconOnTheAccentAndADisabledOneTheDisabledColour)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    auto rgb = [](ImU32 c) { return c & 0x00FFFFFFu; };

    int before = list->VtxBuffer.Size;
    toolIconButton("##sel", 5, 40, true, nullptr, false, 0);
    ASSERT_GT(list->VtxBuffer.Size, before + 4);
    const ImVec4 a = skinAccent();
    const ImU32 square = ImGui::ColorConvertFloat4ToU32(ImVec4(a.x * 0.75f, a.y * 0.75f, a.z * 0.75f, 1));
    EXPECT_EQ(list->VtxBuffer[before].col, square) << "the accent square comes first";
    for (int i = before + 4; i < list->VtxBuffer.Size; ++i) ASSERT_EQ(rgb(list->VtxBuffer[i].col), 0x00FFFFFFu);

    ImGui::BeginDisabled();
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    before = list->VtxBuffer.Size;
    toolIconButton("##off", 5, 40, false, nullptr, false, 0);
    ImGui::EndDisabled();
    ASSERT_GT(list->VtxBuffer.Size, before);
    for (int i = before; i < list->VtxBuffer.Size; ++i) ASSERT_EQ(rgb(list->VtxBuffer[i].col), rgb(disabled));
}

}  // namespace
}  // namespace zelt::ui

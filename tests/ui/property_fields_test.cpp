// A typed number field of the Properties panel, driven in a headless UI: the value applies once, when the
// field is left after typing, and a text that is not a finite number is refused and applies nothing.
#include "ui/property_fields.h"

#include "support/headless_imgui.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

struct FieldDriver {
    ImGuiContext* ctx = test::createHeadlessImGui();
    ImVec2 centre{0, 0};
    int applied = 0;
    double value = 1.5;
    std::string refusal;

    FieldDriver()
    {
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 13;
        frame();
    }
    ~FieldDriver() { ImGui::DestroyContext(ctx); }
    void frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("rows");
        double out = 0;
        if (numberField("##f", value, "%.4f", out, [this](const std::string& s) { refusal = s; }, 200)) {
            value = out;
            ++applied;
        }
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::End();
        ImGui::Render();
    }
    void type(const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = centre;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.AddInputCharactersUTF8(text);
        frame();
        io.KeysDown[13] = true;
        frame();
        io.KeysDown[13] = false;
        frame();
        frame();
    }
};

TEST(PropertyFields, ATypedNumberAppliesOnceWhenTheFieldIsLeft)
{
    FieldDriver d;
    d.type("3");
    EXPECT_EQ(d.applied, 1);
    EXPECT_EQ(d.value, 3.0);
    EXPECT_TRUE(d.refusal.empty());
}

TEST(PropertyFields, TextThatIsNotAFiniteNumberIsRefusedAndTheOldValueStays)
{
    for (const char* text : {"abc", "inf", "nan"}) {
        FieldDriver d;
        d.type(text);
        EXPECT_EQ(d.applied, 0) << text;
        EXPECT_EQ(d.value, 1.5) << text;
        EXPECT_EQ(d.refusal, std::string("'") + text + "' is not a finite number -- the old value stays");
    }
}

}  // namespace
}  // namespace zelt::ui

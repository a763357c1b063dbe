// A typed number field of the Properties panel, driven in a headless UI: the value applies once, when the
// field is left after typing, and a text that is not a finite number is refused and applies nothing. Clicking
// from one field straight into another keeps what was typed in the first, whichever of the two comes first.
#include "ui/property_fields.h"
#include <imgui.h>

#include "support/headless_imgui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Two fields of one kind stacked in a panel; a click moves from the one typed in straight into the other.
struct TwoFieldsDriver {
    ImGuiContext* ctx = test::createHeadlessImGui();
    bool numbers = false;
    std::string text[2] = {"first", "second"};
    double value[2] = {1.5, 2.5};
    ImVec2 centre[2];
    std::vector<std::string> applied;

    explicit TwoFieldsDriver(bool numberFields) : numbers(numberFields) { frame(); }
    ~TwoFieldsDriver() { ImGui::DestroyContext(ctx); }
    void frame()
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("rows");
        for (int i = 0; i < 2; ++i) {
            const char* id = i == 0 ? "##a" : "##b";
            if (numbers) {
                double out = 0;
                if (numberField(id, value[i], "%.2f", out, nullptr, 200)) {
                    value[i] = out;
                    applied.push_back(std::to_string(i) + "=" + std::to_string(out));
                }
            } else {
                std::string out;
                if (textField(id, text[i], 64, out)) {
                    text[i] = out;
                    applied.push_back(std::to_string(i) + "=" + out);
                }
            }
            centre[i] = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                               (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        }
        ImGui::End();
        ImGui::Render();
    }
    void click(int field)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = centre[field];
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
};

TEST(PropertyFields, ClickingStraightIntoAnotherFieldKeepsTheFirstFieldsEdit)
{
    for (bool numbers : {false, true})
        for (int from : {0, 1}) {
            TwoFieldsDriver d(numbers);
            const int to = 1 - from;
            d.click(from);
            // A number field selects its text on entry; a click in a short text puts the cursor at its end.
            ImGui::GetIO().AddInputCharactersUTF8(numbers ? "7" : "X");
            d.frame();
            d.click(to);
            d.frame();
            const std::string what = std::string(numbers ? "number" : "text") + " fields, from " + std::to_string(from);
            ASSERT_EQ(d.applied.size(), 1u) << what;
            if (numbers) {
                EXPECT_EQ(d.value[from], 7.0) << what;
                EXPECT_EQ(d.value[to], from == 0 ? 2.5 : 1.5) << what;
            } else {
                EXPECT_EQ(d.text[from], (from == 0 ? "first" : "second") + std::string("X")) << what;
                EXPECT_EQ(d.text[to], from == 0 ? "second" : "first") << what;
            }
        }
}

}  // namespace
}  // namespace zelt::ui

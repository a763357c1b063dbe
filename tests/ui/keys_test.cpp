// Named keys over the GLFW back-end's key codes, and no code reading keys by ImGui's own key names.
#include "ui/keys.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/headless_imgui.h"

namespace zelt::ui {
namespace {

// This ImGui keeps key states by the back-end's key codes: a query by ImGui's key name reads a different slot,
// so Escape pressed is seen only through the named keys.
TEST(Keys, APressedEscapeIsSeenByItsNameButNotByImGuisKeyName)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    ImGuiIO& io = ImGui::GetIO();
    ImGui::NewFrame();
    ImGui::EndFrame();
    io.KeysDown[GLFW_KEY_ESCAPE] = true;
    ImGui::NewFrame();
    EXPECT_TRUE(isKeyPressed(Key::Escape));
    EXPECT_FALSE(isKeyPressed(Key::Enter));
    EXPECT_FALSE(ImGui::IsKeyPressed(ImGuiKey_Escape));
    ImGui::EndFrame();
    ImGui::NewFrame();
    EXPECT_FALSE(isKeyPressed(Key::Escape)) << "held, not pressed again";
    EXPECT_TRUE(isKeyDown(Key::Escape));
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}

// Every key query in the program goes through the named keys or the back-end's key index; a bare ImGui key name
// never fires (Esc would not cancel a dialog or a pick).
TEST(Keys, NoSourceQueriesAKeyByImGuisKeyName)
{
    const std::regex bare(R"(IsKey(Pressed|Down|Released)\s*\(\s*ImGuiKey_)");
    const std::filesystem::path src = std::filesystem::path(ZELT_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(src));
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(std::regex_search(line, bare)) << entry.path().string() << ":" << number << ": " << line;
    }
    EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace zelt::ui

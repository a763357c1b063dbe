// The Open panel's last-autosave row, drawn in a headless frame: its button opens the last autosave through the
// autosave flow (an autosave older than its project asks first), and stays disabled while the file is gone.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include <imgui.h>
#include "app/project_pack.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace zelt {
namespace {

TEST(OpenPanel, LoadLastAutosaveOpensItThroughTheAutosaveFlowAndWaitsForAFileOnDisk)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    {
        auto app = std::make_unique<App>();
        ImGuiContext* ctx = test::createHeadlessImGui();
        {
            test::ImGuiItems items{ctx};
            auto draw = [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(900, 880));
                ImGui::Begin("Open");
                app->cloudList.drawOpenDialog();
                ImGui::End();
            };
            // The project was saved after its autosave was written.
            const auto autosave = dir / "site_autosave.zelta", project = dir / "site.zelta";
            ASSERT_EQ(test::writeEmptyPack(autosave, true), "");
            std::ofstream(project) << "y";
            std::filesystem::last_write_time(project, std::filesystem::last_write_time(autosave) + std::chrono::seconds(30));
            // An autosave beside its project: its pack is marked as a copy (the test's own autosave folder).
            app->project.untitledAutosavePath = utf8Of(dir / "Autosave" / "untitled_autosave.zelta");
            std::filesystem::create_directories(pathFromUtf8(app->project.autosaveFolder()));
            std::ofstream(pathFromUtf8(app->project.autosaveIndexPath())) << utf8Of(autosave) << "\n";
            app->project.autosave.lastFile = utf8Of(autosave);
            app->project.autosave.lastOf = utf8Of(project);
            items.frame(draw);
            ASSERT_TRUE(items.has("Load last autosave"));
            items.click("Load last autosave", draw);
            EXPECT_TRUE(app->project.staleQuestionPending) << "the older autosave asks before it opens";
            EXPECT_EQ(app->project.staleAutosavePath, utf8Of(autosave));

            // Gone from the disk: the button does nothing.
            app->project.staleQuestionPending = false;
            std::filesystem::remove(autosave);
            items.frame(draw);
            items.click("Load last autosave", draw);
            EXPECT_FALSE(app->project.staleQuestionPending);
        }
        ImGui::DestroyContext(ctx);
    }
    platform::overrideSettingsDir({});
}

// A point budget typed into its slider (Ctrl+click makes it a field) stays inside the slider's range, so the
// field shows the budget the load uses.
TEST(OpenPanel, ATypedPointBudgetIsHeldInsideTheSlidersRange)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    {
        auto app = std::make_unique<App>();
        ImGuiContext* ctx = test::createHeadlessImGui();
        ImGuiIO& io = ImGui::GetIO();
        constexpr int kEnter = 257;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        {
            test::ImGuiItems items{ctx};
            auto draw = [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(900, 880));
                ImGui::Begin("Open");
                app->cloudList.drawOpenDialog();
                ImGui::End();
            };
            items.frame(draw);
            ASSERT_TRUE(items.has("Point budget"));
            const struct {
                const char* typed;
                int held;
            } cases[] = {{"1215752191", 5000}, {"5001", 5000}, {"0", 1}, {"-20", 1}, {"250", 250}};
            for (const auto& c : cases) {
                io.KeyCtrl = true;
                items.click("Point budget", draw);
                io.KeyCtrl = false;
                io.AddInputCharactersUTF8(c.typed);  // over the field's text, which opens selected
                items.frame(draw);
                io.KeysDown[kEnter] = true;
                items.frame(draw);
                io.KeysDown[kEnter] = false;
                items.frame(draw);
                EXPECT_EQ(app->cloudList.loadBudgetMillions, c.held) << c.typed;
            }
        }
        ImGui::DestroyContext(ctx);
    }
    platform::overrideSettingsDir({});
}

}  // namespace
}  // namespace zelt

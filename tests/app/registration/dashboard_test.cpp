// The Clouds table of the Registration window in a headless UI frame: a coloured cloud's residual figures read in
// metres to the millimetre and its overlap in whole percent, each RMS after its swatch in the residual colour; a
// suspect cloud's State cell tells its reason on hover, and the count line under the table counts it.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "app/registration/job_records.h"
#include <imgui.h>
#include <imgui_internal.h>
#include "app/registration/rooms.h"
#include "scene/vr_shared.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelt {
namespace {

struct Dashboard : test::AppFixture {
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    void SetUp() override
    {
        AppFixture::SetUp();
        ctx = test::createHeadlessImGui();
        items = std::make_unique<test::ImGuiItems>(ctx);
    }
    void TearDown() override
    {
        items.reset();
        ImGui::DestroyContext(ctx);
        AppFixture::TearDown();
    }
    void draw()
    {
        items->forget();
        for (int i = 0; i < 3; ++i)
            items->frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1600, 900));
                ImGui::Begin("Registration");
                app->registrationPart.drawRegDashboard();
                ImGui::End();
            });
    }
};

TEST_F(Dashboard, TheResidualCellsReadMetresAndWholePercent)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/b.las");
    RegistrationPart& reg = app->registrationPart;
    const std::uint64_t a = list->clouds[0].id;
    reg.residualRms[a] = 0.0123;
    reg.residualMedian[a] = 0.0081;
    reg.residualCoverage[a] = 0.874;
    reg.residualRms[list->clouds[1].id] = -1;  // no neighbour within reach: an empty cell
    draw();
    EXPECT_TRUE(items->has("0.012 m"));
    EXPECT_TRUE(items->has("0.008 m"));
    EXPECT_TRUE(items->has("87%"));
    EXPECT_FALSE(items->has("12.3 mm"));
    EXPECT_FALSE(items->has("87 %"));
    EXPECT_FALSE(items->has("-0.001 m"));

    // A project in feet reads the same figures in feet.
    app->shared.lengthUnit.store(LengthUnit::usSurveyFoot);
    draw();
    EXPECT_TRUE(items->has("0.012 ft"));
    EXPECT_TRUE(items->has("0.008 ft"));
    EXPECT_TRUE(items->has("87%"));
    EXPECT_FALSE(items->has("0.012 m"));
}

// The text a frame of the table writes through the library's text log. A tooltip's window ends the log; the name
// cell's tooltip (the row's) comes before the State cell's, so the log starts again at the "suspect" cell.
struct LoggedFrames {
    std::vector<std::pair<char*, std::size_t>> logs;
    void start()
    {
        logs.emplace_back(nullptr, 0);
        FILE* file = open_memstream(&logs.back().first, &logs.back().second);
        ImGui::LogBegin(ImGuiLogType_File, -1);
        GImGui->LogFile = file;
    }
    std::string finish()
    {
        if (GImGui->LogEnabled) ImGui::LogFinish();  // closes the file
        std::string text;
        for (auto& [buffer, length] : logs) {
            text.append(buffer, length);
            std::free(buffer);
        }
        logs.clear();
        return text;
    }
};

// A cloud the landed check found suspect where the solve left it: its State cell reads "suspect" and shows the
// check's reason on hover, and the count line under the table counts it after its other words.
TEST_F(Dashboard, ASuspectCloudsStateCellShowsItsReasonOnHoverAndTheCountLineCountsIt)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/b.las");
    RegistrationPart& reg = app->registrationPart;
    const std::uint64_t a = list->clouds[0].id, b = list->clouds[1].id;
    reg.fixedCloudId = a;
    reg.cloudSolveState = {{a, 1}, {b, 4}};
    const std::string why = "its points break 8.1 % of a.las's free space, a.las's 8.3 % of its own";
    reg.suspectReasons[b] = why;
    StartPoses solved;
    for (const std::uint64_t id : {a, b}) solved.take(*list, id);
    jobRecords(reg).solvedPlaces = {solved};
    draw();
    ASSERT_TRUE(items->has("suspect"));
    const ImVec2 cell = items->centre("suspect");
    items.reset();
    LoggedFrames logged;
    ui::ItemHooks hooks;
    hooks.itemInfo = [](ImGuiContext* ctx, ImGuiID, const char* label, int, void* user) {
        if (!ctx->LogEnabled && label && std::string(label) == "suspect") static_cast<LoggedFrames*>(user)->start();
    };
    hooks.user = &logged;
    ui::setItemHooks(ctx, hooks);
    std::string text;
    const auto frames = [&](ImVec2 mouse) {
        for (int i = 0; i < 3; ++i) {
            ImGui::GetIO().DeltaTime = 1.0f / 60;
            ImGui::GetIO().MousePos = mouse;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1600, 900));
            ImGui::Begin("Registration");
            logged.start();
            reg.drawRegDashboard();
            text = logged.finish();
            ImGui::End();
            ImGui::Render();
        }
    };
    frames(ImVec2(-1, -1));
    EXPECT_NE(text.find("1 fixed, 0 solved, 0 not connected, 2 without a pair or connection, 1 suspect"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(why), std::string::npos) << "shown only on hover";
    frames(cell);
    EXPECT_NE(text.find(why), std::string::npos) << text;
    ui::setItemHooks(ctx, ui::ItemHooks{});
}

}  // namespace
}  // namespace zelt

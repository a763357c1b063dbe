// The Clouds table of the Registration window in a headless UI frame: a coloured cloud's residual figures read in
// metres to the millimetre and its overlap in whole percent, each RMS after its swatch in the residual colour; a
// suspect cloud's State cell tells its reason on hover, and the count line under the table counts it; a cloud not
// connected, and a fixed cloud no pair joins, tell on hover whom no pair joins.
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
    // The text the table writes in a frame with the mouse at `mouse` (after two frames more), the log started
    // again at the item labelled `restartAt`, past the row's tooltip.
    std::string textWithTheMouseAt(ImVec2 mouse, const std::string& restartAt)
    {
        items.reset();
        struct Restart {
            LoggedFrames logged;
            std::string label;
        } restart{{}, restartAt};
        ui::ItemHooks hooks;
        hooks.itemInfo = [](ImGuiContext* c, ImGuiID, const char* label, int, void* user) {
            auto* r = static_cast<Restart*>(user);
            if (!c->LogEnabled && label && r->label == label) r->logged.start();
        };
        hooks.user = &restart;
        ui::setItemHooks(ctx, hooks);
        std::string text;
        for (int i = 0; i < 3; ++i) {
            ImGui::GetIO().DeltaTime = 1.0f / 60;
            ImGui::GetIO().MousePos = mouse;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1600, 900));
            ImGui::Begin("Registration");
            restart.logged.start();
            app->registrationPart.drawRegDashboard();
            text = restart.logged.finish();
            ImGui::End();
            ImGui::Render();
        }
        ui::setItemHooks(ctx, ui::ItemHooks{});
        items = std::make_unique<test::ImGuiItems>(ctx);
        return text;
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
    reg.stateReasons[b] = why;
    StartPoses solved;
    for (const std::uint64_t id : {a, b}) solved.take(*list, id);
    jobRecords(reg).solvedPlaces = {solved};
    draw();
    ASSERT_TRUE(items->has("suspect"));
    const ImVec2 cell = items->centre("suspect");
    std::string text = textWithTheMouseAt(ImVec2(-1, -1), "suspect");
    EXPECT_NE(text.find("1 fixed, 0 solved, 0 not connected, 2 without a pair or connection, 1 suspect"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(why), std::string::npos) << "shown only on hover";
    text = textWithTheMouseAt(cell, "suspect");
    EXPECT_NE(text.find(why), std::string::npos) << text;
}

// After a Global register whose fixed cloud no pair joins, the clouds cut off from it are joined among themselves:
// the fixed cloud's State cell says on hover that no pair joins it to the others, and theirs say the same of the
// fixed cloud; where the fixed cloud has a pair of its own, a cloud not connected is the one no pair joins to it.
// The count line counts the fixed cloud as the one without a pair.
TEST_F(Dashboard, TheStateCellsSayOnHoverWhomNoPairJoins)
{
    for (int k = 1; k <= 4; ++k)
        list->addLoadedCloud(test::roomCloud(std::uint32_t(k), 0, 0, 0), "/job/s" + std::to_string(k) + ".las");
    RegistrationPart& reg = app->registrationPart;
    const std::uint64_t fixed = list->clouds[0].id, partner = list->clouds[1].id, c = list->clouds[2].id,
                        d = list->clouds[3].id;
    reg.fixedCloudId = fixed;
    RegPair cd;  // the two clouds cut off, joined to each other
    cd.A = c;
    cd.B = d;
    cd.status = kPairPose;
    cd.useOverride = 1;
    const struct {
        const char* what;
        bool fixedHasAPartner;
        const char* fixedCell;  // its hover, or nothing
        const char* cutOffCell;
        const char* countLine;
    } cases[] = {
        {"the fixed cloud alone", false,
         "No pair joins this cloud to the others: they are not connected to it, however well their pairs join them "
         "among themselves.",
         "No pair joins the fixed cloud to the others.",
         "1 fixed, 0 solved, 3 not connected, 2 without a pair or connection, 0 suspect"},
        {"the fixed cloud paired", true, nullptr, "No pair joins it to the fixed cloud.",
         "1 fixed, 1 solved, 2 not connected, 0 without a pair or connection, 0 suspect"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        reg.pairs = {cd};
        if (k.fixedHasAPartner) {
            RegPair p = cd;
            p.A = fixed;
            p.B = partner;
            reg.pairs.push_back(p);
        }
        reg.cloudSolveState = {{fixed, 1}, {partner, k.fixedHasAPartner ? 2 : 3}, {c, 3 + 16}, {d, 3 + 16}};
        StartPoses solved;
        for (const std::uint64_t id : {fixed, partner, c, d}) solved.take(*list, id);
        jobRecords(reg).solvedPlaces = {solved};
        draw();
        ASSERT_TRUE(items->has("fixed"));
        ASSERT_TRUE(items->has("not connected"));
        const ImVec2 fixedCell = items->centre("fixed");
        const std::string atRest = textWithTheMouseAt(ImVec2(-1, -1), "fixed");
        EXPECT_NE(atRest.find(k.countLine), std::string::npos) << atRest;
        EXPECT_EQ(atRest.find("No pair joins"), std::string::npos) << "shown only on hover";
        const std::string onFixed = textWithTheMouseAt(fixedCell, "fixed");
        if (k.fixedCell) {
            EXPECT_NE(onFixed.find(k.fixedCell), std::string::npos) << onFixed;
        } else {
            EXPECT_EQ(onFixed.find("No pair joins"), std::string::npos) << onFixed;
        }
        // The last row's cell: the row of a cloud cut off from the fixed cloud.
        draw();
        const std::string onCutOff = textWithTheMouseAt(items->centre("not connected"), "not connected");
        EXPECT_NE(onCutOff.find(k.cutOffCell), std::string::npos) << onCutOff;
    }
}

}  // namespace
}  // namespace zelt

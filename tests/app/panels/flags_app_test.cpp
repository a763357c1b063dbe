// The panel flags text through the App: written from the panels and settings, read back with its clamps, the
// skin rules, and carried by a saved layout so that applying the layout brings the panels back.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "app/view/shell.h"

#include "ui/skin.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using PanelFlagsApp = test::AppFixture;

TEST_F(PanelFlagsApp, WrittenTextHoldsTheFortyPairsAndReadsBackToTheSameState)
{
    PanelHost& host = app->panelHost;
    host.setPanelShown("Layers", false);
    app->cloudList.loadDetailPercent = 37;
    app->view.regionTint.colour = glm::vec3(1.0f, 0.5f, 0.0f);
    app->view.regionTint.share = 0.25f;
    const std::string text = host.panelFlagsString();
    // Commas only separate the pairs, so forty pairs give 39; adding or dropping a key changes
    // this count.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 39) << text;
    EXPECT_NE(text.find("layerpanel:0,"), std::string::npos) << text;
    // The comma closes the value: without it, 370 would match too.
    EXPECT_NE(text.find("lod:37,"), std::string::npos) << text;
    // Packed as red * 65536 + green * 256 + blue, with green's 0.5 * 255 = 127.5 rounded up to
    // 128.
    EXPECT_NE(text.find("rgntintrgb:16744448,"), std::string::npos) << text;  // 255, 128, 0
    EXPECT_NE(text.find("rgntintpct:25,"), std::string::npos) << text;

    // Moved away from the written state, so the checks below pass only if the text is really
    // applied.
    host.setPanelShown("Layers", true);
    app->cloudList.loadDetailPercent = 100;
    host.applyPanelFlags(text, false);
    EXPECT_FALSE(host.panelShown("Layers"));
    EXPECT_EQ(app->cloudList.loadDetailPercent, 37);
    // Green comes back as 128/255, about 0.50196, not the 0.5 set above, so a colour makes the
    // round trip only to the nearest 1/255.
    EXPECT_NEAR(app->view.regionTint.colour.g, 128.0f / 255.0f, 1e-6f);
}

TEST_F(PanelFlagsApp, ValuesAreClampedUnknownKeysIgnoredAndTheStudioSkinOnlyChosenInTheMenu)
{
    PanelHost& host = app->panelHost;
    // Rows run in order on one app: the last names neither budget, memguard nor rgntintpct and
    // expects the values the second row left. The limits shown are 1 to 100 for lod, 1 to 5000 for
    // budget, 0 to 2 for memguard and 0 to 100 percent for the tint.
    const struct {
        const char* text;
        int lod, budget, guard;
        float share;
    } cases[] = {
        {"lod:0,budget:9999,memguard:-3,rgntintpct:250", 1, 5000, 0, 1.0f},
        {"lod:101,budget:0,memguard:7,rgntintpct:-5", 100, 1, 2, 0.0f},
        {"bogus:5,lod:50,lod:60", 60, 1, 2, 0.0f},  // the later pair wins; the rest stays
    };
    for (const auto& c : cases) {
        host.applyPanelFlags(c.text, false);
        EXPECT_EQ(app->cloudList.loadDetailPercent, c.lod) << c.text;
        EXPECT_EQ(app->cloudList.loadBudgetMillions, c.budget) << c.text;
        EXPECT_EQ(app->cloudList.loadMemoryGuard, c.guard) << c.text;
        EXPECT_FLOAT_EQ(app->view.regionTint.share, c.share) << c.text;
    }
    ui::skinState().skin = ui::kSkinNewLook;
    host.applyPanelFlags("skin:2", false);
    EXPECT_EQ(ui::skinState().skin, ui::kSkinNewLook);
    host.applyPanelFlags("skin:1", false);
    EXPECT_EQ(ui::skinState().skin, ui::kSkinOldLook);
    // The rule holds in both directions: text can neither switch to the studio skin nor switch
    // away from it.
    ui::skinState().skin = ui::kSkinStudio;
    host.applyPanelFlags("skin:0", false);
    EXPECT_EQ(ui::skinState().skin, ui::kSkinStudio);
    ui::skinState().skin = ui::kSkinNewLook;
}

TEST_F(PanelFlagsApp, ASavedLayoutBringsItsPanelsBack)
{
    PanelHost& host = app->panelHost;
    host.setPanelShown("Properties", false);
    // Saved while Properties is hidden, then shown again, so only applying the layout can hide it.
    host.saveLayout("Review");
    host.setPanelShown("Properties", true);
    host.applyLayout(0);
    EXPECT_FALSE(host.panelShown("Properties"));
    // The layouts file keeps it across a restart.
    PanelHost& again = app->panelHost;
    again.loadLayouts();
    // The layout saved above is already in the list, so loading must not leave a second copy.
    ASSERT_EQ(again.layouts.layouts.size(), 1u);
    EXPECT_NE(again.layouts.layouts[0].panels.find("props:0"), std::string::npos);
}

}  // namespace
}  // namespace zelt

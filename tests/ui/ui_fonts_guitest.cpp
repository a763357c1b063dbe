// The UI fonts in the running program: the labels of the fixed-width buttons of the global-shift question fit
// inside their buttons, every character drawn from the font (none as the fallback glyph). Measured by the
// program itself in each item's own font.
#include "app/app_process.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

double field(const std::string& reply, const std::string& name)
{
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex("\"" + name + "\":(-?[0-9.eE+-]+)"))) return -1;
    return std::stod(m[1]);
}

// The shown label of the item fits between its frame paddings, and every character of it has its glyph.
void expectLabelDrawnWhole(const Rect& item, const std::string& label)
{
    const double width = field(item.reply, "label_w"), padding = field(item.reply, "frame_pad_x");
    ASSERT_GT(width, 0) << item.reply;
    EXPECT_LE(width + 2 * padding, item.w) << "\"" << label << "\" is cut off: " << item.reply;
    EXPECT_EQ(field(item.reply, "missing_glyphs"), 0) << "\"" << label << "\" has characters the font lacks";
}

class UiFontsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        const auto las = dir / "survey.las";
        ASSERT_TRUE(test::writeSampleLas(las, 20000));
        ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
        ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(ui.connect());
    }
    void TearDown() override
    {
        ui.pipe.close();
        if (!app.exited()) {
            EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
        }
    }

    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
};

TEST_F(UiFontsGui, TheGlobalShiftButtonsHoldTheirLabels)
{
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        Rect row;
        ASSERT_TRUE(ui.waitFor("##cname", &row, 0, true)) << ui.last;
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + row.centre() + " click 3"), 0);
        asked = ui.shownWithinFrames("Global shift...", 30) && ui.click("Global shift...") &&
                ui.waitFor("Apply shift (reloads the cloud)");
    }
    ASSERT_TRUE(asked) << ui.last;
    for (const char* label : {"Estimate from the other cloud", "Apply shift (reloads the cloud)"}) {
        Rect item;
        ASSERT_TRUE(ui.waitFor(label, &item)) << ui.last;
        expectLabelDrawnWhole(item, label);
    }
    ASSERT_TRUE(ui.click("Cancel"));
}

}  // namespace
}  // namespace zelt

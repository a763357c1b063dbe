// The Noise removal card in the running program: on a flat terrain with one point high above it, "Detect noise"
// selects exactly that point and "Delete noise" deletes it as one undoable delete.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/terrain_ply.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(CloudCleanCardsGui, NoiseCardSelectsTheOutlierAndDeletesIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto ply = dir / "terrain.ply";
    ASSERT_TRUE(test::writeTerrainPly(ply, 1.0, true));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {ply.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Point cloud edit"));  // its tab
    // The card starts closed below the others: the panel is scrolled to its header and it is opened.
    int r[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Colour by classification", r)) << ui.last;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Noise removal", r[0] + r[2] / 2, r[1] + r[3] / 2, r)) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Noise removal"));
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Detect noise##noisedetect", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Detect noise##noisedetect"));
    ASSERT_TRUE(ui.waitFor("Delete noise (Del) (1)##noisedel")) << "the bird alone is selected: " << ui.last;
    const auto shot = test::binaryDir() / "cloud_noise_card.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    // The delete is the view's ordinary one: the selection empties and the Subsample card offers to undo it.
    ASSERT_TRUE(ui.click("Delete noise (Del) (1)##noisedel"));
    EXPECT_TRUE(ui.waitFor("Delete noise (Del) (0)##noisedel")) << ui.last;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Subsample", r[0] + r[2] / 2, r[1] + r[3] / 2, r));
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Subsample"));
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Undo last delete (Shift+Del) (1)##subundo", r[0] + r[2] / 2,
                                        r[1] + r[3] / 2, r))
        << "one delete batch: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

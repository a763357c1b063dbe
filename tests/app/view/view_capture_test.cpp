// The captures that leave the window (the PNG capture, the project's thumbnail, the assistant's screenshot)
// hide the current cloud while the eye of its layer is shut, as the 3D view's panel does, and leave the
// cloud's own eye as the user set it.
#include "app/app_fixture.h"
#include "app/view/shell.h"
#include "scene/vr_shared.h"
#include "app/registration/rooms.h"
#include "app/clouds/layer_eye.h"
#include "app/view/view_capture.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct ViewCapture : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/room.las");
        list->selectCloud(0);
        {
            std::lock_guard lock(app->shared.layersMutex);
            app->shared.layers.resize(2);
            app->shared.layers[1].visible = 0;
        }
    }
    bool shownDuringCapture()
    {
        const CurrentCloudLayerEye eye(*app);
        return app->view.cloudDisplay.shown;
    }
};

TEST_F(ViewCapture, TheCurrentCloudOfAHiddenLayerIsLeftOutAndItsEyeKept)
{
    struct Case {
        std::int32_t layer;
        bool eye, shown;
    } cases[] = {{0, true, true}, {1, true, false}, {1, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        list->clouds[0].layer = c.layer;
        app->view.cloudDisplay.shown = c.eye;
        EXPECT_EQ(shownDuringCapture(), c.shown) << c.layer << " " << c.eye;
        EXPECT_EQ(app->view.cloudDisplay.shown, c.eye) << "the cloud's own eye is put back";
    }
    // A capture that fails (no view to render here) puts the eye back too.
    list->clouds[0].layer = 1;
    app->view.cloudDisplay.shown = true;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    std::string error;
    captureShownView(*app, 1, pixels, width, height, error);
    EXPECT_TRUE(app->view.cloudDisplay.shown);
}

}  // namespace
}  // namespace zelt

// Looking along an axis: the eye ends up on the named side of the target (the argument is the direction from
// the target to the eye), and straight up or down the reference keeps the heading.
#include "app/view/input/commands.h"

#include "app/app.h"
#include "app/common/camera_ops.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

glm::vec3 toRender(glm::vec3 w) { return {w.x, w.z, -w.y}; }

TEST(ViewAlongAxis, EachSidePutsTheEyeOnThatSide)
{
    struct Case {
        int axis;
        bool opposite;
        const char* name;
        glm::vec3 eyeWorld;  // where the eye lies from the target, world Z up
    } cases[] = {
        {2, false, "Top", {0, 0, 1}},    {2, true, "Bottom", {0, 0, -1}}, {1, false, "Front", {0, -1, 0}},
        {1, true, "Back", {0, 1, 0}},    {0, false, "Right", {1, 0, 0}},  {0, true, "Left", {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewAxisTowardsEye(c.axis, c.opposite), c.eyeWorld) << c.name;
        EXPECT_STREQ(viewSideName(c.axis, c.opposite), c.name);
        CameraSettings camera;
        lookAlong(camera, toRender(c.eyeWorld), toRender({1, 0, 0}));
        const glm::vec3 eye = viewDirection(camera.yaw, camera.pitch);
        EXPECT_NEAR(glm::distance(eye, toRender(c.eyeWorld)), 0.0f, 1e-5f) << c.name;
        // The screen's right stays world +X from the top, the front and the bottom.
        if (c.axis == 2 || (c.axis == 1 && !c.opposite)) {
            const glm::vec3 right = directionFromYaw(camera.yaw);
            EXPECT_NEAR(glm::distance(right, glm::vec3(1, 0, 0)), 0.0f, 1e-5f) << c.name;
        }
    }
}

TEST(ViewAlongAxis, TheSearchEntryTurnsTheViewAndSaysSo)
{
    auto app = std::make_unique<App>();
    std::vector<ui::SearchEntry> entries;
    app->panelHost.buildSearchEntries(entries);
    bool found = false;
    for (const auto& e : entries)
        if (e.label == "View: Top") {
            found = true;
            EXPECT_EQ(e.keys, "Numpad 7");
            e.action();
        }
    ASSERT_TRUE(found);
    EXPECT_EQ(app->shared.statusText(), "Top view");
    EXPECT_NEAR(app->view.camera.pitch, 1.5707963f, 1e-5f);
}

}  // namespace
}  // namespace zelt

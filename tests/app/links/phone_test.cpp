// The phone's datagrams reach the main 3D view through the App's once-a-frame pass: a phone pairs over
// loopback, its drag turns the camera, its buttons change the view and press keys, and the acknowledgement
// reports what the frame did.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/links/phone_link.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "scene/vr_shared.h"
#include "cloud/loaded_octree.h"
#include "links/phone_link.h"
#include "links/phone_peer.h"
#include "platform/paths.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"
#include "ui/keys.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <numbers>

namespace zelt {
namespace {

// Fixture that runs a whole App without a window: a headless ImGui context, the phone link open on
// a free loopback UDP port, and a PhonePeer in each test playing the phone. Input takes effect
// only when applyInput runs between NewFrame and EndFrame, so a test sends a state, waits for its
// acknowledgement and then runs one such frame.
class AppPhoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Redirected before the App is constructed, so that settings go to the temporary
        // directory; TearDown lifts the redirection.
        platform::overrideSettingsDir(dir_.path());
        ctx_ = test::createHeadlessImGui();
        app_ = std::make_unique<App>();
        port_ = test::freeUdpPort();
        app_->phone.settings.on = true;
        app_->phone.settings.dryRun = true;  // no window here: the dry run stands in for the focus
        ASSERT_TRUE(links::openPhoneLink(port_, "127.0.0.1", "ABCD2345", "test (ZELTA)"));
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->points.push_back({0, 0, 0, 1, 2, 3, 255});
        cloud->points.push_back({1, 1, 1, 1, 2, 3, 255});
        cloud->boundsMax[0] = cloud->boundsMax[1] = cloud->boundsMax[2] = 1;
        app_->cloudList.current = cloud;
    }
    // Reverse of SetUp: the link closes while the App still exists, and the App goes before the
    // ImGui context it was created under.
    void TearDown() override
    {
        links::closePhoneLink();
        app_.reset();
        ImGui::DestroyContext(ctx_);
        platform::overrideSettingsDir({});
    }
    // One UI frame's phone pass after the state has arrived (its acknowledgement says it did).
    std::string frameWith(test::PhonePeer& phone, const links::PhoneState& s, const std::vector<test::PhoneEventItem>& events,
                          bool readReport = false)
    {
        // Acknowledgements left from earlier frames are discarded first, so the one received below
        // answers this state and the frame cannot run before the state has arrived.
        phone.drain();
        phone.send(phone.stateBytes(++counter_, s, events));
        EXPECT_TRUE(phone.receive('A'));
        ImGui::NewFrame();
        app_->phone.applyInput();
        ImGui::EndFrame();
        if (!readReport) return {};
        auto ack = phone.receive('A', 1500);  // the next one carries this frame's report
        return ack ? *ack : std::string();
    }
    test::TempDir dir_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<App> app_;
    int port_ = 0;
    // Raised before each state sent through frameWith, so no two states of a test carry the same
    // number.
    std::uint32_t counter_ = 0;
};

TEST_F(AppPhoneTest, DragTurnsTheCameraAndButtonsAct)
{
    test::PhonePeer phone(port_);
    ASSERT_TRUE(phone.pair("ABCD2345"));
    CameraSettings& cam = app_->view.camera;
    const float yaw0 = cam.yaw, pitch0 = cam.pitch;

    links::PhoneState s;
    s.dragX = 5;  // cumulative: the first state of a session only takes it as the baseline
    frameWith(phone, s, {});
    EXPECT_FLOAT_EQ(cam.yaw, yaw0);
    EXPECT_TRUE(app_->phone.active);

    // Only the change since the last state counts: 5.1 - 5 = 0.1, and a drag of 1 turns the yaw by
    // pi, so the yaw falls by about 0.314.
    s.dragX = 5.1f;
    const std::string ack = frameWith(phone, s, {}, true);
    EXPECT_NEAR(cam.yaw, yaw0 - 0.1f * std::numbers::pi_v<float>, 1e-4f);
    EXPECT_FLOAT_EQ(cam.pitch, pitch0);
    ASSERT_EQ(ack.size(), 72u);
    // The mask 0x5 keeps bits 0 and 2 of byte 16; the result 0x1 means bit 0 is set and bit 2
    // clear, whatever the other bits hold.
    EXPECT_EQ(static_cast<std::uint8_t>(ack[16]) & 0x5, 0x1) << "focus (dry run) set, no-cloud clear";

    // Each event carries its own rising number, and all three are applied in the one frame.
    frameWith(phone, s, {{1, links::ViewTop}, {2, links::Escape}, {3, links::ToggleOrtho}});
    EXPECT_NEAR(cam.pitch, std::numbers::pi_v<float> / 2, 1e-4f);
    EXPECT_TRUE(cam.orthographic);
    EXPECT_TRUE(ImGui::GetIO().KeysDown[ui::glfwKeyOf(ui::Key::Escape)]);
    frameWith(phone, s, {});
    EXPECT_FALSE(ImGui::GetIO().KeysDown[ui::glfwKeyOf(ui::Key::Escape)]) << "the key is released the next frame";

    // A forged state changes nothing.
    const float yawBefore = cam.yaw;
    links::PhoneState forged = s;
    forged.dragX = 9;
    std::string bad = phone.stateBytes(++counter_, forged, {{4, links::ToggleOrtho}});
    // One bit is flipped after the bytes were built, so the content no longer matches what the
    // phone produced. Had the state been taken, its ToggleOrtho would have switched the
    // orthographic view off.
    bad[20] ^= 1;
    phone.send(bad);
    frameWith(phone, s, {});
    EXPECT_TRUE(cam.orthographic);
    EXPECT_EQ(cam.yaw, yawBefore);
}

TEST_F(AppPhoneTest, ATurnFromThePhoneHoldsTheTurntableAsAZoomDoes)
{
    test::PhonePeer phone(port_);
    ASSERT_TRUE(phone.pair("ABCD2345"));
    CameraSettings& cam = app_->view.camera;
    app_->view.autoOrbit = true;
    app_->view.orbitSpeed = 30;
    links::PhoneState s;
    frameWith(phone, s, {});  // the baselines
    struct Case {
        const char* what;
        float dragX, panX;
        bool holds;
    } cases[] = {
        {"a drag turns the camera", 0.1f, 0, true},
        {"a pan only moves it", 0, 0.1f, false},
    };
    for (const Case& c : cases) {
        // Puts the last zoom far in the past, so that a hold left by the previous case cannot
        // carry into this one.
        app_->viewTools.lastZoomTime = -100.0;
        // The totals accumulate across the cases: the pan case still sends dragX 0.1, which is no
        // change and so no turn.
        s.dragX += c.dragX;
        s.panX += c.panX;
        frameWith(phone, s, {});
        const double now = ImGui::GetTime();
        const float yaw = cam.yaw;
        // 0.2 s after the frame lies inside the 0.4 s hold and 1.0 s lies beyond it, so a drag
        // stops the first step but not the second.
        app_->view.turntableStepBy(0.05f, now + 0.2);
        EXPECT_EQ(cam.yaw == yaw, c.holds) << c.what;
        const float later = cam.yaw;
        app_->view.turntableStepBy(0.05f, now + 1.0);
        EXPECT_NE(cam.yaw, later) << c.what << ": it turns again once 0.4 s have passed";
    }
}

TEST_F(AppPhoneTest, SnapPutsTheCursorOnTheCloudPointUnderIt)
{
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points.push_back({0.52f, 0.5f, 0.5f, 1, 2, 3, 255});  // a few pixels beside the orbit centre
    cloud->points.push_back({0.9f, 0.1f, 0.9f, 1, 2, 3, 255});   // far from it on the screen
    for (int i = 0; i < 3; ++i) cloud->boundsMax[i] = 1, cloud->centre[i] = 0.5f;
    app_->cloudList.current = cloud;
    CameraSettings& cam = app_->view.camera;
    // No view is drawn here, so the camera frame is built by hand; its 800 to 600 aspect must
    // match the rectangle given to setViewRect, or the points would project to other pixels.
    app_->view.frame = buildCameraFrame(cam, cloud.get(), false, VrPoses{}, 800.0f / 600.0f);
    ImGui::NewFrame();
    app_->phone.setViewRect(0, 0, 800, 600);
    ImGui::EndFrame();

    test::PhonePeer phone(port_);
    ASSERT_TRUE(phone.pair("ABCD2345"));
    links::PhoneState s;
    frameWith(phone, s, {{1, links::SnapCursor}});
    ASSERT_TRUE(app_->phone.cursorShown);
    // The cursor is measured from the cloud's centre: 0.52 - 0.5 = 0.02 in x, and 0 in y and z.
    EXPECT_NEAR(glm::length(app_->phone.cursor - glm::vec3(0.02f, 0, 0)), 0, 1e-4f) << "from the orbit centre onto the point";

    cloud->points.resize(1);
    cloud->points[0].x = 0.9f;  // nothing near the cursor any more
    // The events act in order: the cursor returns to the orbit centre, then the snap finds no
    // point and leaves it there, with a status message.
    frameWith(phone, s, {{2, links::CenterCursor}, {3, links::SnapCursor}});
    EXPECT_EQ(app_->phone.cursor, cam.orbitCentre);
    EXPECT_EQ(app_->shared.statusText(), "Phone: nothing of the cloud under the 3D cursor.");
}

TEST_F(AppPhoneTest, WithoutAFreshStateNothingIsApplied)
{
    ImGui::NewFrame();
    app_->phone.applyInput();
    ImGui::EndFrame();
    EXPECT_FALSE(app_->phone.active);
    app_->phone.settings.on = false;
    test::PhonePeer phone(port_);
    ASSERT_TRUE(phone.pair("ABCD2345"));
    links::PhoneState s;
    // Sent by hand rather than through frameWith; the acknowledgement shows that the link still
    // receives while the setting is off, so it is applyInput that holds the state back.
    phone.send(phone.stateBytes(1, s, {}));
    ASSERT_TRUE(phone.receive('A'));
    ImGui::NewFrame();
    app_->phone.applyInput();
    ImGui::EndFrame();
    EXPECT_FALSE(app_->phone.active) << "a switched-off link applies nothing";
}

}  // namespace
}  // namespace zelt

// The desktop's side of the headset's requests: the hand menu's guide casts and clears and its queued
// saved-plane rows served by the UI frame; a project opened while a session runs hands the session its view,
// and one saved while it runs stores the session's view.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "cloud/loaded_octree.h"
#include "project/project_document.h"
#include "scene/drawing.h"
#include "vr/running_session.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

struct HandMenuRequests : test::AppFixture {
    void SetUp() override
    {
        test::AppFixture::SetUp();
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->points.resize(2);
        for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = 0, cloud->boundsMax[i] = 10;
        app->cloudList.current = cloud;
        app->shared.editDrawing([](draw::Drawing& d) {
            return draw::addShapeFromPositions(d, draw::ShapeLine, {{1, 1, 1}, {4, 1, 1}}, {0, 0, 1}, "0", nullptr) > 0;
        });
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};
    }
    std::size_t sharedGuides()
    {
        std::lock_guard lock(app->shared.guideMutex);
        return app->shared.guides.size();
    }
    void plane(const std::vector<std::string>& names)
    {
        std::lock_guard lock(app->shared.workPlanesMutex);
        app->shared.workPlanes.clear();
        for (const std::string& name : names) {
            WorkPlane p;
            p.name = name;
            app->shared.workPlanes.push_back(p);
        }
        app->shared.activePlane = -1;
    }
    void queue(bool remove, int index, const std::string& name)
    {
        std::lock_guard lock(app->shared.savedPlaneRequestMutex);
        app->shared.savedPlaneRequests.push_back({remove, index, name});
    }
    std::vector<std::string> planeNames()
    {
        std::lock_guard lock(app->shared.workPlanesMutex);
        std::vector<std::string> out;
        for (const WorkPlane& p : app->shared.workPlanes) out.push_back(p.name);
        return out;
    }
};

TEST_F(HandMenuRequests, EachCastIsServedOnceAndAClearEmptiesBothLists)
{
    app->shared.spec2dGuideDist.store(0.5f);
    app->shared.guideCastMode.store(1);  // a parallel pair
    app->shared.guideCastRequests.fetch_add(1);
    app->vr.carryOutVrRequests();
    EXPECT_EQ(app->view.guides.size(), 2u);
    EXPECT_EQ(sharedGuides(), 2u) << "the cast guides are published to the session";
    const double apart = glm::length(app->view.guides[0].a - app->view.guides[1].a);
    EXPECT_NEAR(apart, 1.0, 1e-6) << "the pair lies the Parallel dist on either side";

    app->shared.guideCastMode.store(0);
    app->shared.guideCastRequests.fetch_add(2);  // two presses in one desktop frame: two casts
    app->vr.carryOutVrRequests();
    app->vr.carryOutVrRequests();
    EXPECT_EQ(app->view.guides.size(), 4u);

    app->shared.clearGuidesRequests.fetch_add(1);
    app->vr.carryOutVrRequests();
    EXPECT_TRUE(app->view.guides.empty());
    EXPECT_EQ(sharedGuides(), 0u);
}

TEST_F(HandMenuRequests, QueuedPlaneRowsAreEachServedAndOnlyWhileTheirNameStillHolds)
{
    plane({"A", "B", "C"});
    queue(false, 2, "C");
    queue(true, 0, "A");  // two presses before the desktop's frame: both are served, in order
    app->vr.carryOutVrRequests();
    EXPECT_EQ(planeNames(), (std::vector<std::string>{"B", "C"}));
    {
        std::lock_guard lock(app->shared.workPlanesMutex);
        EXPECT_EQ(app->shared.activePlane, 1) << "C stays active after the plane before it went";
    }
    queue(true, 0, "A");  // drawn before A went: B sits at 0 now and must survive
    app->vr.carryOutVrRequests();
    EXPECT_EQ(planeNames(), (std::vector<std::string>{"B", "C"}));
    std::lock_guard lock(app->shared.savedPlaneRequestMutex);
    EXPECT_TRUE(app->shared.savedPlaneRequests.empty());
}

TEST(VrProjectView, AProjectOpenedWhileTheSessionRunsMovesItsViewAndASaveStoresTheSessionsView)
{
    test::RunningSession v;
    const float maxScale = v.shared.scaleMax.load();
    std::string error;
    ASSERT_TRUE(loadProjectText(R"({"view": {"nav":[1,0,0,0,0,1,0,0,0,0,1,0,3,4,5,1],"scale":1e6}})", "a.json",
                                v.shared, {}, error))
        << error;
    v.frames(3);
    {
        std::lock_guard lock(v.shared.navigationMutex);
        EXPECT_FLOAT_EQ(v.shared.navigation[12], 3.0f);
        EXPECT_FLOAT_EQ(v.shared.navigation[14], 5.0f);
        EXPECT_FLOAT_EQ(v.shared.navigationScale, maxScale) << "the stored scale is clamped into the session's";
    }

    // The session flies on; a save made now stores where it is.
    v.shared.virtualLeftStick[1].store(1.0f);
    v.frames(10);
    v.shared.virtualLeftStick[1].store(0.0f);
    v.frames(3);
    std::string text;
    saveProjectJson(text, v.shared, {});
    std::array<float, 16> published;
    {
        std::lock_guard lock(v.shared.navigationMutex);
        published = v.shared.navigation;
    }
    EXPECT_NE(published[14], 5.0f) << "the flight moved the view";
    VrShared readBack;
    ASSERT_TRUE(loadProjectText(text, "b.json", readBack, {}, error)) << error;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(readBack.navigationRequest[std::size_t(i)], published[std::size_t(i)], 1e-4f) << i;

    // A stored view that cannot be used is not taken, neither by the reader nor by the session.
    ASSERT_TRUE(loadProjectText(R"({"view": {"nav":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"scale":2}})", "c.json", v.shared,
                                {}, error));
    v.frames(3);
    std::lock_guard lock(v.shared.navigationMutex);
    EXPECT_NE(v.shared.navigation[15], 0.0f);
}

}  // namespace
}  // namespace zelt

// The desktop's requests the session serves, below the frame loop: a handed-over view (checked, its scale
// clamped) and the published one; edit operations on the headset's selection and their refusals.
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "vr/desktop_requests.h"
#include "vr/session_record.h"

#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelt {
namespace {

// Runs serveDesktopRequests on a bare session, with no device and no frame loop. Each request
// helper fills in the request's data, raises its counter and serves it in the same call, so a test
// can check the outcome as soon as the helper returns.
struct RequestFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        // These bounds give the clamped results 0.5 and 20 in the view test. The current scale of
        // 2 differs from both, so a refused request can be told from a clamped one.
        s.sessionScaleMin = 0.5f, s.sessionScaleMax = 20.0f;
        s.frameScale = 2.0f;
    }
    // The matrix and scale are written under the lock, and the counter rises only after that, so a
    // request that is seen has its data in place. The inner scope frees the mutex before the
    // session serves the request.
    void handOver(const std::array<float, 16>& m, float scale)
    {
        {
            std::lock_guard lock(shared.navigationMutex);
            shared.navigationRequest = m;
            shared.navigationRequestScale = scale;
        }
        shared.navigationRequestCounter.fetch_add(1);
        serveDesktopRequests(s);
    }
    // The operation is stored before the counter rises, otherwise the session could serve the
    // request with the previous operation.
    void post(int op)
    {
        shared.lineEditOp.store(op);
        shared.lineEditRequests.fetch_add(1);
        serveDesktopRequests(s);
    }
    // Adds a line of length 1 at the given y and returns the id of the last entity. The ids before
    // and after tell the edit whether anything was added. An empty drawing counts as id 0, because
    // back() needs at least one entity.
    std::uint32_t addLine(double y)
    {
        std::uint32_t before = 0, after = 0;
        shared.editDrawing([&](draw::Drawing& d) {
            before = d.entities.empty() ? 0 : d.entities.back().id;
            draw::addShapeFromPositions(d, draw::ShapeLine, {{0, y, 0}, {1, y, 0}}, {0, 0, 1}, "0", nullptr);
            after = d.entities.back().id;
            return after != before;
        });
        return after;
    }
    std::size_t queued()
    {
        std::lock_guard lock(shared.vrEditMutex);
        return shared.vrEdits.size();
    }
};

TEST_F(RequestFixture, AHandedOverViewIsTakenClampedOrRefusedWhenItCannotBeUsed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::array<float, 16> moved{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    std::array<float, 16> withNan = moved, withInf = moved, singular = moved;
    // The matrix is stored column by column: element 5 lies on the diagonal, 12 is the x
    // translation, and a 0 in element 0 empties the first column, which makes the determinant 0.
    withNan[5] = nan, withInf[12] = inf, singular[0] = 0;
    const struct {
        const char* what;
        std::array<float, 16> matrix;
        float scale;
        bool taken;
        // A usable scale is clamped, so 1000 becomes 20 and 0.01 becomes 0.5. A refused request
        // leaves the 2 set before each case, and a scale of 0 is refused and not raised to 0.5.
        float expectedScale;
    } cases[] = {
        {"a scale inside the bounds", moved, 3.0f, true, 3.0f},
        {"a scale above them", moved, 1000.0f, true, 20.0f},
        {"a scale below them", moved, 0.01f, true, 0.5f},
        {"a NaN in the matrix", withNan, 3.0f, false, 2.0f},
        {"an infinite translation", withInf, 3.0f, false, 2.0f},
        {"a singular matrix", singular, 3.0f, false, 2.0f},
        {"a zero scale", moved, 0.0f, false, 2.0f},
        {"a NaN scale", moved, nan, false, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one session, so the view is reset each time. Otherwise a refused case
        // would still find the view an earlier case had put in place.
        s.navTransform = glm::mat4(1);
        s.frameScale = 2.0f;
        testing::internal::CaptureStdout();
        handOver(c.matrix, c.scale);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.navTransform == glm::make_mat4(moved.data()), c.taken);
        EXPECT_FLOAT_EQ(s.frameScale, c.expectedScale);
        EXPECT_EQ(out.find("[diag] the handed-over view is not usable") != std::string::npos, !c.taken);
        std::lock_guard lock(shared.navigationMutex);
        // The session publishes its view after a refusal too. The expected matrix is then the
        // identity set above, so the desktop does not keep showing a view that was turned down.
        EXPECT_EQ(shared.navigation, (c.taken ? moved : std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}))
            << "the view in force is published";
        EXPECT_FLOAT_EQ(shared.navigationScale, c.expectedScale);
    }
}

TEST_F(RequestFixture, AFailingOperationShowsItsReasonForTwoSecondsAndChangesNothing)
{
    addLine(0);
    // Gets the one line selected first, as the assert below confirms, so that the copy fails on
    // its count and not for want of a selection.
    post(9);
    ASSERT_EQ(s.vrLineSel.size(), 1u);
    // 200,000 copies of one line exceed the limit of 100,000 named in the message. With the clock
    // at 10 the message stands until 12.
    shared.lineEditCount.store(200000);
    s.now = 10.0;
    post(2);
    EXPECT_EQ(s.hudToast, "too many copies (at most 100000 entities)");
    EXPECT_DOUBLE_EQ(s.hudToastUntil, 12.0);
    EXPECT_EQ(queued(), 0u);
    std::lock_guard lock(shared.stateMutex);
    EXPECT_EQ(shared.drawing.entities.size(), 1u);
}

TEST_F(RequestFixture, ADeleteWithOnlyDrawingPointsSelectedDropsTheUnusedOnes)
{
    addLine(0);
    std::uint32_t loose = 0, used = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        // The loose point belongs to no entity, while the other one is an end of the line. Both
        // are selected, but no line is.
        loose = d.createPoint({5, 5, 0});
        d.findPoint(loose)->f |= draw::kPointStandalone;
        used = d.entities.back().pts.front();
        return true;
    });
    s.vrSelectedPointIds = {loose, used};
    post(0);
    // One entry is queued for the whole delete, and the selection ends up empty, even though one
    // of its two points stays in the drawing.
    EXPECT_EQ(queued(), 1u);
    EXPECT_TRUE(s.vrSelectedPointIds.empty());
    std::lock_guard lock(shared.stateMutex);
    EXPECT_EQ(shared.drawing.findPoint(loose), nullptr);
    EXPECT_NE(shared.drawing.findPoint(used), nullptr) << "a point the line uses stays";
    EXPECT_EQ(shared.drawing.entities.size(), 1u);
}

TEST_F(RequestFixture, EditsWithNothingSelectedChangeNothing)
{
    addLine(0);
    // The drawing does hold a line, so these operations have something they could change. The
    // empty queue shows that they do not fall back to the whole drawing when nothing is selected.
    for (int op : {0, 1, 2, 3, 4, 10}) post(op);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(shared.vrSelectedLineCount.load(), 0);
}

}  // namespace
}  // namespace zelt

// A picture of many points drawn over several frames of the desktop view: while nothing changes, each frame adds
// the next points over the last frame's targets until the picture is the one a single frame draws, pixel for
// pixel; a change of the camera starts it again, captures draw everything at once (or over frames, to the same
// pixels), and a whole picture nothing changed is not drawn again.
#include "desktop_view_support.h"

#include "render/landing_budget.h"
#include "scene/contour_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace zelt::test {
namespace {

constexpr int kW = 200, kH = 150;

struct SpreadPicture : SpectatorFixture {
    void SetUp() override
    {
        SpectatorFixture::SetUp();
        // Where copies meet at one depth the first drawn wins, so the pixels show the order points were drawn in.
        cloud = colouredLevelledCloud(*cloud, {1, 8, 24});
        ASSERT_LT(cloud->points.size(), kLandingFramePoints) << "the landing draws the cloud whole at once";
    }
    std::size_t differing(const std::vector<Pixel>& a, const std::vector<Pixel>& b) const
    {
        std::size_t n = a.size() == b.size() ? 0 : a.size() + b.size();
        for (std::size_t i = 0; n == 0 && i < a.size(); ++i) n += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b;
        return n;
    }
    // A change of what the picture shows, and the view's width after it.
    struct Change {
        const char* what;
        std::function<void()> apply;
        int width;
    };
    // Each change in turn, from a whole picture: the frame before it, with nothing changed, shows the same picture
    // and `unchanged` holds of its figures; the frame after it shows another and `changed` holds. The last picture.
    std::vector<Pixel> afterEachChange(const std::vector<Change>& changes, const std::function<void()>& unchanged,
                                       const std::function<void()>& changed)
    {
        auto before = render(kW, kH);
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            const auto again = render(kW, kH);
            unchanged();
            EXPECT_EQ(differing(again, before), 0u);
            c.apply();
            const auto after = render(c.width, kH);
            changed();
            EXPECT_NE(differing(after, again), 0u);
            before = render(kW, kH);
        }
        return before;
    }
};

TEST_F(SpreadPicture, APictureOverFramesEqualsThePictureOfOneFrame)
{
    struct Case {
        const char* what;
        std::uint64_t budget;
        int samples;
        bool edl;
        float opacity;
    };
    const Case cases[] = {
        {"opaque points", 60'000, 1, false, 1.0f},
        {"eye-dome lighting over the parts", 60'000, 1, true, 1.0f},
        {"multisampled targets", 45'000, 4, true, 1.0f},
        {"blended points, whose order shows", 100'000, 1, false, 0.5f},
        {"a part ending inside a run", 77'777, 1, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.antiAliasing = c.samples;
        view.post.edl = c.edl;
        view.cloudDisplay.opacity = c.opacity;
        view.pictureFramePoints = kNoPointLimit;
        const auto whole = render(kW, kH);
        ASSERT_TRUE(view.pictureComplete());
        ASSERT_EQ(view.stats.pointsDrawn, cloud->points.size());

        // A turn of the camera starts the picture again from its first points.
        view.pictureFramePoints = c.budget;
        const float yaw = view.camera.yaw;
        view.camera.yaw = yaw + 0.3f;
        render(kW, kH);
        EXPECT_EQ(view.stats.pointsDrawn, c.budget);
        EXPECT_TRUE(view.busyUploading) << "frames keep coming while the picture is drawn";

        // Turned back: the picture again, over frames.
        view.camera.yaw = yaw;
        const std::uint64_t frames = (cloud->points.size() + c.budget - 1) / c.budget;
        std::vector<Pixel> last;
        std::uint64_t drawn = 0;
        for (std::uint64_t k = 1; k <= frames; ++k) {
            last = render(kW, kH);
            EXPECT_EQ(view.pictureComplete(), k == frames) << "frame " << k;
            EXPECT_EQ(view.busyUploading, k < frames) << "frame " << k;
            EXPECT_GT(view.stats.pointsDrawn, drawn) << "frame " << k << " adds points";
            drawn = view.stats.pointsDrawn;
        }
        EXPECT_EQ(drawn, cloud->points.size());
        EXPECT_EQ(differing(last, whole), 0u);
    }
}

TEST_F(SpreadPicture, ACaptureDrawsEverythingAndTheViewStartsItsPictureAgain)
{
    view.pictureFramePoints = 60'000;
    render(kW, kH);
    render(kW, kH);
    ASSERT_EQ(view.stats.pointsDrawn, 120'000u);
    view.shownWidth = kW;
    view.shownHeight = kH;
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(view.capture(shared, cloud, 1, pixels, w, h, error)) << error;
    EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size()) << "a capture draws everything";
    render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, 60'000u) << "the capture drew over the targets: the picture starts again";
    EXPECT_TRUE(view.busyUploading);
}

TEST_F(SpreadPicture, ACaptureOverFramesEqualsTheCaptureAtOnceWhateverTheCameraDoesMeanwhile)
{
    view.shownWidth = kW;
    view.shownHeight = kH;
    view.post.edl = true;
    std::vector<std::uint8_t> once, stepped;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(view.capture(shared, cloud, 1, once, w, h, error)) << error;

    view.pictureFramePoints = 60'000;
    render(kW, kH);
    const float yaw = view.camera.yaw;
    const std::uint64_t steps = (cloud->points.size() + 59'999) / 60'000;
    bool done = false;
    std::uint64_t k = 0;
    while (!done && k < steps + 2) {
        ASSERT_TRUE(view.captureStep(shared, cloud, stepped, w, h, error, done)) << error;
        ++k;
        EXPECT_EQ(view.capturingInSteps(), !done) << "step " << k;
        view.camera.yaw += 0.1f;  // moved while it draws: the capture keeps the camera it began with
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(k, steps) << "each step adds the next points";
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    EXPECT_EQ(stepped, once);

    // The view's own picture starts again from its first points, with the camera where it was moved to.
    EXPECT_NE(view.camera.yaw, yaw);
    render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, 60'000u);

    // A capture given up part way leaves the targets to the view as well.
    ASSERT_TRUE(view.captureStep(shared, cloud, stepped, w, h, error, done)) << error;
    ASSERT_FALSE(done);
    view.abandonCaptureSteps();
    EXPECT_FALSE(view.capturingInSteps());
    render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, 60'000u);
}

TEST_F(SpreadPicture, ACaptureOverManyFramesAddsTheNextPointsEachStepAndOnlyRestartsEndIt)
{
    view.shownWidth = kW;
    view.shownHeight = kH;
    std::vector<std::uint8_t> once, stepped;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(view.capture(shared, cloud, 1, once, w, h, error)) << error;
    // More steps than a capture may start again: a picture that only grows is drawn over all of them, a step's
    // part at a time (a large cloud's last step drawn whole would hold the window for seconds); one that a change
    // starts again at every step draws the rest at once after the limit.
    const std::uint64_t steps = SpectatorView::kCaptureRestartLimit + 60;
    view.pictureFramePoints = (cloud->points.size() + steps - 1) / steps;
    ASSERT_EQ((cloud->points.size() + view.pictureFramePoints - 1) / view.pictureFramePoints, steps);
    struct Case {
        const char* what;
        bool changing;
        std::uint64_t steps;
    };
    for (const Case c : {Case{"nothing changes", false, steps},
                         Case{"the background changes at every step", true, SpectatorView::kCaptureRestartLimit + 2}}) {
        SCOPED_TRACE(c.what);
        bool done = false;
        std::uint64_t k = 0, drawn = 0;
        while (!done && k < steps + 2) {
            ASSERT_TRUE(view.captureStep(shared, cloud, stepped, w, h, error, done)) << error;
            ++k;
            if (!c.changing) {
                EXPECT_EQ(view.stats.pointsDrawn - drawn, done ? cloud->points.size() - drawn : view.pictureFramePoints)
                    << "step " << k;
                drawn = view.stats.pointsDrawn;
            }
            if (c.changing) view.background[0] = k % 2 ? 0.3f : 0.05f;
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(k, c.steps);
        if (!c.changing) {
            EXPECT_EQ(stepped, once);
        }
    }
}

TEST_F(SpreadPicture, AWholePictureIsDrawnAgainOnlyWhenSomethingItShowsChanged)
{
    view.pictureFramePoints = kNoPointLimit;
    const std::vector<Change> changes = {
        {"the point size", [&] { view.cloudDisplay.pointSize = 4.0f; }, kW},
        {"the background", [&] { view.background[0] = 0.3f; }, kW},
        {"the points sent again", [&] {
             for (OctPoint& p : cloud->points) p.b = 255;
             view.refreshCloud(cloud);
         }, kW},
        {"the sky", [&] { shared.spec2dSkyOn.store(1); }, kW},
        {"the section", [&] {
             shared.sectionEnabled.store(1);
             shared.sectionThickness.store(0.5f);
         }, kW},
        {"the size of the view", [] {}, kW + 24},
    };
    afterEachChange(
        changes, [&] { EXPECT_EQ(view.stats.rangesDrawn, 0u) << "nothing changed: the picture is kept"; },
        [&] { EXPECT_GT(view.stats.rangesDrawn, 0u) << "the picture is drawn again"; });
}


TEST_F(SpreadPicture, AKeptPictureKeepsItsPostImageUntilWhatThePostPassReadsChanges)
{
    view.pictureFramePoints = kNoPointLimit;
    const std::vector<Change> changes = {
        {"the eye-dome strength", [&] { view.post.edlStrength = 2.0f; }, kW},
        {"eye-dome lighting off", [&] { view.post.edl = false; }, kW},
        {"gap fill by the pyramid", [&] {
             shared.gapFill.store(1);
             shared.gapFillPullPush.store(1);
         }, kW},
        {"the point size (the scene drawn again)", [&] { view.cloudDisplay.pointSize = 4.0f; }, kW},
        {"the size of the view", [] {}, kW + 24},
    };
    EXPECT_TRUE((render(kW, kH), view.stats.postRan));
    const auto before = afterEachChange(
        changes,
        [&] {
            EXPECT_EQ(view.stats.rangesDrawn, 0u);
            EXPECT_FALSE(view.stats.postRan) << "nothing changed: the post image is kept";
        },
        [&] { EXPECT_TRUE(view.stats.postRan); });
    // A capture leaves its own picture in the targets: the next frame makes the view's again.
    view.captureFlag = true;
    render(kW, kH);
    view.captureFlag = false;
    EXPECT_EQ(differing(render(kW, kH), before), 0u);
    EXPECT_TRUE(view.stats.postRan);

    // Lines are drawn over the post image, so with a drawing every frame makes it again.
    {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.resize(1);
        shared.lines[0].a = {0.0, 0.0, 0.0};
        shared.lines[0].b = {10.0, 10.0, 0.0};
    }
    shared.lineGeneration.fetch_add(1);
    const auto withLine = render(kW, kH);
    EXPECT_NE(differing(withLine, before), 0u) << "the line is drawn";
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(differing(render(kW, kH), withLine), 0u);
        EXPECT_TRUE(view.stats.postRan);
    }
}

// The lines and contours lie in a layer of their own over the post image: while the picture is drawn over frames
// and nothing the layer shows changes, the frames composite the layer they drew before, and the picture ends as
// the one a single frame draws; what the layer shows, changed, draws it again.
TEST_F(SpreadPicture, TheLineLayerIsDrawnOnceWhileThePictureIsDrawnOverFrames)
{
    auto contours = std::make_shared<ContourLines>();
    for (int k = 0; k < 12; ++k) {
        const auto first = std::uint32_t(contours->points.size());
        for (int i = 0; i <= 40; ++i) contours->points.push_back({0.25f * float(i), 0.8f * float(k) + 0.1f * float(i % 3)});
        contours->lines.push_back({first, 41, 0.4f * float(k), std::uint8_t(k % 4 == 0), 0});
    }
    shared.setContourLines(contours);
    {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.resize(1);
        shared.lines[0].a = {0.0, 0.0, 0.0};
        shared.lines[0].b = {10.0, 10.0, 0.0};
    }
    shared.lineGeneration.fetch_add(1);
    view.pictureFramePoints = kNoPointLimit;
    const auto whole = render(kW, kH);
    ASSERT_TRUE(view.stats.lineLayerDrawn);

    const std::uint64_t budget = 60'000;
    view.pictureFramePoints = budget;
    const float yaw = view.camera.yaw;
    view.camera.yaw = yaw + 0.3f;
    render(kW, kH);
    EXPECT_TRUE(view.stats.lineLayerDrawn) << "the camera turned";
    view.camera.yaw = yaw;
    const std::uint64_t frames = (cloud->points.size() + budget - 1) / budget;
    ASSERT_GT(frames, 2u);
    std::vector<Pixel> last;
    for (std::uint64_t k = 1; k <= frames; ++k) {
        last = render(kW, kH);
        EXPECT_EQ(view.stats.lineLayerDrawn, k == 1) << "frame " << k;
        EXPECT_EQ(view.pictureComplete(), k == frames) << "frame " << k;
    }
    EXPECT_EQ(differing(last, whole), 0u);

    // A layer of more face, contour and drawing-line vertices than a frame draws (faces under a drawing of many
    // lines, as a modifier's result lands): the next ones each frame, none past the budget, the faces first, then
    // the contours, then the lines, to the pixels of the layer drawn at once (the picture itself in one frame).
    view.pictureFramePoints = kNoPointLimit;
    {
        std::lock_guard lock(shared.stateMutex);
        for (int i = 0; i < 400; ++i) {
            LineRecord r = shared.lines[0];
            r.a = {0.025 * i, 0.0, 0.2};
            r.b = {10.0 - 0.025 * i, 10.0, 0.1 * (i % 3)};
            r.colour = {std::uint8_t(40 + i % 200), 200, 90, 255};
            r.ownColour = 1;
            shared.lines.push_back(r);
        }
    }
    shared.lineGeneration.fetch_add(1);
    const auto setFaces = [&](int count) {
        std::lock_guard lock(shared.facesMutex);
        shared.faces.clear();
        for (int k = 0; k < count; ++k) {
            Face f;
            const double x = 0.3 * k;
            f.vertices = {{x, 0.5, -0.1}, {x + 0.25, 0.5, -0.1}, {x + 0.25, 6.0, 0.1 * (k % 4)}, {x, 6.0, 0.1 * (k % 4)}};
            f.colour = {200, std::uint8_t(30 + 7 * k), 60, 255};
            f.colourByLayer = 0;
            shared.faces.push_back(f);
        }
        shared.facesRevision.fetch_add(1);
    };
    setFaces(30);
    std::vector<LineRecord> drawingLines;
    {
        std::lock_guard lock(shared.stateMutex);
        drawingLines = shared.lines;
    }
    // The layer with one of its parts alone, or none, or all of them.
    enum { kAll = -1, kNone, kFaces, kContours, kLines };
    const auto showOnly = [&](int kind) {
        setFaces(kind == kAll || kind == kFaces ? 30 : 0);
        shared.setContourLines(kind == kAll || kind == kContours ? contours : nullptr);
        {
            std::lock_guard lock(shared.stateMutex);
            shared.lines = kind == kAll || kind == kLines ? drawingLines : std::vector<LineRecord>{};
        }
        shared.lineGeneration.fetch_add(1);
    };
    // The pixels of `picture` that show the part `kind`: where that part alone differs from the layer without
    // it and no other part alone does.
    const auto shownAlone = [](const std::vector<Pixel>& picture, const std::array<std::vector<Pixel>, 4>& pictures,
                               int kind) {
        const auto differ = [](const Pixel& a, const Pixel& b) { return a.r != b.r || a.g != b.g || a.b != b.b; };
        const std::vector<Pixel>& none = pictures[kNone];
        std::size_t n = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) {
            bool onlyThis = differ(pictures[std::size_t(kind)][i], none[i]);
            for (int other = kFaces; other <= kLines; ++other)
                if (other != kind && differ(pictures[std::size_t(other)][i], none[i])) onlyThis = false;
            n += onlyThis && differ(picture[i], none[i]);
        }
        return n;
    };
    struct Part {
        std::uint64_t vertices;
        int samples;
        bool facesHideLines;
    };
    for (const Part& part : {Part{200, 1, false}, Part{310, 4, false}, Part{256, 1, true}}) {
        SCOPED_TRACE(part.vertices);
        view.antiAliasing = part.samples;
        view.lines.facesHideLines = part.facesHideLines;
        view.lineFrameVertices = 0;
        // Each part alone at the cameras the view moves through below.
        const float moves[] = {yaw + 0.3f, yaw + 0.15f};
        std::vector<std::array<std::vector<Pixel>, 4>> alone;
        for (float at : moves) {
            view.camera.yaw = at;
            auto& pictures = alone.emplace_back();
            for (int kind = kNone; kind <= kLines; ++kind) {
                showOnly(kind);
                pictures[std::size_t(kind)] = render(kW, kH);
            }
        }
        showOnly(kAll);
        view.camera.yaw = yaw;
        const auto atOnce = render(kW, kH);
        const FrameGeometry& g = view.geometry();
        const std::uint64_t drawing = g.guidesCount > 0 ? g.guidesFirst : g.facesFirst;
        ASSERT_GT(drawing, 2 * part.vertices) << "the drawing's lines alone take several frames";
        ASSERT_GT(g.facesCount, 0u);
        const std::uint64_t total = g.facesCount + 12 * 40 * 2 + drawing;
        // While the camera moves, each frame shows some of every part, the drawing lines too; the frame back at
        // the first camera is a moving one as well, and the still frames after it draw the layer in order.
        view.lineFrameVertices = part.vertices;
        for (std::size_t m = 0; m < std::size(moves); ++m) {
            view.camera.yaw = moves[m];
            const auto moving = render(kW, kH);
            EXPECT_TRUE(view.stats.lineLayerDrawn);
            EXPECT_LE(view.stats.lineLayerVertices, part.vertices);
            for (int kind = kFaces; kind <= kLines; ++kind)
                EXPECT_GT(shownAlone(moving, alone[m], kind), 0u) << "camera " << m << ", part " << kind;
        }
        view.camera.yaw = yaw;
        render(kW, kH);
        EXPECT_TRUE(view.busyUploading);
        const std::uint64_t parts = (total + part.vertices - 1) / part.vertices;
        std::uint64_t drawn = 0, frames = 0;
        for (std::uint64_t k = 1; k <= parts + 2 && view.stats.lineLayerDrawn; ++k) {
            last = render(kW, kH);
            if (!view.stats.lineLayerDrawn) break;
            ++frames;
            EXPECT_LE(view.stats.lineLayerVertices, part.vertices) << "frame " << k;
            EXPECT_GT(view.stats.lineLayerVertices, 0u) << "frame " << k;
            drawn += view.stats.lineLayerVertices;
            EXPECT_EQ(view.busyUploading, drawn < total) << "frame " << k << ": frames keep coming while the layer is drawn";
        }
        EXPECT_EQ(drawn, total);
        EXPECT_GE(frames, parts);
        EXPECT_LE(frames, parts + 2) << "a part short of the budget only where it ends on a whole triangle";
        EXPECT_FALSE(view.stats.lineLayerDrawn);
        EXPECT_EQ(differing(last, atOnce), 0u);
    }
    view.lines.facesHideLines = false;
    setFaces(0);
    // A layer emptied while it is drawn over frames leaves nothing to wait for.
    view.camera.yaw = yaw + 0.3f;
    render(kW, kH);
    ASSERT_TRUE(view.busyUploading);
    shared.setContourLines(nullptr);
    {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.clear();
    }
    shared.lineGeneration.fetch_add(1);
    render(kW, kH);
    EXPECT_FALSE(view.busyUploading);
    shared.setContourLines(contours);
    {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.resize(1);
        shared.lines[0].a = {0.0, 0.0, 0.0};
        shared.lines[0].b = {10.0, 10.0, 0.0};
    }
    shared.lineGeneration.fetch_add(1);
    view.camera.yaw = yaw;
    view.antiAliasing = 1;
    view.lineFrameVertices = 0;

    // Each change of what the layer shows draws it again, once (the picture in one frame, so the pixels show
    // the layer alone).
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a line added", [&] {
             {
                 std::lock_guard lock(shared.stateMutex);
                 shared.lines.push_back(shared.lines[0]);
                 shared.lines.back().b = {10.0, 0.0, 0.0};
             }
             shared.lineGeneration.fetch_add(1);
         }},
        {"other contours", [&] {
             auto fewer = std::make_shared<ContourLines>(*contours);
             fewer->lines.resize(5);
             shared.setContourLines(fewer);
         }},
        {"the line width", [&] { view.lines.lineWidth = 3.0f; }},
        {"the camera", [&] { view.camera.orbitDistance *= 1.2f; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const auto changed = render(kW, kH);
        EXPECT_TRUE(view.stats.lineLayerDrawn);
        EXPECT_EQ(differing(render(kW, kH), changed), 0u);
        EXPECT_FALSE(view.stats.lineLayerDrawn);
    }
}

}  // namespace
}  // namespace zelt::test

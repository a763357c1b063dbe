// The desktop 3D view's frame on the test device: the cloud's silhouette against a projection computed here,
// stored reference pictures for the main display modes, the section slab, the line layer and its cache,
// and sizes beyond the device.
#include "render/cloud_buffers.h"
#include "render/desktop_view_support.h"

#include "platform/notes.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <glm/matrix.hpp>

namespace zelt {
namespace {

using test::Pixel;
using test::SpectatorFixture;

// Masks and reference pictures share this size. compareWithReference asserts that a stored PNG is
// 160 by 120, so changing either number means writing the references again.
constexpr int kW = 160, kH = 120;
constexpr float kHalfPiF = 1.5707963f;

// A picture reduced to one byte per pixel, row by row from the top left, so pixel (x, y) is at y *
// w + x. Writers must store exactly 1 for a set pixel: at() takes anything but 0 as set, while
// count() counts the value 1 alone.
struct Mask {
    int w = 0, h = 0;
    std::vector<std::uint8_t> on;
    // The range tests come before the index, so a position outside the picture reads as not set.
    // near() relies on this when its square reaches over an edge.
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[std::size_t(y * w + x)]; }
    // Looks at the square of (2r + 1) pixels a side around (x, y), the pixel itself included: r =
    // 1 tests 9 pixels, r = 2 tests 25.
    bool near(int x, int y, int r) const
    {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (at(x + dx, y + dy)) return true;
        return false;
    }
    std::size_t count() const { return std::size_t(std::count(on.begin(), on.end(), 1)); }
};

// Adds to the fixture the two sides of the silhouette tests: projected() works out on the CPU
// where the points should fall, drawn() reads where the picture differs from the background, and
// expectSilhouette() compares the two. The masks are kW by kH, so the picture has to be rendered
// at that size, and projected() belongs after the render whose camera it is to match.
class SpectatorFrame : public SpectatorFixture {
public:
    // Pixels that hold a projected point centre, from the frame's own matrices.
    Mask projected(const std::function<bool(const OctPoint&)>& keep) const
    {
        Mask m{kW, kH, std::vector<std::uint8_t>(std::size_t(kW * kH), 0)};
        for (const OctPoint& p : cloud->points) {
            if (!keep(p)) continue;
            float x = 0, y = 0;
            // A point for which relativeToScreen gives no position is left out of the expectation
            // rather than counted as missing.
            if (!view.relativeToScreen({p.x, p.y, p.z}, x, y)) continue;
            // floor and not a plain cast: a cast takes -0.3 to 0 and would put a point just
            // outside the view into column 0, while floor gives -1 and the range test below drops
            // it.
            const int ix = int(std::floor(x)), iy = int(std::floor(y));
            if (ix >= 0 && iy >= 0 && ix < kW && iy < kH) m.on[std::size_t(iy * kW + ix)] = 1;
        }
        return m;
    }
    Mask drawn(const std::vector<Pixel>& image) const
    {
        Mask m{kW, kH, std::vector<std::uint8_t>(image.size(), 0)};
        // A pixel counts as drawn once one of its channels is more than 6 levels from the
        // background colour, so content painted almost in that colour is not seen by this mask.
        for (std::size_t i = 0; i < image.size(); ++i) m.on[i] = isBackground(image[i]) ? 0 : 1;
        return m;
    }
    // Every projected centre is drawn, and everything drawn lies within two pixels of one.
    void expectSilhouette(const Mask& expected, const Mask& got, std::size_t least = 200)
    {
        // The comparison runs both ways, with a tolerance for rounding and for the size of a drawn
        // point: an expected pixel may be met one pixel away, a drawn one may lie up to two pixels
        // from an expected one.
        std::size_t missing = 0, stray = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (expected.at(x, y) && !got.near(x, y, 1)) ++missing;
                if (got.at(x, y) && !expected.near(x, y, 2)) ++stray;
            }
        // Without this floor an empty expectation and an empty picture would agree, with 0 missing
        // and 0 stray, and the test would pass on a blank frame.
        ASSERT_GT(expected.count(), least) << "the scene projects onto the view";
        // The division is in whole numbers: 201 expected pixels allow 1 missing, 1000 allow 5, and
        // below 200 none may be missing. The stray limit works the same way from 100 drawn pixels
        // up.
        EXPECT_LE(missing, expected.count() / 200) << "projected points not drawn";
        EXPECT_LE(stray, got.count() / 100) << "drawn pixels away from every projected point";
    }

    // Looks straight down with yaw 0, so screen x follows world x alone and screen y follows world
    // y alone. Tests that turn pixels back into cloud coordinates depend on that.
    void topView()
    {
        view.camera.orthographic = true;
        view.camera.yaw = 0.0f;
        view.camera.pitch = kHalfPiF;
    }
    // Sets only the projection and the direction. The distance and the centre stay as framing left
    // them, so a test can switch between the two views after the first frame without framing the
    // cloud again.
    void orbitView()
    {
        view.camera.orthographic = false;
        view.camera.yaw = 0.7f;
        view.camera.pitch = 0.45f;
    }
};

// Compares with tests/render/data/desktop_view/NAME.png; writes it when it is missing or ZELT_UPDATE_REFERENCES=1.
void compareWithReference(const std::string& name, const std::vector<Pixel>& image)
{
    const std::filesystem::path dir = std::filesystem::path(ZELT_SOURCE_DIR) / "tests/render/data/desktop_view";
    const std::filesystem::path file = dir / (name + ".png");
    const char* update = std::getenv("ZELT_UPDATE_REFERENCES");
    // Only the first character of the variable is read, so "1" rewrites an existing picture, while
    // "0", an empty value or an unset variable leads to the comparison.
    if ((update && update[0] == '1') || !std::filesystem::exists(file)) {
        std::filesystem::create_directories(dir);
        ASSERT_NE(stbi_write_png(file.c_str(), kW, kH, 4, image.data(), kW * 4), 0);
        // The skip returns from this helper and not from the test that called it. A loop over
        // several cases therefore goes on to its next picture, while the test is reported as
        // skipped unless another case fails.
        GTEST_SKIP() << "reference written: " << file;
    }
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the reference has the
    // same 4 bytes a pixel as the rendered image; n receives the file's own channel count.
    unsigned char* ref = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(ref, nullptr) << file;
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    std::size_t far = 0;
    double total = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const unsigned char* r = ref + 4 * i;
        // The difference of a pixel is that of its worst colour channel; alpha is left out. For
        // (60, 150, 60) against (70, 150, 105) it is 45, which also counts as far.
        const int d = std::max({std::abs(image[i].r - r[0]), std::abs(image[i].g - r[1]), std::abs(image[i].b - r[2])});
        total += d;
        if (d > 40) ++far;
    }
    stbi_image_free(ref);
    // Two limits catch different changes. At 19200 pixels up to 96 may be far off, which lets a
    // few edge pixels fall differently, and the mean of at most 1.5 catches a slight shift of the
    // whole picture that has no far pixel at all.
    EXPECT_LE(far, image.size() / 200) << name << ": pixels far from the reference";
    EXPECT_LE(total / double(image.size()), 1.5) << name << ": mean difference from the reference";
}

TEST_F(SpectatorFrame, TheCloudSilhouetteMatchesTheProjectedPoints)
{
    view.post.edl = false;
    // The top view comes first, and its render frames the cloud. The orbit pass then changes only
    // the projection and the direction, with the same cloud already on the device.
    for (bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "orthographic top" : "orbit");
        if (ortho)
            topView();
        else
            orbitView();
        const auto image = render(kW, kH);
        EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size()) << "one root node, never culled by size";
        expectSilhouette(projected([](const OctPoint&) { return true; }), drawn(image));
    }
}

TEST_F(SpectatorFrame, ReferencePicturesOfTheDisplayModes)
{
    // The setter is given the fixture as an argument because the lambdas capture nothing; it runs
    // after the settings are put back and before the render.
    struct Case {
        const char* name;
        std::function<void(SpectatorFrame&)> set;
    };
    const std::vector<Case> cases = {
        {"orbit_edl", [](SpectatorFrame& f) { f.orbitView(); }},
        {"orbit_no_edl", [](SpectatorFrame& f) { f.orbitView(); f.view.post.edl = false; }},
        {"ortho_top", [](SpectatorFrame& f) { f.topView(); }},
        {"section_slab",
         [](SpectatorFrame& f) {
             f.orbitView();
             f.shared.sectionEnabled = 1;
             f.shared.sectionAxis = 2;
             f.shared.sectionPosM = 3.0f;
             f.shared.sectionThickness = 1.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one view, so what one of them changes has to be put back first:
        // orbit_no_edl switches eye-dome lighting off, and without this line ortho_top would be
        // drawn without it too.
        view.post = ViewPostSettings{};
        shared.sectionEnabled = 0;
        c.set(*this);
        compareWithReference(c.name, render(kW, kH));
    }
}

TEST_F(SpectatorFrame, EyeDomeLightingShadesTheEdgesAndLeavesTheBackground)
{
    // Both pictures use the same camera, so pixel i shows the same spot in each and can be
    // compared directly.
    orbitView();
    view.post.edl = false;
    const auto plain = render(kW, kH);
    view.post.edl = true;
    const auto shaded = render(kW, kH);
    std::size_t darker = 0, backgroundChanged = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (isBackground(plain[i]) && !isBackground(shaded[i])) ++backgroundChanged;
        // The sum of the three channels must fall by more than 30 to count as darker: a pixel of
        // 60 + 150 + 60 = 270 counts once its sum is below 240. Smaller changes are taken as
        // noise.
        if (!isBackground(plain[i]) && shaded[i].r + shaded[i].g + shaded[i].b + 30 < plain[i].r + plain[i].g + plain[i].b)
            ++darker;
    }
    EXPECT_GT(darker, 50u) << "depth edges darken with eye-dome lighting";
    // Up to 192 of the 19200 pixels may change from background to something else, which leaves
    // room for shading that spills over an outline.
    EXPECT_LE(backgroundChanged, plain.size() / 100);
}

TEST_F(SpectatorFrame, TheSectionSlabKeepsOnlyThePointsInside)
{
    view.post.edl = false;
    orbitView();
    shared.sectionEnabled = 1;
    shared.sectionAxis = 2;
    shared.sectionPosM = 3.0f;  // from the cloud's minimum: the slab is z 2.5 .. 3.5, across the tower
    shared.sectionThickness = 1.0f;
    const auto image = render(kW, kH);
    // The scene's lowest z is 0, so a position measured from the minimum equals the height itself.
    // The ground plate at z 0 lies outside 2.5 .. 3.5, which leaves a band of the tower's walls as
    // the whole expectation.
    expectSilhouette(projected([](const OctPoint& p) { return std::fabs(p.z - 3.0f) <= 0.5f; }), drawn(image));
    // An axis beyond Z is Z, and a thickness of 0 still leaves a slab 0.02 thick.
    shared.sectionAxis = 3;
    shared.sectionThickness = 0.0f;
    const auto thin = render(kW, kH);
    // Half of 0.02 is 0.01, and the extra 0.0001 takes in rounding. The tower's rows are 0.1 m
    // apart, so just the ring at z 3.0 is expected; that is far fewer pixels than a full view,
    // hence the minimum of 20 in place of 200.
    expectSilhouette(projected([](const OctPoint& p) { return std::fabs(p.z - 3.0f) <= 0.0101f; }), drawn(thin), 20);
}

TEST_F(SpectatorFrame, TwoPlaneSlabsShowThePointsInsideEither)
{
    view.post.edl = false;
    orbitView();
    // Builds a horizontal plane at height z with its own slab switched on. The slab's middle lies
    // slabOffset along the normal from the plane's origin, and slabThick is its full thickness,
    // half of it on either side.
    auto plane = [](double z, float offset, float thick) {
        WorkPlane p;
        p.frame[14] = z;  // origin height; normal +Z
        p.slabOn = 1;
        p.slabOffset = offset;
        p.slabThick = thick;
        return p;
    };
    {
        // The lock ends with this block, before render is called on the same thread. Holding it
        // longer would block a frame that takes the same mutex.
        std::lock_guard lock(shared.workPlanesMutex);
        shared.workPlanes = {plane(1.0, 0.0f, 0.6f), plane(4.0, 0.5f, 0.6f)};  // z 0.7..1.3 and 4.2..4.8
        shared.activePlane = 0;
    }
    shared.sectionEnabled = 1;
    shared.sectionRelPlane = 1;
    const auto image = render(kW, kH);
    expectSilhouette(projected([](const OctPoint& p) {
                         return std::fabs(p.z - 1.0f) <= 0.3f || std::fabs(p.z - 4.5f) <= 0.3f;
                     }),
                     drawn(image));
    // Both saved slabs are collected although activePlane names just the first: a plane with
    // slabOn set takes part whether or not it is the active one.
    EXPECT_EQ(collectClipSlabs(shared).size(), 2u);

    // Without a saved slab the active plane's slab holds; with plane mode off the axis slab does.
    {
        std::lock_guard lock(shared.workPlanesMutex);
        for (WorkPlane& p : shared.workPlanes) p.slabOn = 0;
        // The second plane is made active so that the fallback can be told apart from the first
        // plane's slab: the expected middle is 4.0 + 0.5 = 4.5, where the first plane would give
        // 1.0.
        shared.activePlane = 1;
    }
    const auto active = collectClipSlabs(shared);
    ASSERT_EQ(active.size(), 1u);
    // The collected slab is in cloud terms: its offset already includes the height of the plane's
    // origin, and the thickness of 0.6 has become a half thickness of 0.3.
    EXPECT_FLOAT_EQ(active[0].offset, 4.5f);
    EXPECT_FLOAT_EQ(active[0].halfThickness, 0.3f);
    // The section itself is still enabled here. The empty list shows that the slab along an axis
    // does not travel in this list, so a caller must not read an empty result as "no section".
    shared.sectionRelPlane = 0;
    EXPECT_TRUE(collectClipSlabs(shared).empty());
}

TEST_F(SpectatorFrame, TheSectionIsIgnoredInAViewItDoesNotClip)
{
    view.post.edl = false;
    topView();
    shared.sectionEnabled = 1;
    shared.sectionAxis = 2;
    shared.sectionPosM = 3.0f;
    // The section stays enabled in the shared state; this flag belongs to the view and alone keeps
    // the slab from applying to it.
    view.sectionClipsThisView = false;
    const auto image = render(kW, kH);
    // The expectation takes in every point, the ground plate included, so points cut away by the
    // slab would be counted as missing.
    expectSilhouette(projected([](const OctPoint&) { return true; }), drawn(image));
}

TEST_F(SpectatorFrame, LinesOnlyHidesTheCloudAndDrawingLinesAreDrawnOnTop)
{
    view.post.edl = false;
    topView();
    view.cloudDisplay.linesOnly = true;
    {
        std::lock_guard lock(shared.stateMutex);
        LineRecord r;
        r.a = {0.5, 2.0, 0.0};
        r.b = {9.5, 2.0, 0.0};
        r.colour = {255, 0, 255, 255};
        r.ownColour = 1;
        shared.lines.push_back(r);
        // The view rebuilds its line vertices when this counter moves, so a change to the list has
        // to be followed by raising it. It is raised under the same lock, and lines and number
        // change together.
        shared.lineGeneration.fetch_add(1);
    }
    const auto image = render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, 0u);
    std::size_t magenta = 0, other = 0;
    for (const Pixel& p : image) {
        if (p.r > 200 && p.g < 60 && p.b > 200)
            ++magenta;
        else if (!isBackground(p))
            ++other;
    }
    // A plain line is handed over as its two end points, so one record gives 2 vertices.
    EXPECT_EQ(view.geometry().vertices.size(), 2u);
    EXPECT_GT(magenta, 60u) << "a line across most of the view; other pixels " << other;
    // The smoothed edge blends magenta with the background and lands in neither colour test
    // exactly, so some other pixels are allowed, but no more than there are clearly magenta ones.
    EXPECT_LE(other, magenta) << "only the line (and its smoothed edge) is drawn";
}

TEST_F(SpectatorFrame, TheLinesAreRebuiltWhenTheDrawingChangesNotWhenTheCameraMoves)
{
    orbitView();
    {
        std::lock_guard lock(shared.stateMutex);
        for (int i = 0; i < 50; ++i) {
            LineRecord r;
            r.a = {0.0, 0.2 * i, 0.0};
            r.b = {10.0, 0.2 * i, 1.0};
            shared.lines.push_back(r);
        }
        shared.lineGeneration.fetch_add(1);
    }
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_TRUE(view.stats.linesRebuilt);
    // A copy and not a reference, because the frames below may replace the view's own vertices.
    const auto firstOrder = view.geometry().vertices;
    view.camera.yaw += 1.0f;
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_FALSE(view.stats.linesRebuilt) << "a camera move alone keeps plain lines";
    EXPECT_EQ(view.geometry().vertices.size(), firstOrder.size());

    // No line is changed here: the counter alone causes the rebuild, which shows that the cache
    // goes by the generation and does not compare the lines themselves.
    shared.lineGeneration.fetch_add(1);
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_TRUE(view.stats.linesRebuilt) << "a new line generation";

    // Switching the mode is itself a reason to rebuild, with neither the drawing nor the camera
    // changed. From here on a camera move is one as well, because the colours depend on the
    // distance to the eye.
    view.lines.depthColours = true;  // colours follow the camera
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_TRUE(view.stats.linesRebuilt);
    view.camera.yaw += 0.5f;
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_TRUE(view.stats.linesRebuilt) << "depth colours are recomputed for the new camera";
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_FALSE(view.stats.linesRebuilt) << "the same camera again";
}

// The frame hands the GPU only the drawing's pieces that may put a pixel in the view, and the picture is the one
// the whole drawing draws: each case alone is drawn or left out as it says, and all of them together draw what
// the ones kept draw.
TEST_F(SpectatorFrame, OnlyThePiecesThatMayShowAreHandedOverAndThePictureStaysTheSame)
{
    view.post.edl = false;
    // The width matters to the case beside the left edge: 8 pixels reach 4 to each side, so a line
    // at x = -2 still covers pixels up to about x = 2 and must be kept.
    view.lines.lineWidth = 8.0f;
    // Replaces the whole drawing by the given records and returns the picture, so each call stands
    // alone and nothing of the previous case stays on screen.
    auto show = [this](const std::vector<LineRecord>& records) {
        {
            std::lock_guard lock(shared.stateMutex);
            shared.lines = records;
            shared.lineGeneration.fetch_add(1);
        }
        return render(kW, kH);
    };
    auto record = [](const glm::vec3& a, const glm::vec3& b) {
        LineRecord r;
        r.a = glm::dvec3(a);
        r.b = glm::dvec3(b);
        r.colour = {255, 0, 255, 255};
        r.ownColour = 1;
        return r;
    };
    struct Case {
        const char* what;
        LineRecord line;
        // Whether the line must be among the vertices handed over when it is the only one in the
        // drawing.
        bool kept;
    };
    std::vector<Case> cases;

    // The top view: a point from its pixel (the view is linear in x and y).
    topView();
    show({});  // frames the scene
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Two known points are enough to invert the view: their pixels give the start and the scale of
    // each axis separately, which holds because the top view has no turn and no perspective.
    ASSERT_TRUE(view.relativeToScreen({0, 0, 0}, x0, y0));
    ASSERT_TRUE(view.relativeToScreen({1, 1, 0}, x1, y1));
    // Takes a pixel back to the ground. If x = 0 falls on pixel 20 and x = 1 on pixel 30, pixel
    // 140 gives (140 - 20) / 10 = 12. A screen axis that runs against its world axis makes the
    // difference negative and still comes out right.
    auto at = [&](float px, float py) { return glm::vec3((px - x0) / (x1 - x0), (py - y0) / (y1 - y0), 0.0f); };
    const float w = float(kW), h = float(kH);
    cases.push_back({"inside", record(at(20, 20), at(140, 100)), true});
    cases.push_back({"beyond the right edge", record(at(w + 40, 10), at(w + 300, 110)), false});
    cases.push_back({"beyond the top and the left", record(at(-300, -40), at(-30, -300)), false});
    // Neither end is in the view, so a test of the end points alone would drop a line that crosses
    // the whole picture.
    cases.push_back({"across the view, both ends outside", record(at(-200, 60), at(w + 200, 60)), true});
    cases.push_back({"beside the left edge, within half its width", record(at(-2, 10), at(-2, 110)), true});
    // The line follows px + py = 10, so it enters at pixel (0, 10) and leaves at (10, 0). Its ends
    // lie beyond different edges, and it has to be kept for the small corner it cuts.
    cases.push_back({"a corner cut, both ends outside", record(at(-20, 30), at(30, -20)), true});
    // Runs the cases held in the list at the time of the call, which is why the list can be
    // cleared and refilled for the second view. Each line is first shown alone to test the choice,
    // then all together to test the picture.
    auto check = [&](const char* viewName) {
        std::vector<LineRecord> all, kept;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(viewName) + ": " + c.what);
            show({c.line});
            EXPECT_EQ(view.geometry().vertices.size(), c.kept ? 2u : 0u);
            all.push_back(c.line);
            if (c.kept) kept.push_back(c.line);
        }
        SCOPED_TRACE(viewName);
        const std::vector<Pixel> whole = show(all);
        EXPECT_EQ(view.geometry().vertices.size(), 2 * kept.size());
        const std::vector<Pixel> only = show(kept);
        ASSERT_EQ(whole.size(), only.size());
        // Compared byte for byte: leaving a line out must not change one pixel, not even a faint
        // one at an edge. In the top view this sets six lines, two of them left out, against the
        // four kept ones.
        EXPECT_EQ(0, std::memcmp(whole.data(), only.data(), whole.size() * sizeof(Pixel)));
    };
    check("top view");

    // A perspective view: behind the eye, and from behind it into the scene.
    cases.clear();
    orbitView();
    show({});
    // frame.eye is not in cloud coordinates but in the space that frame.base leads to, so the
    // inverse of the base brings it back to where the line records are.
    const glm::vec3 eye = glm::vec3(glm::inverse(view.frame.base) * glm::vec4(view.frame.eye, 1.0f));
    const glm::vec3 centre(2.0f, 2.0f, 0.0f);
    ASSERT_TRUE(view.relativeToScreen(centre, x0, y0));
    // Points from the scene to the eye, so adding a positive multiple of it to the eye gives a
    // place behind the viewer.
    const glm::vec3 back = eye - centre;
    // Both ends are behind the eye. The 3 m shift at the far end turns the line off the viewing
    // axis, so it is not merely a point as seen from the eye.
    cases.push_back({"behind the eye", record(eye + 0.5f * back, eye + 2.0f * back + glm::vec3(3, 0, 0)), false});
    // This segment runs through the eye itself, with one end behind it. Projecting both ends and
    // testing the pixels would go wrong for the rear one, yet the front part is visible and the
    // line must stay.
    cases.push_back({"from behind the eye into the scene", record(eye + 0.5f * back, centre), true});
    cases.push_back({"in the scene", record(centre, centre + glm::vec3(1, 1, 0)), true});
    check("orbit view");
}

// A drawing change of more lines and faces than the view builds in a frame is built on workers: the frames while
// they build draw the lines and faces as they were, and once they have finished the view shows what the build in
// one go shows, for a run of lines added and for every line made anew; a change published while they build lands
// the newest; a capture made meanwhile builds the lines and faces itself.
TEST_F(SpectatorFrame, ALargeDrawingChangeIsBuiltOnAWorkerWhileTheLinesAsTheyWereShow)
{
    orbitView();
    view.post.edl = false;
    const auto onWorkers = [this](std::size_t from) {
        view.lineBuildWorker().linesOnAWorker = from;
        view.faceBuildWorker().facesOnAWorker = from;
    };
    // With this threshold the 40 records published first are built within their frame, while the
    // 400 or 520 that follow go to the workers.
    onWorkers(100);
    // The position and the colour depend on i alone. Publishing the same range again therefore
    // gives the same records, which the comparison with a build in one go needs, and a line that
    // is lost or out of place shows up in the vertices.
    auto record = [](int i) {
        LineRecord r;
        r.a = {0.05 * i, 0.0, 0.0};
        r.b = {0.05 * i + 1.0, 4.0, 0.5 * (i % 3)};
        r.colour = {std::uint8_t(40 + i % 200), 200, 90, 255};
        r.ownColour = 1;
        return r;
    };
    auto face = [](int i) {
        Face f;
        const double x = 0.05 * i;
        f.vertices = {{x, 0.0, -0.2}, {x + 0.04, 0.0, -0.2}, {x + 0.04, 3.0, 0.1 * (i % 4)}, {x, 3.0, 0.1 * (i % 4)}};
        f.colour = {200, std::uint8_t(30 + i % 220), 60, 255};
        f.colourByLayer = 0;
        return f;
    };
    // Publishes `count` lines and faces, the ones from `from` on new (the lines a run when `asRun`).
    auto publish = [&](int from, int count, bool asRun) {
        {
            std::lock_guard lock(shared.stateMutex);
            // Keeps the first `from` lines untouched and appends the rest, so from = 0 makes the
            // whole list anew and from = 40 adds a run behind the 40 already there.
            shared.lines.resize(std::size_t(from));
            for (int i = from; i < count; ++i) shared.lines.push_back(record(i));
            shared.lastLineRun = LineRun{};
            // The run notes the generation the lines had before it, so the counter must be read
            // here, ahead of the fetch_add below. For publish(40, 400, true) it names the lines
            // from 40 up to, but not including, 400.
            if (asRun)
                shared.lastLineRun = {shared.lineGeneration.load(), std::uint32_t(from), std::uint32_t(from),
                                      std::uint32_t(count)};
            shared.lineGeneration.fetch_add(1);
        }
        // The lock on the lines has been given back by now; the two mutexes are not held together.
        // Lines and faces are two separate changes, each with its own counter.
        std::lock_guard lock(shared.facesMutex);
        shared.faces.resize(std::size_t(from));
        for (int i = from; i < count; ++i) shared.faces.push_back(face(i));
        shared.facesRevision.fetch_add(1);
    };
    // The workers held until the case lets them go.
    std::atomic<bool> held{false};
    // Runs on the worker before it starts to build. It gives up its time slice in a loop until the
    // flag falls, so the test decides how many frames pass while a build is open.
    const auto hold = [&held] {
        while (held.load()) std::this_thread::yield();
    };
    view.lineBuildWorker().beforeBuild = hold;
    view.faceBuildWorker().beforeBuild = hold;
    // True when neither worker has work left: a kind that is not being built ahead counts as done.
    // A finished build still counts as being built ahead until a frame has taken it, so both
    // questions have to be asked.
    const auto workersFinished = [this] {
        return (!view.linesBuildingAhead() || view.lineBuildWorker().finished()) &&
               (!view.facesBuildingAhead() || view.faceBuildWorker().finished());
    };
    struct Case {
        const char* what;
        bool asRun, capture;
        int published;  // the lines and faces a second change publishes while the workers build (0: none)
    };
    for (const Case& c : {Case{"a run added", true, false, 0}, Case{"every line anew", false, false, 0},
                          Case{"a capture while the workers build", true, true, 0},
                          Case{"a second change while the workers build", true, false, 520}}) {
        SCOPED_TRACE(c.what);
        const bool asRun = c.asRun;
        view.captureFlag = false;
        publish(0, 40, false);
        render(kW, kH);
        ASSERT_FALSE(view.buildingAhead()) << "40 lines and faces are built in the frame";
        const std::vector<LineVertex> before = view.geometry().vertices;
        // 40 lines make 80 vertices, so anything above that must come from the faces; this makes
        // sure the later comparisons cover both kinds.
        ASSERT_GT(before.size(), 80u) << "the lines and the faces";

        publish(asRun ? 40 : 0, 400, asRun);
        // Raised before the next render, which is the call that hands the change to the workers.
        // Raised any later, a fast build could be finished before the frames below look.
        held.store(true);
        // The first of these frames starts the builds and the second meets them still running;
        // both have to show the old vertices.
        for (int frame = 0; frame < 2; ++frame) {
            render(kW, kH);
            ASSERT_TRUE(view.linesBuildingAhead());
            ASSERT_TRUE(view.facesBuildingAhead());
            // The sizes are asserted first because the byte comparison below reads before.size()
            // entries from both lists.
            ASSERT_EQ(view.geometry().vertices.size(), before.size());
            EXPECT_EQ(0, std::memcmp(view.geometry().vertices.data(), before.data(), before.size() * sizeof(LineVertex)))
                << "the lines and faces as they were";
        }
        // How many lines and faces the final picture must hold: those of the second change where
        // there is one, otherwise the 400 of the first.
        const int shown = c.published ? c.published : 400;
        if (c.published) publish(0, c.published, false);
        view.captureFlag = c.capture;
        std::vector<Pixel> ahead;
        if (c.capture) {
            // The workers are still held during this frame, so what the capture shows cannot have
            // come from them.
            ahead = render(kW, kH);
        } else {
            held.store(false);
            // A build the workers finish for a change already gone is taken and the newest started; the frames
            // go on until it is in.
            for (int frame = 0; frame < 4 && (frame == 0 || view.buildingAhead()); ++frame) {
                while (!workersFinished()) std::this_thread::yield();
                // Each turn waits for the open builds and then draws the frame that takes them.
                // With a second change the first such frame finds a build of 400 records that is
                // out of date, and a later one brings in the 520.
                ahead = render(kW, kH);
            }
        }
        EXPECT_TRUE(view.stats.linesRebuilt);
        EXPECT_TRUE(view.stats.facesRebuilt);
        EXPECT_EQ(view.buildingAhead(), c.capture) << "a capture leaves the workers to their builds";
        const std::vector<LineVertex> made = view.geometry().vertices;
        // The capture case reaches this point with the workers still held; without the release the
        // wait below would not end.
        held.store(false);
        EXPECT_GT(made.size(), before.size()) << "the lines and faces made";

        // The same lines and faces built in the frame.
        while (!workersFinished()) std::this_thread::yield();
        EXPECT_EQ(view.faceBuildWorker().faceBytesHeld(), 0u) << "the worker's copy of the faces let go once read";
        // The largest value of the type, which no list reaches, so the next publish is built
        // inside its own frame and can serve as the comparison.
        onWorkers(std::size_t(-1));
        publish(0, shown, false);
        const std::vector<Pixel> oneGo = render(kW, kH);
        onWorkers(100);
        view.captureFlag = false;
        ASSERT_EQ(made.size(), view.geometry().vertices.size());
        // The vertices must agree in order as well as in content, so a worker may not merge its
        // pieces in a different order from the build inside a frame.
        EXPECT_EQ(0, std::memcmp(made.data(), view.geometry().vertices.data(), made.size() * sizeof(LineVertex)));
        ASSERT_EQ(ahead.size(), oneGo.size());
        EXPECT_EQ(0, std::memcmp(ahead.data(), oneGo.data(), ahead.size() * sizeof(Pixel)));
        render(kW, kH);  // what a capture left on the workers is taken
    }
}

// A change of many lines and faces at once (a modifier result landing): the frames while the workers build keep
// the last picture, the lines made come in when their worker finishes and the faces when theirs does, and the
// picture is then the one drawn at once; a change of fewer records is drawn in its own frame, and a capture
// meanwhile draws the drawing as it is.
TEST_F(SpectatorFrame, AChangeOfManyLinesAndFacesIsDrawnOverTheNextFramesToThePictureDrawnAtOnce)
{
    view.post.edl = false;
    topView();
    // Draws pairs along x, 0.3 m apart: line k at 0.1 + 0.3k and beside it a face 0.1 m wide that
    // starts 0.05 m further on. With 12 the last face ends at x = 3.55, still over the ground
    // plate.
    const auto show = [this](int count) {
        {
            std::lock_guard lock(shared.stateMutex);
            shared.lines.clear();
            for (int k = 0; k < count; ++k) {
                LineRecord r;
                r.a = {0.1 + 0.3 * k, 0.2, 0.1};
                r.b = {0.1 + 0.3 * k, 3.8, 0.1};
                r.colour = {255, 0, 255, 255};
                r.ownColour = 1;
                shared.lines.push_back(r);
            }
            shared.lineGeneration.fetch_add(1);
        }
        std::lock_guard lock(shared.facesMutex);
        shared.faces.clear();
        for (int k = 0; k < count; ++k) {
            Face f;
            const double x = 0.15 + 0.3 * k;
            f.vertices = {{x, 0.5, 0.05}, {x + 0.1, 0.5, 0.05}, {x + 0.1, 3.5, 0.05}, {x, 3.5, 0.05}};
            f.colour = {255, 255, 0, 255};
            f.colourByLayer = 0;
            shared.faces.push_back(f);
        }
        shared.facesRevision.fetch_add(1);
    };
    const auto same = [](const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel)) == 0;
    };
    const auto onWorkers = [this](std::size_t from) {
        view.lineBuildWorker().linesOnAWorker = from;
        view.faceBuildWorker().facesOnAWorker = from;
    };
    // Two flags rather than one, so that the lines' worker can be let go a frame before the faces'
    // worker and each arrival is seen alone.
    std::atomic<bool> linesHeld{false}, facesHeld{false};
    view.lineBuildWorker().beforeBuild = [&linesHeld] {
        while (linesHeld.load()) std::this_thread::yield();
    };
    view.faceBuildWorker().beforeBuild = [&facesHeld] {
        while (facesHeld.load()) std::this_thread::yield();
    };
    // A threshold above both counts, so the pictures of 1 and of 12 pairs taken here are drawn in
    // their own frames. They are what the frames built by the workers are measured against.
    onWorkers(1000);
    show(1);
    const auto before = render(kW, kH);
    show(12);
    const auto atOnce = render(kW, kH);
    const std::vector<LineVertex> atOnceVertices = view.geometry().vertices;
    // If both pictures were alike, the comparisons further down could not tell a change that is
    // still waiting from one that has landed.
    ASSERT_FALSE(same(before, atOnce));
    show(1);
    ASSERT_TRUE(same(render(kW, kH), before));

    // Now 12 records go to the workers, while a change of 1 is still drawn in its own frame.
    onWorkers(8);
    linesHeld.store(true);
    facesHeld.store(true);
    show(12);
    // Each frame: the worker let go before it (0 none, 1 the lines', 2 the faces'), what it rebuilt, the picture.
    const struct Frame {
        int letGo;
        bool lines, faces;
        const std::vector<Pixel>* shows;  // null: neither picture
    } frames[] = {{0, false, false, &before},
                  {0, false, false, &before},
                  {1, true, false, nullptr},
                  {2, false, true, &atOnce},
                  {0, false, false, &atOnce}};
    for (std::size_t k = 0; k < std::size(frames); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        // The wait comes before the render, so the build is certain to be finished when this frame
        // asks for it. Otherwise the frame in which it lands would depend on the speed of the
        // thread.
        if (frames[k].letGo == 1) {
            linesHeld.store(false);
            while (view.linesBuildingAhead() && !view.lineBuildWorker().finished()) std::this_thread::yield();
        } else if (frames[k].letGo == 2) {
            facesHeld.store(false);
            while (view.facesBuildingAhead() && !view.faceBuildWorker().finished()) std::this_thread::yield();
        }
        const auto picture = render(kW, kH);
        EXPECT_EQ(view.stats.linesRebuilt, frames[k].lines);
        EXPECT_EQ(view.stats.facesRebuilt, frames[k].faces);
        if (frames[k].shows) {
            EXPECT_TRUE(same(picture, *frames[k].shows));
        } else {
            EXPECT_FALSE(same(picture, before));
            EXPECT_FALSE(same(picture, atOnce));
        }
        // k counts from 0: in the first three frames at least the faces are still open, and with
        // the fourth, which takes them, nothing is left to build.
        EXPECT_EQ(view.buildingAhead(), k < 3);
    }
    const std::vector<LineVertex>& landed = view.geometry().vertices;
    ASSERT_EQ(landed.size(), atOnceVertices.size());
    EXPECT_EQ(0, std::memcmp(landed.data(), atOnceVertices.data(), landed.size() * sizeof(LineVertex)))
        << "the triangles the worker made are those made in the frame";
    show(1);
    render(kW, kH);
    EXPECT_TRUE(view.stats.linesRebuilt && view.stats.facesRebuilt) << "one of each: drawn at once";
    EXPECT_FALSE(view.buildingAhead());

    // A capture draws the drawing as it is, and the workers' builds land after it.
    linesHeld.store(true);
    facesHeld.store(true);
    show(12);
    // The held workers keep the old picture on screen, which proves that the capture below cannot
    // simply show a build that has already landed.
    ASSERT_TRUE(same(render(kW, kH), before));
    ASSERT_TRUE(view.buildingAhead());
    view.captureFlag = true;
    // Both workers are still held at this point, so the full picture shows that the capture built
    // the lines and faces on its own.
    EXPECT_TRUE(same(render(kW, kH), atOnce));
    view.captureFlag = false;
    linesHeld.store(false);
    facesHeld.store(false);
    while ((view.linesBuildingAhead() && !view.lineBuildWorker().finished()) ||
           (view.facesBuildingAhead() && !view.faceBuildWorker().finished()))
        std::this_thread::yield();
    // The late builds are taken by this frame and must change nothing, since the drawing is still
    // the one the capture showed.
    EXPECT_TRUE(same(render(kW, kH), atOnce));
    EXPECT_FALSE(view.buildingAhead());
}

// After a change of many faces has landed, frames that change no face (the camera moving among them) walk none
// of them: the faces' key, their hatch lines and the objects they hide are kept. A later change in place (a colour,
// a hatch angle, a face hidden, one removed) still gives the picture drawn at once from those faces.
TEST_F(SpectatorFrame, FramesAfterALandedFaceChangeWalkNoFaceAndALaterChangeShowsAsDrawnAtOnce)
{
    view.post.edl = false;
    topView();
    // The list holds 300 faces, or 299 after the removal, so a change to it goes to the worker
    // even when just one face differs.
    view.faceBuildWorker().facesOnAWorker = 100;
    // 296 small faces in a grid and four large hatched ones over them, objects 1 to 4.
    std::vector<Face> faces;
    for (int k = 0; k < 296; ++k) {
        Face f;
        // 15 faces to a row give 20 rows, the last one of 11. The grid ends at x = 3.85 and y =
        // 3.93, inside the corner of the ground plate that is 4 m square.
        const double x = 0.2 + 0.25 * (k % 15), y = 0.2 + 0.19 * (k / 15), z = 0.05;
        f.vertices = {{x, y, z}, {x + 0.15, y, z}, {x + 0.15, y + 0.12, z}, {x, y + 0.12, z}};
        f.colour = {std::uint8_t(60 + k % 190), 220, 40, 255};
        f.colourByLayer = 0;
        f.objectId = std::uint32_t(1 + k % 4);
        faces.push_back(f);
    }
    // These take the indices 296 to 299, which the cases below use directly: 297 is the second
    // hatched face, and erasing 296 removes the first. They lie at z 0.2, above the small faces at
    // 0.05.
    for (int k = 0; k < 4; ++k) {
        Face f;
        const double x = 0.3 + 1.8 * (k % 2), y = 0.3 + 1.8 * (k / 2), z = 0.2;
        f.vertices = {{x, y, z}, {x + 1.5, y, z}, {x + 1.5, y + 1.5, z}, {x, y + 1.5, z}};
        f.colour = {250, 40, 250, 255};
        f.colourByLayer = 0;
        f.fill = 0;
        f.hatch = 1;
        f.hatchSpacing = 0.2f;
        f.objectId = std::uint32_t(1 + k);
        faces.push_back(f);
    }
    const auto put = [this](const std::vector<Face>& list) {
        std::lock_guard lock(shared.facesMutex);
        shared.faces = list;
        shared.facesRevision.fetch_add(1);
    };
    // Frames until the workers' build is in.
    const auto landed = [this] {
        // The first render hands the change over, or draws it if it was small; the loop then waits
        // for the worker and draws again until the build is in. The limit of 4 turns ends a build
        // that does not land, and the check after the loop reports it.
        std::vector<Pixel> picture = render(kW, kH);
        for (int frame = 0; frame < 4 && view.buildingAhead(); ++frame) {
            while (!view.faceBuildWorker().finished()) std::this_thread::yield();
            picture = render(kW, kH);
        }
        EXPECT_FALSE(view.buildingAhead());
        return picture;
    };
    put(faces);
    landed();
    ASSERT_GT(view.geometry().facesCount, 0u);
    // The first turn repeats the camera as it was and the second turns it. Neither touches a face,
    // so in both the count of faces walked must be 0.
    for (const float yaw : {0.0f, 0.3f}) {
        view.camera.yaw = yaw;
        render(kW, kH);
        EXPECT_EQ(view.stats.facesWalked, 0u) << "an unchanged frame at yaw " << yaw;
    }
    view.camera.yaw = 0.0f;

    struct Case {
        const char* what;
        // Left empty for the case that hides an object, so it has to be tested before it is
        // called. The changes add up: each case starts from the faces and the hidden objects the
        // earlier ones left.
        std::function<void(std::vector<Face>&)> change;  // made to the shared faces in place
        std::uint32_t hide = 0;                          // an object hidden one by one
    };
    const Case cases[] = {
        {"a face's colour", [](std::vector<Face>& f) { f[7].colour = {10, 10, 250, 255}; }},
        {"a hatch's angle", [](std::vector<Face>& f) { f[297].hatchAngle = 135.0f; }},
        {"an object hidden", nullptr, 3},
        {"a hatched face removed", [](std::vector<Face>& f) { f.erase(f.begin() + 296); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each case because the earlier changes stay in place; it shows the state
        // just before this one change.
        const std::vector<Pixel> before = render(kW, kH);
        if (c.change) {
            std::lock_guard lock(shared.facesMutex);
            c.change(shared.faces);
            shared.facesRevision.fetch_add(1);
        }
        if (c.hide) {
            std::lock_guard lock(shared.stateMutex);
            // The faces and their revision are left as they are. Object 3 owns 74 of the small
            // faces and the third hatched one, so the view has to notice a change of the hidden
            // set by itself.
            shared.hiddenIds.insert(c.hide);
        }
        const std::vector<Pixel> changed = landed();
        // A copy, kept because the frames for the comparison below rebuild the view's vertices.
        const std::vector<LineVertex> vertices = view.geometry().vertices;
        render(kW, kH);
        EXPECT_EQ(view.stats.facesWalked, 0u) << "the frame after it";

        // The same faces drawn at once, after a frame without them.
        std::vector<Face> now;
        {
            std::lock_guard lock(shared.facesMutex);
            now = shared.faces;
        }
        view.faceBuildWorker().facesOnAWorker = std::size_t(-1);
        // The empty list and its frame clear out what the view holds of the earlier build, so the
        // picture that follows is made from the faces anew and is a fair comparison.
        put({});
        render(kW, kH);
        put(now);
        const std::vector<Pixel> atOnce = render(kW, kH);
        view.faceBuildWorker().facesOnAWorker = 100;
        ASSERT_EQ(changed.size(), atOnce.size());
        // The change has to be visible. If it were not, the equality below could be met by two
        // pictures that both miss it.
        EXPECT_NE(0, std::memcmp(changed.data(), before.data(), changed.size() * sizeof(Pixel))) << "the change shows";
        EXPECT_EQ(0, std::memcmp(changed.data(), atOnce.data(), changed.size() * sizeof(Pixel)));
        ASSERT_EQ(vertices.size(), view.geometry().vertices.size());
        EXPECT_EQ(0, std::memcmp(vertices.data(), view.geometry().vertices.data(), vertices.size() * sizeof(LineVertex)));
    }
}

TEST_F(SpectatorFrame, FacesAndTheSelectionHighlightAreDrawn)
{
    view.post.edl = false;
    topView();
    {
        std::lock_guard lock(shared.facesMutex);
        Face f;
        f.vertices = {{0.5, 0.5, 0.1}, {3.5, 0.5, 0.1}, {3.5, 3.5, 0.1}, {0.5, 3.5, 0.1}};
        f.colour = {255, 255, 0, 255};
        f.colourByLayer = 0;
        shared.faces.push_back(f);
        shared.facesRevision.fetch_add(1);
    }
    auto count = [](const std::vector<Pixel>& image, auto&& pick) {
        return std::size_t(std::count_if(image.begin(), image.end(), pick));
    };
    auto yellow = [](const Pixel& p) { return p.r > 150 && p.g > 150 && p.b < 60; };
    auto cyan = [](const Pixel& p) { return p.r < 40 && p.g > 180 && p.b > 200; };
    const auto withFace = render(kW, kH);
    EXPECT_GT(view.geometry().facesCount, 0u);
    EXPECT_GT(count(withFace, yellow), 100u) << "the face covers a 3 m square";
    view.lines.facesShown = false;
    EXPECT_EQ(count(render(kW, kH), yellow), 0u) << "Show faces off";
    view.lines.facesShown = true;

    // Select the tower's points: they turn to the highlight colour.
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        // One entry per point, in the order of cloud->points, so the mask must have the size of
        // the cloud; 1 marks a selected point.
        shared.pointSelectionMask.assign(cloud->points.size(), 0);
        int selected = 0;
        for (std::size_t i = 0; i < cloud->points.size(); ++i)
            if (test::isTowerPoint(cloud->points[i])) shared.pointSelectionMask[i] = 1, ++selected;
        shared.selectedPointCount = selected;
        // Raised after the mask and the count are complete and while the lock is still held, so
        // the new number stands for a finished selection.
        ++shared.selectionGeneration;
    }
    // The highlight follows the selection at most every kHighlightInterval: frames until it shows.
    auto highlighted = render(kW, kH);
    // The highlight is renewed by elapsed time and not by frame, so the number of frames needed
    // depends on the machine. The loop stops as soon as enough cyan shows, and 2000 frames bound
    // it if none does.
    for (int frame = 0; frame < 2000 && count(highlighted, cyan) <= 40u; ++frame) highlighted = render(kW, kH);
    EXPECT_GT(count(highlighted, cyan), 40u) << "the tower's ring seen from above";
    view.cloudDisplay.linesOnly = true;
    EXPECT_EQ(count(render(kW, kH), cyan), 0u) << "lines-only hides the highlight with the cloud";
}

// A surface of many small triangles (more than the surface buffer's first size) over a 2 m square: its colour
// shows inside the square's projection and nowhere beyond it, from above and from an orbit.
TEST_F(SpectatorFrame, ASurfaceIsDrawnWithinItsOutline)
{
    view.post.edl = false;
    Surface3d s;
    s.layer = -1;
    s.rgba = {255, 255, 0, 255};
    // 200 cells a side make 201 x 201 = 40401 vertices and 80000 triangles, each cell 0.01 m wide.
    constexpr int kSide = 200;
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i) s.vertices.push_back({1.0 + 2.0 * i / kSide, 1.0 + 2.0 * j / kSide, 0.1});
    // The vertices are stored row by row with kSide + 1 to a row, so at(0, 1) is 201. Using kSide
    // here would slant the whole grid.
    auto at = [](int i, int j) { return std::uint32_t(j * (kSide + 1) + i); };
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            // Each cell is cut along the diagonal from (i, j) to (i + 1, j + 1), and both
            // triangles run round in the same direction, so the surface faces one way throughout.
            s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    s.rebuildBoundaryEdges();
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces.push_back(s);
        shared.surfacesRevision.fetch_add(1);
    }
    auto yellow = [](const Pixel& p) { return p.r > 150 && p.g > 150 && p.b < 60; };
    for (bool top : {true, false}) {
        SCOPED_TRACE(top ? "orthographic top" : "orbit");
        if (top)
            topView();
        else
            orbitView();
        // Asks for framing again, so each of the two directions starts from a camera fitted to the
        // cloud.
        view.camera.framed = false;
        render(kW, kH);  // frames the cloud
        const auto image = render(kW, kH);
        // Starts beyond any pixel on either side, so the first corner sets all four limits. The
        // box is built from the corners' own projections; in the orbit view it is wider than the
        // slanted outline it encloses.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const glm::vec3 c : {glm::vec3(1, 1, 0.1f), glm::vec3(3, 1, 0.1f), glm::vec3(3, 3, 0.1f), glm::vec3(1, 3, 0.1f)}) {
            float x = 0, y = 0;
            ASSERT_TRUE(view.relativeToScreen(c, x, y));
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        std::size_t inside = 0, beyond = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (!yellow(image[std::size_t(y * kW + x)])) continue;
                // Two pixels of margin allow for rounding and smoothed edges.
                const bool in = x >= x0 - 2 && x <= x1 + 2 && y >= y0 - 2 && y <= y1 + 2;
                ++(in ? inside : beyond);
            }
        EXPECT_GT(inside, 100u);
        EXPECT_EQ(beyond, 0u) << "the surface's colour beyond its outline";
    }
}

TEST_F(SpectatorFrame, TheSkyFillsTheBackgroundExceptInCaptures)
{
    view.post.edl = false;
    orbitView();
    {
        std::lock_guard lock(shared.rampMutex);
        shared.skyStops = {{1.0f, 0.2f, 0.4f, 0.9f}, {0.0f, 0.9f, 0.5f, 0.1f}};  // given out of order
    }
    shared.spec2dSkyOn = 1;
    auto backgroundPixels = [this](const std::vector<Pixel>& image) {
        return std::size_t(std::count_if(image.begin(), image.end(), [this](const Pixel& p) { return isBackground(p); }));
    };
    const auto sky = render(kW, kH);
    // At most 383 of the 19200 pixels may still pass for background, which allows for sky tones
    // that happen to come near that colour.
    EXPECT_LT(backgroundPixels(sky), sky.size() / 50) << "the sky replaces the background colour";
    // The sky stays switched on in the shared state; the capture flag alone has to suppress it.
    view.captureFlag = true;
    const auto captured = render(kW, kH);
    EXPECT_GT(backgroundPixels(captured), captured.size() / 3) << "captures draw no sky";
}

TEST_F(SpectatorFrame, IntensityRampColoursThePointsFromTheirIntensity)
{
    view.post.edl = false;
    topView();
    const auto plain = render(kW, kH);
    view.cloudDisplay.intensityRamp = true;
    view.cloudDisplay.rampType = 3;  // grey: every point has the same intensity byte
    const auto ramp = render(kW, kH);
    std::size_t grey = 0, drawn = 0;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        if (isBackground(ramp[i])) continue;
        ++drawn;
        // Grey means neighbouring channels less than 8 apart. The ground's own colours do not meet
        // this: it would take i and j both between 83 and 97, hence x and y above 8, where the
        // plate has no points. The tower's red does not either, so grey pixels come from the ramp.
        if (std::abs(ramp[i].r - ramp[i].g) < 8 && std::abs(ramp[i].g - ramp[i].b) < 8) ++grey;
    }
    EXPECT_GT(drawn, 500u);
    EXPECT_GT(grey, drawn * 9 / 10) << "the grey ramp";
    EXPECT_NE(std::memcmp(plain.data(), ramp.data(), plain.size() * sizeof(Pixel)), 0);
}

// A scan of bare XYZ has every colour black, which would vanish on the dark background: it is drawn by height.
// A cloud with colours of its own keeps them, its black points too.
TEST_F(SpectatorFrame, ACloudWithoutColoursIsDrawnByHeightAndOneWithColoursKeepsThem)
{
    struct Case {
        const char* name;
        bool towerRed;  // else every point black
        // The least number of pixels that must stand out from the dark: many when the whole cloud
        // is coloured by height, fewer when just the tower has a colour.
        std::size_t minBright;
    };
    const Case cases[] = {{"no colours", false, 2000}, {"black ground, red tower", true, 300}};
    view.post.edl = false;
    orbitView();
    const auto scene = cloud;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so the scene keeps its colours and the next case starts from them.
        auto painted = std::make_shared<LoadedOctree>(*scene);
        for (OctPoint& p : painted->points) {
            const bool red = c.towerRed && test::isTowerPoint(p);
            p.r = red ? 230 : 0, p.g = red ? 40 : 0, p.b = red ? 40 : 0;
        }
        cloud = painted;
        view.camera.framed = false;
        const auto image = render(kW, kH);
        std::size_t bright = 0, red = 0;
        for (const Pixel& px : image) {
            // A pixel whose brightest channel is under 60 is taken as background or as a black
            // point. In the second case the ground must stay in this group, or the count of red
            // pixels would no longer equal that of bright ones.
            if (std::max({px.r, px.g, px.b}) < 60) continue;
            ++bright;
            if (px.r > px.g + 80 && px.r > px.b + 80) ++red;
        }
        EXPECT_GE(bright, c.minBright);
        if (c.towerRed) { EXPECT_EQ(red, bright) << "only the tower's own colour shows"; }
        view.releaseCloud(painted);
    }
}

TEST_F(SpectatorFrame, EachWindowKeepsItsOwnCameraAndTargets)
{
    orbitView();
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    const float mainYaw = view.camera.yaw;
    view.selectWindow(1);
    view.camera.yaw = 2.0f;
    // Asks for framing in the further window, whose picture has a size of its own. The flag is
    // part of the camera, so the main window's framing is not touched.
    view.camera.framed = false;
    ASSERT_TRUE(view.renderFrame(shared, cloud, 64, 48));
    EXPECT_EQ(view.targets().width, 64);
    view.selectWindow(1);  // selecting the drawn window again changes nothing
    EXPECT_EQ(view.targets().width, 64);
    // Selecting a window is enough to switch the targets; no frame is drawn in between, so the
    // widths read here show what each window had kept.
    view.selectWindow(2);
    EXPECT_EQ(view.targets().width, 0) << "a window not drawn yet has no targets";
    view.selectWindow(1);
    EXPECT_EQ(view.targets().width, 64);
    EXPECT_FLOAT_EQ(view.camera.yaw, 2.0f);
    view.selectWindow(0);
    EXPECT_EQ(view.targets().width, kW) << "the main window's targets are back";
    EXPECT_FLOAT_EQ(view.camera.yaw, mainYaw);
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));

    // A new sample count while a further window is drawn: the main window's parked targets are rebuilt at
    // its next frame (the validation layer checks the render pass and framebuffer agree).
    view.selectWindow(1);
    view.antiAliasing = 4;
    ASSERT_TRUE(view.renderFrame(shared, cloud, 64, 48));
    view.selectWindow(0);
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_EQ(view.targets().width, kW);
}

TEST_F(SpectatorFrame, FurtherWindowsOpenFromTheMainCameraAndTheirTargetsGoTheTurnAfterClosing)
{
    orbitView();
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    const CameraFrame mainFrame = view.frame;
    // Slot 0 is the main window, so the further ones are numbered 1 to 3. An opening takes the
    // lowest free slot and returns its number, or -1 when none is free.
    EXPECT_EQ(view.openViewWindow(), 1);
    EXPECT_EQ(view.openViewWindow(), 2);
    view.windowOpen[1] = false;  // slot 1 closed again: the next opening takes it first
    EXPECT_EQ(view.openViewWindow(), 1);
    EXPECT_EQ(view.openViewWindow(), 3);
    EXPECT_EQ(view.openViewWindow(), -1) << "all three further windows are open";

    const float mainYaw = view.camera.yaw;
    view.selectWindow(2);
    EXPECT_FLOAT_EQ(view.camera.yaw, mainYaw) << "a new window starts from the main window's camera";
    view.camera.yaw += 1.0f;
    ASSERT_TRUE(view.renderFrame(shared, cloud, 64, 48));
    const glm::mat4 windowMatrix = view.frame.viewProjection;
    view.selectWindow(0);
    // No frame is drawn between the switches, so the matrices are compared exactly: selecting a
    // window has to bring back its last frame as well as its camera.
    EXPECT_EQ(view.frame.viewProjection, mainFrame.viewProjection) << "each window keeps its own last matrices";
    view.selectWindow(2);
    EXPECT_EQ(view.frame.viewProjection, windowMatrix);

    // Window 2 is the selected one at this moment, so closing it also has to hand the selection
    // back to the main window.
    view.closeViewWindow(2);
    EXPECT_EQ(view.activeWindow(), 0);
    EXPECT_EQ(view.parkedTargets(2).width, 64) << "closed this turn: its targets stay until the next";
    // This call is what frees the targets of the windows closed before it; closing alone leaves
    // them parked with their width of 64.
    view.closeWindows();
    EXPECT_EQ(view.parkedTargets(2).width, 0);
    EXPECT_EQ(view.targets().width, kW) << "the main window keeps its targets";
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
}

TEST_F(SpectatorFrame, AnotherCloudTakesOverAnUnfinishedUploadAndFreedCloudsLeaveTheGpu)
{
    view.uploader().maxStagingBytes = 16384;
    // The scene has 6601 ground points and 5124 tower points, 11725 in all, so at about a thousand
    // a frame the first frame is certain to leave the upload unfinished.
    view.uploader().maxBytesPerFrame = 16384;  // a thousand points a frame
    // A second owner, so that replacing the cloud below does not destroy the first one while its
    // upload is still open.
    auto first = cloud;
    ASSERT_TRUE(view.renderFrame(shared, first, kW, kH));
    EXPECT_TRUE(view.busyUploading);
    // The cloud is replaced before its upload ends (it stays alive elsewhere).
    cloud = test::makeTestScene();
    view.uploader().maxStagingBytes = view.uploader().maxBytesPerFrame = 64u << 20;
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_FALSE(view.busyUploading) << "the new cloud uploads at once";
    EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size());

    // Taken while both clouds still have their buffers; the two checks below count down from here,
    // one block for each cloud let go.
    const std::size_t blocks = allocator.liveBlocks();
    // With its last owner gone the cloud itself is destroyed at once, but its buffer goes in the
    // next frame, so a render has to follow before the blocks are counted.
    first.reset();  // nobody holds the first cloud any more
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    EXPECT_EQ(allocator.liveBlocks(), blocks - 1) << "its vertex buffer is freed";
    cloud.reset();
    ASSERT_TRUE(view.renderFrame(shared, nullptr, kW, kH));
    EXPECT_EQ(allocator.liveBlocks(), blocks - 2);
}

TEST_F(SpectatorFrame, ContoursAreDrawnOnTheirLayersColours)
{
    view.post.edl = false;
    view.cloudDisplay.linesOnly = true;
    topView();
    auto contours = std::make_shared<ContourLines>();
    contours->origin = {5.0, 5.0, 0.0};  // points relative to it
    // With the origin added these are two lines from x 0.5 to 9.5, the minor one at y 2 and the
    // major one at y 4.
    contours->points = {{-4.5f, -3.0f}, {4.5f, -3.0f}, {-4.5f, -1.0f}, {4.5f, -1.0f}};
    ContourLine minor, major;
    // A contour is a run in the shared list of points: first is where it starts and count how many
    // points it has, so the two lines use points 0 and 1, and 2 and 3.
    minor.first = 0, minor.count = 2;
    major.first = 2, major.count = 2, major.major = 1;
    contours->lines = {minor, major};
    shared.setContourLines(contours);
    auto colour = [](int r, int g, int b) {
        // Captures by copy because r, g and b are parameters that are gone once the test has been
        // returned.
        return [=](const Pixel& p) { return std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40; };
    };
    auto count = [](const std::vector<Pixel>& image, auto&& pick) {
        return std::size_t(std::count_if(image.begin(), image.end(), pick));
    };
    const auto image = render(kW, kH);
    EXPECT_GT(count(image, colour(160, 180, 200)), 40u) << "the minor contour in its default colour";
    EXPECT_GT(count(image, colour(255, 200, 80)), 40u) << "the major contour";
    {
        std::lock_guard lock(shared.layersMutex);
        Layer hidden;
        // Contours find their layer by name, and this one governs the major lines alone; the minor
        // line must still be drawn afterwards.
        std::strcpy(hidden.name, "CONTOURS_MAJOR");
        hidden.visible = 0;
        shared.layers.push_back(hidden);
        ++shared.layerRevision;
    }
    const auto without = render(kW, kH);
    EXPECT_GT(count(without, colour(160, 180, 200)), 40u);
    EXPECT_EQ(count(without, colour(255, 200, 80)), 0u) << "its layer is hidden";
}

// The shared display settings: contour widths and opacities, and the size of the selection highlight.
TEST_F(SpectatorFrame, SharedContourWidthsOpacitiesAndHighlightSizeAreDrawn)
{
    view.post.edl = false;
    topView();
    auto contours = std::make_shared<ContourLines>();
    contours->origin = {5.0, 5.0, 0.0};
    contours->points = {{-4.5f, -3.0f}, {4.5f, -3.0f}, {-4.5f, -1.0f}, {4.5f, -1.0f}};
    ContourLine minor, major;
    minor.first = 0, minor.count = 2;
    major.first = 2, major.count = 2, major.major = 1;
    contours->lines = {minor, major};
    shared.setContourLines(contours);
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(cloud->points.size(), 0);
        int selected = 0;
        for (std::size_t i = 0; i < cloud->points.size(); ++i)
            if (test::isTowerPoint(cloud->points[i])) shared.pointSelectionMask[i] = 1, ++selected;
        shared.selectedPointCount = selected;
        ++shared.selectionGeneration;
    }
    auto count = [](const std::vector<Pixel>& image, auto&& pick) {
        return std::size_t(std::count_if(image.begin(), image.end(), pick));
    };
    // Minor contours in their full default colour, major ones in theirs, the highlight cyan.
    auto minorFull = [](const Pixel& p) { return std::abs(p.r - 160) < 25 && std::abs(p.g - 180) < 25 && std::abs(p.b - 200) < 25; };
    auto majorFull = [](const Pixel& p) { return std::abs(p.r - 255) < 25 && std::abs(p.g - 200) < 25 && std::abs(p.b - 80) < 25; };
    auto cyan = [](const Pixel& p) { return p.r < 40 && p.g > 180 && p.b > 200; };
    const auto plain = render(kW, kH);
    const std::size_t minorPlain = count(plain, minorFull), majorPlain = count(plain, majorFull);
    const std::size_t cyanPlain = count(plain, cyan);
    // The checks after the change are ratios of these counts, so each has to be well above 0:
    // twice nothing would be exceeded by a single pixel.
    ASSERT_GT(minorPlain, 40u);
    ASSERT_GT(majorPlain, 40u);
    ASSERT_GT(cyanPlain, 40u);

    shared.ctrMinorThick.store(6.0f);
    // At a fifth of their opacity the lines blend towards the background and leave the band of 25
    // levels around their full colour, so the count falls even though they are still drawn.
    shared.ctrMajorOpacity.store(0.2f);
    shared.ptSelOverlayMul.store(3.0f);
    const auto changed = render(kW, kH);
    EXPECT_GT(count(changed, minorFull), minorPlain * 2) << "the minor contours are drawn 6 pixels wide";
    EXPECT_LT(count(changed, majorFull), majorPlain / 4) << "the major contours are faint";
    EXPECT_GT(count(changed, cyan), cyanPlain * 3 / 2) << "the highlight is drawn larger";
}

TEST_F(SpectatorFrame, AnEditedCloudIsSentToTheGpuAgainWhenItIsInTheRefreshSet)
{
    view.post.edl = false;
    topView();
    auto blue = [](const Pixel& p) { return p.b > 150 && p.r < 60 && p.g < 60; };
    auto count = [&](const std::vector<Pixel>& image) { return std::size_t(std::count_if(image.begin(), image.end(), blue)); };
    EXPECT_EQ(count(render(kW, kH)), 0u);
    // The points are changed in place, so the cloud is the same object with the same size, and
    // nothing tells the view that its copy on the device is out of date.
    for (OctPoint& p : cloud->points) p.r = 0, p.g = 0, p.b = 255;  // an edit of the loaded points
    EXPECT_EQ(count(render(kW, kH)), 0u) << "the GPU copy is not sent again unasked";
    view.requestRefresh(cloud);
    // Asked for twice on purpose: the set holds a cloud once, so repeated requests before a frame
    // cost a single transfer.
    view.requestRefresh(cloud);
    EXPECT_EQ(view.refreshSet.size(), 1u);
    EXPECT_GT(count(render(kW, kH)), 1000u) << "the edited points are drawn";
    EXPECT_TRUE(view.refreshSet.empty());
}

TEST_F(SpectatorFrame, RefreshesShareOneBudgetAFrameAndWaitWhileTheirCloudIsHidden)
{
    auto other = std::make_shared<LoadedOctree>(*cloud);
    // Starts from the entry of the selected cloud to take over its display settings, then points
    // it at the second cloud.
    CloudDrawEntry e = view.cloudDrawEntry();
    e.cloud = other;
    view.otherClouds.push_back(e);
    // Brings both clouds onto the device first, so the steps below measure refreshes and not first
    // uploads.
    render(kW, kH);
    // The size of one cloud. Both have the same points, so the budgets below can be given as
    // multiples of it.
    const std::uint64_t bytes = cloud->points.size() * sizeof(OctPoint);
    struct Step {
        std::uint64_t budget;
        bool linesOnly;
        std::size_t pendingAfter;  // of the two clouds asked for before the frame
    };
    const Step steps[] = {
        {2 * bytes, false, 0},  // both fit
        {bytes, false, 1},      // the selected one first; the other waits for the next frame
        {1, false, 1},          // the first refresh of a frame is sent however large
        {2 * bytes, true, 1},   // the selected cloud is hidden in lines-only: it waits
    };
    for (const Step& s : steps) {
        // Drops what the previous step left waiting, so each step starts with the same two
        // requests.
        view.refreshSet.clear();
        view.requestRefresh(other);
        // The selected cloud is asked for second, so the order of the requests is the reverse of
        // the order in which they are to be served.
        view.requestRefresh(cloud);
        view.refreshBudgetBytes = s.budget;
        view.cloudDisplay.linesOnly = s.linesOnly;
        render(kW, kH);
        EXPECT_EQ(view.refreshSet.size(), s.pendingAfter) << "budget " << s.budget << " lines-only " << s.linesOnly;
    }
    view.cloudDisplay.linesOnly = false;
    render(kW, kH);
    EXPECT_TRUE(view.refreshSet.empty()) << "shown again, the waiting cloud is sent";
    view.otherClouds.clear();
    view.releaseCloud(other);
}

TEST_F(SpectatorFrame, TheViewIsFramedOnceNotForEveryNewlySelectedCloud)
{
    render(kW, kH);
    ASSERT_TRUE(view.camera.framed);
    view.camera.orbitDistance *= 3.0f;  // the user zooms out
    // A copy of the whole camera after the zoom; the frame with the new cloud must leave centre
    // and distance at these values.
    const CameraSettings before = view.camera;
    auto other = std::make_shared<LoadedOctree>(*cloud);
    for (OctPoint& p : other->points) p.x += 50.0f;
    // The bounds and the centre have to move with the points, since they are stored with the cloud
    // and are not worked out again when points change.
    for (float* v : {&other->boundsMin[0], &other->boundsMax[0], &other->centre[0]}) *v += 50.0f;
    cloud = other;
    render(kW, kH);
    EXPECT_EQ(view.camera.orbitCentre, before.orbitCentre);
    EXPECT_FLOAT_EQ(view.camera.orbitDistance, before.orbitDistance);
    view.camera.framed = false;  // asked for again (as a frame-all command does): the new cloud is framed
    render(kW, kH);
    EXPECT_TRUE(view.camera.framed);
    // The shifted cloud is as large as the first, so framing it brings back a distance without the
    // factor of 3 and the two values must differ.
    EXPECT_NE(view.camera.orbitDistance, before.orbitDistance);
}

TEST_F(SpectatorFrame, FacesDepthTestedAgainstTheCloudHideBehindIt)
{
    view.post.edl = false;
    topView();
    view.cloudDisplay.pointSize = 4.0f;  // a closed ground seen from above
    {
        std::lock_guard lock(shared.facesMutex);
        Face f;  // half a metre under the ground plate
        f.vertices = {{0.5, 0.5, -0.5}, {3.5, 0.5, -0.5}, {3.5, 3.5, -0.5}, {0.5, 3.5, -0.5}};
        f.colour = {255, 255, 0, 255};
        f.colourByLayer = 0;
        shared.faces.push_back(f);
        shared.facesRevision.fetch_add(1);
    }
    auto yellow = [](const Pixel& p) { return p.r > 150 && p.g > 150 && p.b < 60; };
    const auto onTop = render(kW, kH);
    EXPECT_GT(std::count_if(onTop.begin(), onTop.end(), yellow), 100) << "the line layer lies over the cloud";
    // Moves the faces from the layer drawn over the finished cloud picture to one that is tested
    // against the cloud's depth, so the ground half a metre above them can cover them.
    view.lines.facesAfterPost = true;
    const auto tested = render(kW, kH);
    EXPECT_LT(std::count_if(tested.begin(), tested.end(), yellow), 20) << "the ground in front hides the face";
}

TEST_F(SpectatorFrame, ASizeBeyondTheDeviceIsRefusedWithASentenceAndTheLastPictureStays)
{
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH));
    void* texture = view.displayTexture();
    ASSERT_NE(texture, nullptr);
    // One more than the largest side the device supports, the smallest size that has to be
    // refused. The loop tries it as width and as height.
    const int tooBig = int(vk.limits().maxImageDimension2D) + 1;
    for (auto [w, h] : {std::pair{tooBig, 64}, std::pair{64, tooBig}}) {
        EXPECT_FALSE(view.renderFrame(shared, cloud, w, h));
        EXPECT_NE(view.lastError.find("larger than the graphics device allows"), std::string::npos) << view.lastError;
        // A refused size must be turned down before anything is replaced: the texture and the
        // targets of the last good frame have to stay usable.
        EXPECT_EQ(view.displayTexture(), texture);
        EXPECT_EQ(view.targets().width, kW);
    }
    EXPECT_TRUE(view.renderFrame(shared, cloud, 16, 16));
    // A frame that succeeds clears the message, so lastError speaks of the latest frame and not of
    // an earlier one.
    EXPECT_TRUE(view.lastError.empty());
}

TEST_F(SpectatorFrame, AnEmptyCloudDrawsNoPointsAndSmallSizesAreRaised)
{
    cloud = std::make_shared<LoadedOctree>();
    // Both sides are raised to 16, each by itself, so a window dragged almost shut still gets
    // valid targets. An empty cloud is no reason to fail either, nor is a null one in the last
    // call.
    ASSERT_TRUE(view.renderFrame(shared, cloud, 3, 2));
    EXPECT_EQ(view.stats.pointsDrawn, 0u);
    EXPECT_EQ(view.targets().width, 16);
    EXPECT_EQ(view.targets().height, 16);
    ASSERT_TRUE(view.renderFrame(shared, nullptr, 40, 30));
}

TEST_F(SpectatorFrame, PullPushRunsOnlyForAnOpaqueCloud)
{
    shared.gapFill = 1;
    shared.gapFillPullPush = 1;
    orbitView();
    render(kW, kH);
    EXPECT_TRUE(view.stats.pullPushRan);
    // Both gap filling switches are still on, so the opacity alone has to keep the pass from
    // running.
    view.cloudDisplay.opacity = 0.5f;
    const auto translucent = render(kW, kH);
    EXPECT_FALSE(view.stats.pullPushRan);
    EXPECT_GT(std::count_if(translucent.begin(), translucent.end(), [this](const Pixel& p) { return !isBackground(p); }),
              200) << "the translucent cloud is still drawn (blend pipeline)";
    shared.gapFillPullPush = 0;
    // Full opacity is put back so that, in this last frame, the missing pass can be due only to
    // the switch.
    view.cloudDisplay.opacity = 1.0f;
    render(kW, kH);
    EXPECT_FALSE(view.stats.pullPushRan);
}

TEST_F(SpectatorFrame, TheDiagnosticsLineFollowsSizeAndSampleCount)
{
    // Draws one frame and returns how many notes it wrote. The difference of the counter is used
    // because earlier frames have already raised it.
    auto linesWritten = [&](int w, int h) {
        const std::uint32_t before = noteCount();
        EXPECT_TRUE(view.renderFrame(shared, cloud, w, h));
        return noteCount() - before;
    };
    for (int i = 0; i < 3; ++i) linesWritten(kW, kH);  // past the first frames of the process
    EXPECT_EQ(linesWritten(kW, kH), 0u);
    EXPECT_EQ(linesWritten(kW + 8, kH), 1u) << "a resize writes the line again";
    view.antiAliasing = 3;  // rounds to 2, which this device may not offer at all
    const std::uint32_t afterAsk = linesWritten(kW + 8, kH);
    view.antiAliasing = 2;
    // No multisampled scene image means the device gave a single sample after all. The count then
    // did not change when 3 was asked for, and no line may have been written; otherwise up to two
    // are accepted.
    const bool sameCount = view.targets().sceneMultisample.image == VK_NULL_HANDLE;
    EXPECT_EQ(linesWritten(kW + 8, kH), 0u) << "the same supported count again";
    EXPECT_LE(afterAsk, sameCount ? 0u : 2u);
}

TEST(SpectatorRules, BlendModesTintAndDepthScale)
{
    // Indexed by mode + 1 because the loop starts at -1. The modes outside 0 .. 5 fall back to
    // index 1, as mode 0 does, while 1 to 5 keep their own number.
    const int kinds[] = {1, 1, 1, 2, 3, 4, 5, 1};
    for (int mode = -1; mode <= 6; ++mode) EXPECT_EQ(blendPipelineIndex(mode), kinds[mode + 1]) << mode;
    // In mode 1 the tint is passed on, limited to 0 .. 1. Modes 4 and 5 give -1 whatever the tint,
    // a value the limited range cannot produce, and modes 0 and 2 give 0.
    EXPECT_FLOAT_EQ(blendTintY(1, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(blendTintY(1, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(blendTintY(1, -2.0f), 0.0f);
    EXPECT_FLOAT_EQ(blendTintY(4, 0.5f), -1.0f);
    EXPECT_FLOAT_EQ(blendTintY(5, 0.5f), -1.0f);
    EXPECT_FLOAT_EQ(blendTintY(0, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(blendTintY(2, 0.5f), 0.0f);

    // The scale is 1, meaning no change, for an orthographic view and for ranges that cannot be
    // used, such as a near distance of 0 or a far one that is not beyond near.
    EXPECT_FLOAT_EQ(postDepthScale(true, 5.0f, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ(postDepthScale(false, 0.02f, 8000.0f), 1.0f);
    EXPECT_FLOAT_EQ(postDepthScale(false, 5.0f, 0.01f), 1.0f) << "far at most 0.02";
    EXPECT_FLOAT_EQ(postDepthScale(false, 5.0f, 5.0f), 1.0f) << "far not beyond near";
    EXPECT_FLOAT_EQ(postDepthScale(false, 0.0f, 100.0f), 1.0f);
    const float s = postDepthScale(false, 2.0f, 8000.0f);
    // The scale is near / (far - near) for a near distance of 0.02, divided by the same term for
    // the real one. With 2 and 8000 that is about 0.0000025 / 0.00025, so roughly 0.01.
    EXPECT_NEAR(s, (0.02 / 7999.98) / (2.0 / 7998.0), 1e-6);
    // Near is 1000000 and far 1001000, so the quotient would be about 2e-11; the lower limit of
    // 1e-6 takes over.
    EXPECT_FLOAT_EQ(postDepthScale(false, 1e6f, 1e6f + 1e-3f * 1e6f), 1e-6f) << "clamped below";

    glm::mat4 P(1.0f);
    // The entry is negative, as when the projection turns y over; the result must be positive all
    // the same: 2 x 100 / 2 = 100 pixels.
    P[1][1] = -2.0f;
    EXPECT_FLOAT_EQ(focalPixels(P, 100), 100.0f);
}

TEST(SpectatorRules, PyramidLevelsAndPasses)
{
    const auto steps = pyramidSteps(15, 9);
    // Each level is half the one before, rounded down but at least 1: 15 gives 7, 3, 1 and stays
    // at 1, and 9 gives 4, 2, 1 and stays at 1. The last two levels are equally small.
    const int widths[] = {7, 3, 1, 1}, heights[] = {4, 2, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pyramidLevelWidth(k, 15), widths[k]);
        EXPECT_EQ(pyramidLevelHeight(k, 9), heights[k]);
    }
    EXPECT_EQ(steps[0].pipeline, PyramidStep::PullFirst);
    EXPECT_EQ(steps[0].source, PyramidStep::PostSet);
    EXPECT_FLOAT_EQ(steps[0].resolution[0], 15.0f);
    EXPECT_EQ(steps[0].targetWidth, 7);
    // Four pulls go down the levels, each from the second on reading the level the step before it
    // wrote, so their order matters. Three pushes then come back up, which makes seven steps.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(steps[std::size_t(i)].pipeline, PyramidStep::Pull);
        EXPECT_EQ(steps[std::size_t(i)].sourceLevel, i - 1);
        EXPECT_EQ(steps[std::size_t(i)].targetLevel, i);
        EXPECT_FALSE(steps[std::size_t(i)].writesPush);
    }
    const int pushLevels[] = {2, 1, 0};
    for (int i = 4; i < 7; ++i) {
        const PyramidStep& s = steps[std::size_t(i)];
        const int level = pushLevels[i - 4];
        EXPECT_EQ(s.pipeline, PyramidStep::Push);
        EXPECT_TRUE(s.writesPush);
        EXPECT_EQ(s.targetLevel, level);
        // A push fills its level from the next coarser one, so it is told that level's size: the
        // push into level 0, which is 7 by 4, gets 3 by 2.
        EXPECT_FLOAT_EQ(s.coarse[0], float(widths[level + 1]));
        EXPECT_FLOAT_EQ(s.coarse[1], float(heights[level + 1]));
    }
    EXPECT_FLOAT_EQ(steps[6].resolution[0], -7.0f) << "the final push is marked by a negative width";
    EXPECT_FLOAT_EQ(steps[5].resolution[0], 3.0f);

    glm::mat4 P(1.0f);
    P[2][2] = -0.5f;
    // The tolerance is above 0 just when the first flag is set, the second is not and the distance
    // is not 0; each of the three checks below breaks one of these conditions.
    EXPECT_FLOAT_EQ(pyramidLayerTolerance(true, false, 10.0f, P), 0.15f);
    EXPECT_FLOAT_EQ(pyramidLayerTolerance(false, false, 10.0f, P), 0.0f);
    EXPECT_FLOAT_EQ(pyramidLayerTolerance(true, true, 10.0f, P), 0.0f);
    EXPECT_FLOAT_EQ(pyramidLayerTolerance(true, false, 0.0f, P), 0.0f);

    PostPushConstants b{};
    glm::mat4 Q(0.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) Q[c][r] = float(10 * c + r);
    setPostProjection(b, Q);
    // The eight entries the post passes receive: the first four hold the two scales and the x and
    // y of column 2, the others the z and w of columns 2 and 3.
    const float a[4] = {0, 11, 20, 21}, bb[4] = {22, 23, 32, 33};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(b.projA[i], a[i]);
        EXPECT_FLOAT_EQ(b.projB[i], bb[i]);
    }
}

TEST(SpectatorRules, CloudMatricesGoByOwnershipAndRoundPointsByProjection)
{
    SpectatorView view;
    // Two clouds with the same, empty contents, so an entry can be told from the other cloud only
    // by the object it belongs to.
    auto a = std::make_shared<const LoadedOctree>();
    auto b = std::make_shared<const LoadedOctree>();
    glm::mat4 base(1.0f);
    base[3] = glm::vec4(1, 2, 3, 1);
    glm::mat4 pose(1.0f);
    pose[3] = glm::vec4(10, 0, 0, 1);
    glm::mat4 live(1.0f);
    live[3] = glm::vec4(0, 5, 0, 1);
    view.cloudPoses.push_back({a, pose});
    view.liveTransforms.push_back({a, live});
    EXPECT_EQ(view.cloudModelMatrix(base, a), base * pose);
    // The three moves add up: (1, 2, 3) from the base, (10, 0, 0) from the pose and (0, 5, 0) from
    // the live transform give (11, 7, 3). The model matrix above leaves the live part out.
    EXPECT_EQ(view.cloudDrawMatrix(base, a), base * pose * live);
    EXPECT_EQ(view.cloudModelMatrix(base, b), base) << "no entry: the base unchanged";
    EXPECT_EQ(view.cloudDrawMatrix(base, nullptr), base);

    view.frame.orthographic = true;
    // In an orthographic view round points need a size factor above 1: 1.0 gives plain ones, 1.05
    // round ones. In perspective the request alone is enough, and without the request a factor of
    // 3 does not turn them on.
    EXPECT_FALSE(view.roundPointsOn(true, 1.0f));
    EXPECT_TRUE(view.roundPointsOn(true, 1.05f));
    view.frame.orthographic = false;
    EXPECT_TRUE(view.roundPointsOn(true, 1.0f));
    EXPECT_FALSE(view.roundPointsOn(false, 3.0f));

    view.cloudDisplay.linesOnly = true;
    view.cloudDisplay.pointSize = 4.0f;
    const CloudDrawEntry e = view.cloudDrawEntry();
    EXPECT_EQ(e.shown, 1) << "lines-only clears the flag in the frame's draw list, not in the entry";
    EXPECT_FLOAT_EQ(e.pointSize, 4.0f);
    EXPECT_EQ(e.mixingMode, 1);
}

TEST(SpectatorRules, WithoutADeviceNothingIsDrawnAndTheReasonIsGiven)
{
    SpectatorView view;
    VrShared shared;
    // Default services carry no device, so initGpu has to refuse them with a message and leave the
    // view usable: the later renderFrame must return false with its own reason instead of reaching
    // for the device.
    ViewGpu::Services none;
    std::string error;
    EXPECT_FALSE(view.initGpu(none, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(view.renderFrame(shared, nullptr, 100, 100));
    EXPECT_FALSE(view.lastError.empty());
    EXPECT_EQ(view.displayTexture(), nullptr);
}

}  // namespace
}  // namespace zelt

// The scene overlays' geometry: even-odd hatch lines of projected polygons (a concave one cut twice), the
// 400-face limit and faces behind the eye, 3D segments cut at the eye and clipped to the grown image (the
// follow-headset cube around the eye), and the surfaces' edges, contour runs and height labels by the rules of
// hidden surfaces and layers, isolation, selection and contours the renderer draws itself.
#include <cmath>
#include "scene/face.h"
#include "scene/layer.h"
#include "scene/surface3d.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "app/view/overlays/scene_overlays.h"
#include "render/view_camera.h"

namespace zelt {
namespace {

float totalLength(const std::vector<Segment2d>& lines)
{
    float sum = 0;
    for (const Segment2d& s : lines) sum += glm::length(s[1] - s[0]);
    return sum;
}

TEST(SceneOverlays, HatchLinesFillPolygonsEvenOdd)
{
    const std::vector<glm::vec2> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // A U: two 20 px arms standing on a 20 px base.
    const std::vector<glm::vec2> u = {{0, 0}, {60, 0}, {60, 100}, {40, 100}, {40, 20}, {20, 20}, {20, 100}, {0, 100}};
    struct Row {
        const char* what;
        const std::vector<glm::vec2>* polygon;
        float angle, spacing;
        std::size_t lines;
        float length;
    };
    const Row rows[] = {
        {"square across", &square, 0, 10, 10, 1000},  // y = 0 .. 90; the top edge is not crossed
        {"square upright", &square, 90, 10, 10, 1000},
        {"spacing held to 2 px", &square, 0, 0.5f, 50, 5000},
        // Lines through the arms (y = 20 .. 90) cut in two; those through the base whole.
        {"u", &u, 0, 10, 2 + 8 * 2, 2 * 60 + 8 * 40},
    };
    for (const Row& r : rows) {
        const std::vector<Segment2d> lines = hatchLines(*r.polygon, r.angle, r.spacing);
        EXPECT_EQ(lines.size(), r.lines) << r.what;
        EXPECT_NEAR(totalLength(lines), r.length, 0.05f) << r.what;
    }
    const std::vector<Segment2d> diagonal = hatchLines(square, 45, 10);
    ASSERT_FALSE(diagonal.empty());
    for (const Segment2d& s : diagonal) {
        const glm::vec2 d = glm::normalize(s[1] - s[0]);
        EXPECT_NEAR(std::fabs(d.x), std::fabs(d.y), 1e-4f);
    }
}

TEST(SceneOverlays, FaceHatchSkipsFacesBehindTheEyeAndTooLargeSelections)
{
    Face near, behind;
    near.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    behind.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, -5}};  // z < 0 is behind the eye here
    const WorldToImage project = [](const glm::dvec3& w, glm::vec2& at) {
        at = glm::vec2(float(w.x) * 10, float(w.y) * 10);
        return w.z >= 0;
    };
    const std::vector<Face> faces = {near, behind};
    EXPECT_EQ(faceHatch(faces, {0}, 0, 10, project).size(), 10u);
    EXPECT_TRUE(faceHatch(faces, {1}, 0, 10, project).empty());
    EXPECT_EQ(faceHatch(faces, {0, 1, 7, -1}, 0, 10, project).size(), 10u) << "the others are left out";
    EXPECT_EQ(faceHatch(faces, std::vector<std::int32_t>(400, 0), 0, 10, project).size(), 4000u);
    EXPECT_TRUE(faceHatch(faces, std::vector<std::int32_t>(401, 0), 0, 10, project).empty());
}

TEST(SceneOverlays, SegmentsAreCutAtTheEyeAndClippedToTheGrownImage)
{
    const glm::vec2 size(800, 600);
    const glm::mat4 vp = glm::perspective(glm::radians(60.0f), size.x / size.y, 0.1f, 1000.0f) *
                         glm::lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    Segment2d s;
    // In front: the plain projection.
    ASSERT_TRUE(clippedSegment(vp, size, {-1, 0, -10}, {1, 0, -10}, s));
    EXPECT_NEAR(s[0].y, 300.0f, 0.01f);
    EXPECT_LT(s[0].x, 400.0f);
    EXPECT_GT(s[1].x, 400.0f);
    EXPECT_FALSE(clippedSegment(vp, size, {0, 0, 5}, {1, 0, 8}, s)) << "wholly behind the eye";
    EXPECT_FALSE(clippedSegment(vp, size, {1e5f, 0, -1}, {1e5f, 10, -1}, s)) << "far beside the image";

    // The follow-headset cube holds the eye: edges behind it are cut, none reaches past the grown image.
    const FollowCube cube = followCube(glm::vec3(-3, -3, 3), glm::vec3(0, 0, 0), 60.0f, glm::mat4(1.0f));
    ASSERT_TRUE(cube.valid);
    const float grow = 2 * 800;
    int drawn = 0;
    for (const auto& e : kBoxEdges) {
        if (!clippedSegment(vp, size, cube.corners[std::size_t(e[0])], cube.corners[std::size_t(e[1])], s)) continue;
        ++drawn;
        for (const glm::vec2& p : s) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_GE(p.x, -grow - 0.5f);
            EXPECT_LE(p.x, size.x + grow + 0.5f);
            EXPECT_GE(p.y, -grow - 0.5f);
            EXPECT_LE(p.y, size.y + grow + 0.5f);
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 12) << "some edges lie wholly behind the eye";
}

// A surface of two edges and, when asked, one major contour of `points` points along y = 1.
Surface3d edgedSurface()
{
    Surface3d s;
    s.vertices = {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}};
    s.boundaryEdges = {{0, 1}, {1, 2}};
    s.rgba = {10, 20, 30, 255};
    s.contours.show = true;
    s.contourDatumShift = 100;
    return s;
}
SurfaceContourPolyline contour(int points, float step = 1.0f)
{
    SurfaceContourPolyline c;
    for (int i = 0; i < points; ++i) c.points.push_back({double(i) * step, 1, 2.5});
    c.level = 2.5;
    c.major = true;
    return c;
}

TEST(SceneOverlays, SurfaceEdgesContoursAndLabelsFollowTheirRules)
{
    const WorldToImage project = [](const glm::dvec3& w, glm::vec2& at) {
        at = glm::vec2(float(w.x) * 10, float(w.y) * 10);
        return w.x >= 0;  // x < 0 behind the eye
    };
    const std::vector<LayerInfo> layers = {{"0", 1, 2, 3, true, false}, {"off", 4, 5, 6, false, false}};
    const std::unordered_set<std::uint32_t> hiddenObjects = {7};
    struct Row {
        const char* what;
        void (*change)(Surface3d&);
        std::vector<SurfaceContourPolyline> contours;
        bool selected, byRenderer;
        std::size_t edges, runs, labels;
    };
    const Row rows[] = {
        {"plain", [](Surface3d&) {}, {contour(8)}, false, false, 2, 1, 2},
        {"hidden", [](Surface3d& s) { s.hidden = true; }, {contour(8)}, false, false, 0, 0, 0},
        {"hidden layer", [](Surface3d& s) { s.layer = 1; }, {contour(8)}, false, false, 0, 0, 0},
        {"isolated out", [](Surface3d& s) { s.sourceObject = 7; }, {contour(8)}, false, false, 0, 0, 0},
        {"renderer draws contours", [](Surface3d&) {}, {contour(8)}, false, true, 2, 0, 2},
        {"five points: no label", [](Surface3d&) {}, {contour(5)}, false, false, 2, 1, 0},
        {"ends within 24 px: one label", [](Surface3d&) {}, {contour(8, 0.3f)}, false, false, 2, 1, 1},
        {"labels off", [](Surface3d& s) { s.contours.labels = false; }, {contour(8)}, false, false, 2, 1, 0},
        {"selected", [](Surface3d&) {}, {}, true, false, 2, 0, 0},
    };
    for (const Row& r : rows) {
        std::vector<Surface3d> surfaces = {edgedSurface()};
        r.change(surfaces[0]);
        const std::vector<std::vector<SurfaceContourPolyline>> contours = {r.contours};
        const std::vector<int> selected = r.selected ? std::vector<int>{0} : std::vector<int>{};
        SurfaceOverlayInputs in;
        in.surfaces = &surfaces;
        in.contours = &contours;
        in.layers = &layers;
        in.visibility = ObjectVisibility{0, &hiddenObjects};
        in.selected = &selected;
        in.project = project;
        in.contoursByRenderer = r.byRenderer;
        const SurfaceOverlay o = surfaceOverlay(in);
        ASSERT_EQ(o.lines.size(), r.edges + r.runs) << r.what;
        ASSERT_EQ(o.labels.size(), r.labels) << r.what;
        for (std::size_t i = 0; i < r.edges; ++i) {
            EXPECT_EQ(o.lines[i].colour, r.selected ? IM_COL32(0, 230, 255, 235) : IM_COL32(10, 20, 30, 200)) << r.what;
            EXPECT_FLOAT_EQ(o.lines[i].width, r.selected ? 2.2f : 1.5f) << r.what;
        }
        for (const OverlayLabel& l : o.labels) EXPECT_EQ(l.text, "102.50") << "the level in the datum";
    }

    // A contour crossing behind the eye breaks into two runs; its labels sit on its first and last drawn points.
    std::vector<Surface3d> surfaces = {edgedSurface()};
    SurfaceContourPolyline broken = contour(9);
    broken.points[4].x = -1;
    const std::vector<std::vector<SurfaceContourPolyline>> contours = {{broken}};
    SurfaceOverlayInputs in;
    in.surfaces = &surfaces;
    in.contours = &contours;
    in.project = project;
    const SurfaceOverlay o = surfaceOverlay(in);
    ASSERT_EQ(o.lines.size(), 2u + 2u);
    EXPECT_EQ(o.lines[2].points.size(), 4u);
    EXPECT_EQ(o.lines[3].points.size(), 4u);
    ASSERT_EQ(o.labels.size(), 2u);
    EXPECT_EQ(o.labels[0].at, glm::vec2(0, 10));
    EXPECT_EQ(o.labels[1].at, glm::vec2(80, 10));
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(VrAvatarOverlay, HeadsetBoxFrustumAndValidControllersScaleWithTheOrbit)
{
    const glm::mat4 head = glm::scale(glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)), glm::vec3(2));  // not unit
    const glm::mat4 right = glm::translate(glm::mat4(1), glm::vec3(0, 0, 1));
    const float quarter = 0.7853982f;
    const VrAvatar avatar = vrAvatar(head, glm::vec4(-quarter, quarter, quarter, -quarter), nullptr, &right, 10.0f);
    ASSERT_EQ(avatar.segments.size(), 12u + 8u + 3u) << "box, frustum, one controller";
    const float k = 1.6f;
    // The box's edge along x spans 0.18 k: the pose was orthonormalised first.
    const AvatarSegment& edge = avatar.segments[0];
    EXPECT_NEAR(glm::length(edge.b - edge.a), 0.18f * k, 1e-5f);
    EXPECT_EQ(edge.colour, IM_COL32(120, 220, 255, 255));
    // Frustum rays leave the headset 0.7 k long towards -z.
    const AvatarSegment& ray = avatar.segments[12];
    EXPECT_NEAR(glm::length(ray.a - glm::vec3(1, 2, 3)), 0, 1e-5f);
    EXPECT_NEAR(glm::length(ray.b - ray.a), 0.7f * k, 1e-5f);
    EXPECT_LT(ray.b.z, ray.a.z);
    EXPECT_NEAR(ray.b.x - ray.a.x, -(ray.b.y - ray.a.y), 1e-5f) << "left-up at 45 degrees";
    // The controller's pointer is 0.22 k along -z.
    const AvatarSegment& pointer = avatar.segments.back();
    EXPECT_NEAR(glm::length(pointer.b - glm::vec3(0, 0, 1 - 0.22f * k)), 0, 1e-5f);
    ASSERT_EQ(avatar.controllerDots.size(), 1u);
    EXPECT_NEAR(vrAvatar(head, glm::vec4(0), nullptr, nullptr, 0.0f).segments[0].b.x -
                    vrAvatar(head, glm::vec4(0), nullptr, nullptr, 0.0f).segments[0].a.x,
                0.18f * 0.05f, 1e-6f)
        << "a close orbit keeps k at 0.05";
}

}  // namespace
}  // namespace zelt

// Merging a joined project into the open scene.
#include <gtest/gtest.h>
#include "scene/vr_shared.h"

#include <cmath>
#include <cstring>

#include "project/join_merge.h"
#include "project/project_document.h"

namespace zelt {
namespace {

// Merges a small joined project, holding one of each kind of content, into a scene that already
// has a layer, a line and a control point. The test then follows each reference from the merged
// item to what it names, since the joined ids need not survive the merge. It also checks that
// positions moved by the offset (10, 20, 30) and that an offset that is not a number is refused
// with a message.
Layer layer(const char* name, std::uint8_t r)
{
    Layer l;
    std::strcpy(l.name, name);
    l.r = r;
    return l;
}

TEST(JoinMerge, AppendsMovedContentsAndRemapsTheirReferences)
{
    VrShared scene;
    scene.layers = {layer("0", 255)};
    scene.drawing.addLine(scene.drawing.createPoint({0, 0, 0}, "0"), scene.drawing.createPoint({1, 0, 0}, "0"), "0");
    // This name comes back in the joined project below, where the scene's own point has to win: 1
    // + 3 points give 3, not 4.
    ControlPoint keep;
    keep.name = "A";
    scene.controlPoints = {keep};

    JoinStore js;
    js.layers = {layer("0", 1), layer("New", 2)};
    draw::Drawing& d = js.drawing;
    std::uint32_t p1 = d.createPoint({0, 0, 0}, "New"), p2 = d.createPoint({2, 0, 0}, "New");
    std::uint32_t line = d.addLine(p1, p2, "New");
    std::string err;
    std::uint32_t obj = d.createObject({line}, {}, "Obj", {0, 0, 0}, &err);
    ASSERT_NE(obj, 0u) << err;
    Dimension dim;
    dim.refs = {std::int32_t(p1), std::int32_t(p2), 0, 0, 0};
    dim.object = std::int32_t(obj);
    dim.breaks = {{1, 0, 0}};
    js.dimensions = {dim};
    Face f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    f.objectId = obj;
    js.faces = {f};
    Surface3d s;
    s.baseVertices = s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // An index into js.layers, so 1 means "New"; the merge has to turn it into an index into the
    // scene's layers.
    s.layer = 1;
    s.contours.startZ = 5;
    s.sourceObject = obj;
    js.surfaces = {s};
    ControlPoint dup, fresh, loose;
    dup.name = "A";
    fresh.name = "B";
    fresh.hasKnown = true;
    loose.name = "C";
    js.controlPoints = {dup, fresh, loose};

    ASSERT_TRUE(mergeJoinedProject(scene, js, {10, 20, 30}));
    ASSERT_EQ(scene.layers.size(), 2u);
    EXPECT_EQ(scene.layers[0].r, 255);  // the scene's own layer "0" wins
    EXPECT_EQ(scene.drawing.entities.size(), 2u);
    EXPECT_TRUE(scene.drawing.check());
    const Dimension& md = scene.dimensions.at(0);
    // The id is looked up in the scene's drawing instead of being compared with p1, because the
    // merge may number points anew.
    const draw::DrawPoint* a = scene.drawing.findPoint(std::uint32_t(md.refs[0]));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->p, glm::dvec3(10, 20, 30));
    ASSERT_NE(scene.drawing.findObject(std::uint32_t(md.object)), nullptr);
    EXPECT_EQ(md.breaks[0], glm::dvec3(11, 20, 30));
    EXPECT_NE(scene.drawing.findObject(scene.faces.at(0).objectId), nullptr);
    const Surface3d& ms = scene.surfaces.at(0);
    EXPECT_EQ(ms.layer, 1);  // "New" is the scene's second layer
    // A contour start is a height, so only the offset's z applies: 5 + 30 = 35.
    EXPECT_DOUBLE_EQ(ms.contours.startZ, 35);
    EXPECT_EQ(ms.baseVertices[1], glm::dvec3(11, 20, 30));
    EXPECT_NE(scene.drawing.findObject(ms.sourceObject), nullptr);
    ASSERT_EQ(scene.controlPoints.size(), 3u);
    EXPECT_EQ(scene.controlPoints[1].known, glm::dvec3(10, 20, 30));  // surveyed: moved
    EXPECT_EQ(scene.controlPoints[2].known, glm::dvec3(0, 0, 0));     // not surveyed: stays

    JoinStore bad;
    std::string error;
    EXPECT_FALSE(mergeJoinedProject(scene, bad, {std::nan(""), 0, 0}, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zelt

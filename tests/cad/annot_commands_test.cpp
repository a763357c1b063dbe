// TEXT, MTEXT, MLEADER and HATCH in a tilted drawing plane, on a non-default layer, with their previews.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad/cmd_text.h"
#include "cad_session.h"
#include "scene/geometry.h"

namespace zelt {
namespace {

using test::CadSession;

constexpr double kTilt = 0.9;
// The U axis (1,0,0), kV and kNormal form a right-handed orthonormal frame with U x V = N. The
// checks below rely on it, and on the plane passing through the origin, so that a dot product with
// kNormal is a point's distance from the plane.
const glm::dvec3 kNormal{0, -std::sin(kTilt), std::cos(kTilt)};
const glm::dvec3 kV{0, std::cos(kTilt), std::sin(kTilt)};

void tiltAndUseWalls(CadSession& s)
{
    // Both locks last until the function returns, so the plane and the layer are in place before a
    // test types its first command.
    std::lock_guard lock(s.vr.workPlanesMutex);
    WorkPlane plane;
    // Four groups of four numbers: U, V, the normal and the origin at zero.
    plane.frame = {1, 0, 0, 0, kV.x, kV.y, kV.z, 0, kNormal.x, kNormal.y, kNormal.z, 0, 0, 0, 0, 1};
    s.vr.workPlanes.push_back(plane);
    s.vr.activePlane = 0;
    std::lock_guard layers(s.vr.layersMutex);
    Layer walls;
    draw::setFixedText(walls.name, "Walls");
    walls.r = 10;
    walls.g = 20;
    walls.b = 30;
    s.vr.layers.push_back(walls);
    // The new layer is the last one, so its index is the size less one, whatever layers the
    // session began with.
    s.vr.activeLayer = int(s.vr.layers.size()) - 1;
}

// The direction a stored text angle stands for, as the text layout reads it back.
glm::dvec3 directionOfAngle(const glm::dvec3& n, double angle)
{
    // The angle counts from an axis derived from the normal alone, not from the plane's U. Tests
    // therefore compare directions, since the stored number for "along U" depends on the tilt.
    const glm::dvec3 r = perpendicularUnit(n);
    return std::cos(angle) * r + std::sin(angle) * glm::cross(n, r);
}

std::string at(const glm::dvec3& p)
{
    // 17 significant digits bring a double back unchanged from text, which the 1e-12 tolerances
    // need. Three numbers of at most 24 characters, two commas and the terminator take 75 bytes.
    char text[96];
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", p.x, p.y, p.z);
    return text;
}

TEST(AnnotationCommands, TextsLieInATiltedPlaneAndRunAlongItsAxes)
{
    resetAnnotationSettings();
    CadSession s;
    tiltAndUseWalls(s);
    // Position, height 0.3 and rotation 90, then one entity for each line of text; the empty line
    // ends the command.
    for (const char* l : {"TEXT", "0,0,0", "0.3", "90", "one", "two", ""}) s.type(l);
    for (const char* l : {"MTEXT", "0,0,0"}) s.type(l);
    // The opposite corner lies 4 along U and 2 against V, which makes the first corner the
    // top-left one and the box 4 wide.
    s.type(at(4.0 * glm::dvec3(1, 0, 0) - 2.0 * kV));
    // Stands in for the user finishing the editor: the text is put in the buffer, the ready flag
    // set, and the next update hands it to the running command.
    s.console.editorReady = true;
    draw::setFixedText(s.console.editorText, "box");
    s.console.update(s.ctx);
    for (const char* l : {"MLEADER", "0,0,0"}) s.type(l);
    s.type(at(kV));
    s.type("");
    EXPECT_TRUE(s.console.editorOpen);
    EXPECT_EQ(s.console.editorTitle, "Leader note");
    s.console.editorReady = true;
    draw::setFixedText(s.console.editorText, "note");
    s.console.update(s.ctx);
    EXPECT_FALSE(s.console.editorOpen);
    EXPECT_EQ(s.undoDepth(), 4u);

    std::lock_guard lock(s.vr.stateMutex);
    const draw::Drawing& d = s.vr.drawing;
    ASSERT_EQ(d.entities.size(), 4u);
    const draw::Entity& second = d.entities[1];
    // Rotated 90 degrees: the text runs along V and the next line steps along +U.
    EXPECT_LT(glm::length(directionOfAngle(second.n, second.ta) - kV), 1e-12);
    // Up for text running along V is N x V = -U, so a new line steps towards +U. The step of 0.5
    // is 5/3 of the height 0.3.
    EXPECT_LT(glm::length(d.findPoint(second.pts[0])->p - glm::dvec3(0.5, 0, 0)), 1e-12);
    const draw::Entity& box = d.entities[2];
    EXPECT_EQ(box.k, draw::KindMText);
    EXPECT_DOUBLE_EQ(box.bw, 4.0);
    EXPECT_DOUBLE_EQ(box.th, 0.3);  // the height TEXT was given
    EXPECT_LT(glm::length(directionOfAngle(box.n, box.ta) - glm::dvec3(1, 0, 0)), 1e-12);
    EXPECT_LT(glm::length(d.findPoint(box.pts[0])->p), 1e-12);  // the top-left corner is the first one
    const draw::Entity& leader = d.entities[3];
    EXPECT_EQ(leader.k, draw::KindLeader);
    EXPECT_DOUBLE_EQ(leader.th, 0.3);
    EXPECT_LT(glm::length(d.findPoint(leader.pts[0])->p), 1e-12);
    for (const draw::Entity& e : d.entities) {
        EXPECT_STREQ(e.li, "Walls");
        EXPECT_LT(glm::length(e.n - kNormal), 1e-12);
        for (std::uint32_t id : e.pts) EXPECT_NEAR(glm::dot(d.findPoint(id)->p, kNormal), 0.0, 1e-12);
    }
}

TEST(AnnotationCommands, HatchByAPointInATiltedPlaneAddsOneFaceStep)
{
    resetAnnotationSettings();
    CadSession s;
    tiltAndUseWalls(s);
    const glm::dvec3 u{1, 0, 0};
    s.type("PLINE");
    for (glm::dvec3 p : {glm::dvec3(0.0), 3.0 * u, 3.0 * u + 2.0 * kV, 2.0 * kV}) s.type(at(p));
    s.type("C");
    s.type("HATCH");
    // One along U and one along V is inside the 3 by 2 rectangle drawn above.
    s.type(at(1.0 * u + 1.0 * kV));
    // HATCH asks for another point after each area and is still running here, so its report is the
    // last line but one of the history.
    EXPECT_EQ(s.lastLine().rfind("Pick internal point (LINES", 0), 0u);
    EXPECT_EQ(s.console.history[s.console.history.size() - 2], "Hatched an area of 4 corners");
    EXPECT_EQ(s.undoDepth(), 2u);
    {
        // The lock has its own block so that it is released before the cancel and the UNDO below.
        std::lock_guard lock(s.vr.facesMutex);
        ASSERT_EQ(s.vr.faces.size(), 1u);
        const Face& f = s.vr.faces[0];
        EXPECT_LT(glm::length(f.normal - kNormal), 1e-9);
        for (const glm::dvec3& v : f.vertices) EXPECT_NEAR(glm::dot(v, kNormal), 0.0, 1e-12);
        EXPECT_STREQ(f.layer, "Walls");
        EXPECT_EQ(f.colour, (draw::Rgba{10, 20, 30, 255}));
        EXPECT_EQ(f.fill, 0);
        EXPECT_EQ(f.hatch, 1);
    }
    // Ends the repeating HATCH first, so that UNDO is read as a command and not as an answer to
    // its prompt. One undo takes the face and leaves the polyline.
    s.console.cancel(s.ctx);
    s.type("UNDO");
    std::lock_guard lock(s.vr.facesMutex);
    EXPECT_TRUE(s.vr.faces.empty());
    EXPECT_EQ(s.entityCount(), 1u);
}

TEST(AnnotationCommands, PreviewsOfTheBoxAndTheLeader)
{
    resetAnnotationSettings();
    CadSession s;
    s.type("MTEXT");
    s.type("1,1");
    CadPreview box;
    const glm::dvec3 cursor{4, -1, 0};
    s.console.running->preview(s.ctx, &cursor, box);
    ASSERT_EQ(box.segments.size(), 4u);
    // The outline goes from (1,1) across to (4,1), then down to the cursor at (4,-1), and back
    // round.
    EXPECT_EQ(box.segments[1].first, glm::dvec3(4, 1, 0));
    EXPECT_EQ(box.segments[2].first, glm::dvec3(4, -1, 0));
    s.console.cancel(s.ctx);
    EXPECT_FALSE(s.console.editorOpen);

    s.type("MLEADER");
    s.type("0,0");
    s.type("1,0");
    CadPreview leader;
    s.console.running->preview(s.ctx, &cursor, leader);
    // One segment joins the two given points and the other runs from the last of them to the
    // cursor.
    ASSERT_EQ(leader.segments.size(), 2u);
    EXPECT_EQ(leader.segments[1].second, cursor);
    s.type("");
    EXPECT_TRUE(s.console.editorOpen);
    s.type("");  // Enter at the note step does nothing: the note comes from the editor
    EXPECT_TRUE(s.console.running != nullptr);
    s.console.cancel(s.ctx);
    EXPECT_FALSE(s.console.editorOpen);
    EXPECT_EQ(s.entityCount(), 0u);
}

}  // namespace
}  // namespace zelt

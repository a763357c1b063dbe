// Every draw command puts what it adds on the current layer, in the drawing plane, as one undo step.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

const std::vector<std::vector<const char*>> kEveryCommand = {
    {"LINE", "1,1", "4,2", ""},
    {"PLINE", "1,1", "4,2", "3,5", ""},
    {"SPLINE", "1,1", "4,2", "3,5", ""},
    {"RECTANG", "1,1", "4,2,7"},
    {"CIRCLE", "1,1", "2"},
    {"CIRCLE", "3P", "1,1", "4,2", "3,5"},
    {"ARC", "1,1", "4,2", "3,5"},
    {"ARC", "C", "1,1", "4,2", "3,5"},
    {"POINT", "1,1,9", "!esc"},
    {"ELLIPSE", "1,1", "4,2", "5"},
    {"ELLIPSE", "A", "C", "1,1", "4,2", "1", "10", "200"},
    {"XLINE", "A", "30", "1,1", "!esc"},
    {"RAY", "1,1", "4,2", "!esc"},
    {"POLYGON", "5", "1,1", "C", "4,2"},
    {"POLYGON", "6", "E", "1,1", "4,2"},
};

TEST(DrawCommands, EveryCommandAddsOnTheCurrentLayerAsOneStep)
{
    for (const auto& input : kEveryCommand) {
        CadSession s;
        {
            std::lock_guard lock(s.vr.layersMutex);
            Layer walls;
            draw::setFixedText(walls.name, "Walls");
            s.vr.layers.push_back(walls);
        }
        s.vr.activeLayer = static_cast<int>(s.vr.layers.size()) - 1;
        for (const char* l : input) {
            if (std::string(l) == "!esc") s.console.cancel(s.ctx);
            else s.type(l);
        }
        const std::string what = input[0] + std::string(" ") + input[1];
        EXPECT_EQ(s.entityCount() + (input[0] == std::string("POINT") ? 1 : 0), 1u) << what;
        EXPECT_EQ(s.undoDepth(), 1u) << what;
        std::lock_guard lock(s.vr.stateMutex);
        for (const draw::Entity& e : s.vr.drawing.entities) EXPECT_STREQ(e.li, "Walls") << what;
        for (const draw::DrawPoint& p : s.vr.drawing.points) EXPECT_STREQ(p.li, "Walls") << what;
    }
}

TEST(DrawCommands, WhatTheyAddLiesInATiltedDrawingPlane)
{
    const double t = 0.9;
    const glm::dvec3 n{0, -std::sin(t), std::cos(t)};
    // Commands whose input lies in the plane through the origin, except RECTANG's second corner, which is
    // projected into it.
    const std::vector<std::vector<const char*>> cases = {
        {"RECTANG", "0,0,0", "4,2,9"},
        {"POLYGON", "7", "E", "0,0,0", "3,0,0"},
        {"ELLIPSE", "C", "0,0,0", "2,0,0", "6"},
        {"ARC", "C", "0,0,0", "2,0,0", "0,-1,0"},
        {"CIRCLE", "0,0,0", "3"},
    };
    for (const auto& input : cases) {
        CadSession s;
        {
            std::lock_guard lock(s.vr.workPlanesMutex);
            WorkPlane plane;
            plane.frame = {1, 0, 0, 0, 0, std::cos(t), std::sin(t), 0, n.x, n.y, n.z, 0, 0, 0, 0, 1};
            s.vr.workPlanes.push_back(plane);
            s.vr.activePlane = 0;
        }
        for (const char* l : input) s.type(l);
        std::lock_guard lock(s.vr.stateMutex);
        ASSERT_EQ(s.vr.drawing.entities.size(), 1u) << input[0];
        std::vector<draw::Segment> segments;
        s.vr.drawing.tessellateEntity(s.vr.drawing.entities[0], segments);
        ASSERT_FALSE(segments.empty()) << input[0];
        for (const draw::Segment& seg : segments) {
            EXPECT_NEAR(glm::dot(seg.a, n), 0, 1e-9) << input[0];
            EXPECT_NEAR(glm::dot(seg.b, n), 0, 1e-9) << input[0];
        }
    }
}

}  // namespace
}  // namespace zelt

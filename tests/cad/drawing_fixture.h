#pragma once
// A drawing to build geometry in for the kernel tests, with the checks they share.
#include <cstdint>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_curve_queries.h"

namespace zelt::draw::fixture {

inline constexpr double kPi = 3.141592653589793;

inline void expectNear(const glm::dvec3& a, const glm::dvec3& b, double tol = 1e-9)
{
    EXPECT_LT(glm::length(a - b), tol) << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
}

struct DrawingFixture {
    Drawing d;
    std::string error;
    std::uint32_t pt(double x, double y, double z = 0) { return d.createPoint({x, y, z}); }
    std::uint32_t line(double x0, double y0, double x1, double y1) { return d.addLine(pt(x0, y0), pt(x1, y1)); }
    std::uint32_t line(glm::dvec3 a, glm::dvec3 b) { return d.addLine(d.createPoint(a), d.createPoint(b)); }
    // Where the entity's i-th point lies.
    glm::dvec3 at(std::uint32_t entity, std::size_t i) { return pointOrOrigin(d, d.findEntity(entity)->pts[i]); }
    CircleFrame circleFrame(std::uint32_t id)
    {
        CircleFrame f;
        EXPECT_TRUE(circleOf(d, *d.findEntity(id), f));
        return f;
    }
};

}  // namespace zelt::draw::fixture

// The corner kernels behind FILLET and CHAMFER.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_break_geometry.h"
#include "core/refusal.h"
#include "cad/cad_curve_queries.h"
#include "cad/cmd_fillet.h"

namespace zelt::draw {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives the line's moving end its own point and puts it at p; returns that point's id.
std::uint32_t moveEnd(Drawing& d, std::uint32_t line, std::size_t index, const glm::dvec3& p)
{
    const std::uint32_t id = detachPoint(d, line, index);
    if (DrawPoint* point = d.findPoint(id)) point->p = p;
    return id;
}

// A new entity takes the first line's colour-by-layer flag and object.
void followLine(Drawing& d, std::uint32_t made, const Entity& line)
{
    if (Entity* e = d.findEntity(made)) {
        e->f = std::uint8_t((e->f & ~kEntityColourByLayer) | (line.f & kEntityColourByLayer));
        e->ob = line.ob;
    }
}

bool sharpCorner(Drawing& d, std::uint32_t first, std::uint32_t second, const CornerRecord& c)
{
    const std::uint32_t a = moveEnd(d, first, c.moving[0], c.corner);
    const std::uint32_t b = moveEnd(d, second, c.moving[1], c.corner);
    if (!a || !b) return false;
    if (a != b) d.mergePoints(a, b);
    d.dropUnusedPoints();
    return true;
}

}  // namespace

bool cornerOf(const Drawing& d, std::uint32_t first, const glm::dvec3* firstPick, std::uint32_t second,
              const glm::dvec3* secondPick, CornerRecord& out, std::string* error)
{
    const Entity* ea = d.findEntity(first);
    const Entity* eb = d.findEntity(second);
    if (!ea || !eb || ea->k != KindLine || eb->k != KindLine || ea->pts.size() != 2 || eb->pts.size() != 2)
        return refuse(error, "pick two lines");
    if (first == second) return refuse(error, "pick two different lines");
    const glm::dvec3 a0 = pointOrOrigin(d, ea->pts[0]), a1 = pointOrOrigin(d, ea->pts[1]);
    const glm::dvec3 b0 = pointOrOrigin(d, eb->pts[0]), b1 = pointOrOrigin(d, eb->pts[1]);
    const glm::dvec3 u = a1 - a0, v = b1 - b0;
    const double h = glm::dot(u, u), g = glm::dot(v, v), f = glm::dot(u, v);
    const double den = g * h - f * f;
    if (!(den > h * g * 1e-18)) return refuse(error, "the lines are parallel");
    const glm::dvec3 w = a0 - b0;
    const double p = glm::dot(w, v), q = glm::dot(w, u);
    const glm::dvec3 onA = a0 + u * ((p * f - q * g) / den);
    const glm::dvec3 onB = b0 + v * ((p * h - q * f) / den);
    const double tolerance = std::max({std::sqrt(h), std::sqrt(g), 1e-9}) * 1e-6 + 1e-6;
    if (!(glm::length(onA - onB) <= tolerance)) return refuse(error, "the lines do not meet (they are not in one plane)");
    out.corner = (onA + onB) * 0.5;
    const glm::dvec3 ends[2][2] = {{a0, a1}, {b0, b1}};
    const glm::dvec3* picks[2] = {firstPick, secondPick};
    for (int i = 0; i < 2; ++i) {
        const glm::dvec3 p0 = ends[i][0], p1 = ends[i][1], dir = p1 - p0;
        const double len2 = glm::dot(dir, dir);
        const double c = glm::dot(out.corner - p0, dir) / len2;
        const double k = picks[i] ? glm::dot(*picks[i] - p0, dir) / len2 : (std::fabs(c) > std::fabs(1 - c) ? 0.0 : 1.0);
        bool keepSecond;
        if (c >= 0 && c < 1) keepSecond = c < k;  // the corner lies on the line: the picked side stays
        else keepSecond = std::fabs(1 - c) >= std::fabs(c);
        out.kept[i] = keepSecond ? p1 : p0;
        out.moving[i] = keepSecond ? 0 : 1;
        out.direction[i] = unitVector(out.kept[i] - out.corner);
        if (out.direction[i] == glm::dvec3(0.0)) return refuse(error, "a line ends at the corner on the picked side");
    }
    return true;
}

bool filletLines(Drawing& d, std::uint32_t first, const glm::dvec3& firstPick, std::uint32_t second,
                 const glm::dvec3& secondPick, double r, std::string* error)
{
    CornerRecord c;
    if (!cornerOf(d, first, &firstPick, second, &secondPick, c, error)) return false;
    if (!(r > 1e-12)) return sharpCorner(d, first, second, c);
    const double phi = std::acos(std::clamp(glm::dot(c.direction[0], c.direction[1]), -1.0, 1.0));
    if (phi <= 1e-6 || phi >= kPi - 1e-6) return refuse(error, "the lines are in line");
    const double t = r / std::tan(phi / 2);
    if (!std::isfinite(t) || t > glm::length(c.kept[0] - c.corner) + 1e-12 || t > glm::length(c.kept[1] - c.corner) + 1e-12)
        return refuse(error, "the radius is too big for these lines");
    const glm::dvec3 centre = c.corner + unitVector(c.direction[0] + c.direction[1]) * (r / std::sin(phi / 2));
    const glm::dvec3 towardCorner = unitVector(c.corner - centre);
    const Entity line = *d.findEntity(first);
    const std::uint32_t t1 = moveEnd(d, first, c.moving[0], c.corner + c.direction[0] * t);
    const std::uint32_t t2 = moveEnd(d, second, c.moving[1], c.corner + c.direction[1] * t);
    const std::uint32_t middle = d.createPoint(centre + towardCorner * r, line.li, line.rgba.data());
    std::uint32_t arc = 0;
    if (t1 && t2 && middle) arc = d.addArc(t1, middle, t2, line.li, line.rgba.data());
    followLine(d, arc, line);
    d.dropUnusedPoints();
    return arc != 0;
}

bool chamferLines(Drawing& d, std::uint32_t first, const glm::dvec3& firstPick, std::uint32_t second,
                  const glm::dvec3& secondPick, double d1, double d2, std::string* error)
{
    if (!(d1 > 1e-12) && !(d2 > 1e-12)) return filletLines(d, first, firstPick, second, secondPick, 0.0, error);
    CornerRecord c;
    if (!cornerOf(d, first, &firstPick, second, &secondPick, c, error)) return false;
    if (!std::isfinite(d1) || !std::isfinite(d2) || d1 > glm::length(c.kept[0] - c.corner) + 1e-12 ||
        d2 > glm::length(c.kept[1] - c.corner) + 1e-12)
        return refuse(error, "the distances are too long for these lines");
    const Entity line = *d.findEntity(first);
    const std::uint32_t a = moveEnd(d, first, c.moving[0], c.corner + c.direction[0] * std::max(d1, 0.0));
    const std::uint32_t b = moveEnd(d, second, c.moving[1], c.corner + c.direction[1] * std::max(d2, 0.0));
    std::uint32_t made = 0;
    if (a && b) made = d.addLine(a, b, line.li, line.rgba.data());
    followLine(d, made, line);
    d.dropUnusedPoints();
    return made != 0;
}

}  // namespace zelt::draw

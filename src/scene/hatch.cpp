// Hatch lines of faces, and the faces drawn for filled and hatched entities.
#include "scene/hatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/polygon.h"

namespace zelt {

void hatchLines(const Face& face, std::vector<HatchSegment>& out, int maxLines)
{
    const std::size_t count = face.vertices.size();
    if (count < 3 || face.hatch == 0 || maxLines < 1) return;
    for (const glm::dvec3& p : face.vertices)
        if (!isFinite(p)) return;
    glm::dvec3 n = newellNormal(face.vertices);
    if (glm::length(n) < 1e-9) return;
    n = glm::normalize(n);
    if (n.z < 0) n = -n;  // the plane basis must not depend on the winding
    glm::dvec3 u(-n.y, n.x, 0.0);
    if (glm::length(u) < 1e-6) u = {1 - n.x * n.x, -n.x * n.y, -n.x * n.z};
    u = glm::normalize(u);
    const glm::dvec3 v = glm::cross(n, u);
    const double spacingGiven = std::isfinite(face.hatchSpacing) ? face.hatchSpacing : 0.25;
    const double angleGiven = std::isfinite(face.hatchAngle) ? face.hatchAngle : 45.0;

    struct Crossing {
        double along;
        glm::dvec3 p;
    };
    std::vector<double> across(count), along(count);
    std::vector<Crossing> crossings;
    const int passes = face.hatch == 2 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const double a = (pass * 90.0 + angleGiven) * 3.141592653589793 / 180.0;
        const glm::dvec3 d = std::cos(a) * u + std::sin(a) * v;
        const glm::dvec3 p = glm::cross(n, d);
        double lo = 0, hi = 0;
        for (std::size_t i = 0; i < count; ++i) {
            across[i] = glm::dot(p, face.vertices[i]);
            along[i] = glm::dot(d, face.vertices[i]);
            lo = i ? std::min(lo, across[i]) : across[i];
            hi = i ? std::max(hi, across[i]) : across[i];
        }
        double s = std::max(spacingGiven, 0.0001);
        if ((hi - lo) / s > maxLines) s = (hi - lo) / maxLines;
        const double kFirst = std::ceil(lo / s), kLast = std::floor(hi / s);
        for (double k = kFirst; k <= kLast; k += 1.0) {
            const double c = k * s;
            crossings.clear();
            for (std::size_t j = 0; j < count; ++j) {
                const std::size_t j1 = (j + 1) % count;
                const double c0 = across[j], c1 = across[j1];
                if ((c0 <= c && c1 > c) || (c1 <= c && c0 > c)) {
                    const double t = (c - c0) / (c1 - c0);
                    crossings.push_back({along[j] + (along[j1] - along[j]) * t,
                                         face.vertices[j] + (face.vertices[j1] - face.vertices[j]) * t});
                }
            }
            std::sort(crossings.begin(), crossings.end(),
                      [](const Crossing& x, const Crossing& y) { return x.along < y.along; });
            for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
                // A level that only grazes a corner (rounding of the angle) pairs a point with itself.
                if (crossings[i + 1].along - crossings[i].along <= 1e-12 * (1.0 + std::fabs(crossings[i].along)))
                    continue;
                out.push_back({crossings[i].p, crossings[i + 1].p});
            }
        }
    }
}

}  // namespace zelt

namespace zelt::draw {

void Drawing::filledOutlines(std::vector<Face>& faces, std::vector<std::uint8_t>& colourFollowsLayer,
                             const std::vector<std::uint32_t>* places) const
{
    std::vector<Segment> scratch;
    const std::size_t count = places ? places->size() : entities.size();
    for (std::size_t at = 0; at < count; ++at) {
        const Entity& e = entities[places ? (*places)[at] : at];
        if (!isFilledOutline(e) || !isEntityShown(e)) continue;
        scratch.clear();
        tessellateEntity(e, scratch);
        if (scratch.size() < 3 || scratch.size() > 20000) continue;
        Face f;
        f.vertices.reserve(scratch.size());
        for (const Segment& s : scratch) f.vertices.push_back(s.a);
        f.normal = newellNormal(f.vertices);
        f.colour = e.rgba;
        std::memcpy(f.layer, e.li, sizeof f.layer);
        f.fill = e.fl;
        f.hatch = e.hp;
        f.hatchSpacing = e.hs;
        f.hatchAngle = e.ha;
        f.colourByLayer = (e.f & kEntityColourByLayer) ? 1 : 0;
        f.outline = 1;
        f.objectId = e.ob;
        faces.push_back(std::move(f));
        colourFollowsLayer.push_back((e.f & kEntityColourByLayer) ? 1 : 0);
    }
}

}  // namespace zelt::draw

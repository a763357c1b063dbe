// Shared pieces of the draw command families.
#include "cad/cmd_draw_shared.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_context.h"

namespace zelt {

DrawLayer drawLayer(CadCtx& ctx)
{
    DrawLayer layer;
    ctx.currentLayer(layer.name, layer.colour);
    return layer;
}

void previewEntity(const std::function<std::uint32_t(draw::Drawing&)>& body, CadPreview& out)
{
    draw::Drawing scratch;
    const std::uint32_t id = body(scratch);
    if (!id) return;
    const draw::Entity* e = scratch.findEntity(id);
    if (!e) return;
    std::vector<draw::Segment> segments;
    scratch.tessellateEntity(*e, segments);
    for (const draw::Segment& s : segments)
        if (!s.construction) out.segments.emplace_back(s.a, s.b);
}

}  // namespace zelt

namespace zelt::draw {

std::vector<glm::dvec3> regularPolygon(const glm::dvec3& centre, const glm::dvec3& p, int sides, bool inscribed,
                                       const glm::dvec3& normal)
{
    std::vector<glm::dvec3> out;
    if (sides <= 2) return out;
    const double nl = glm::length(normal);
    if (!(nl > 1e-15) || !std::isfinite(nl)) return out;  // a zero or broken normal
    const glm::dvec3 n = normal / nl;
    glm::dvec3 d = p - centre;
    d -= n * glm::dot(d, n);
    const double r = glm::length(d);
    if (!(r >= 1e-12) || !std::isfinite(r)) return out;
    const glm::dvec3 e1 = d / r;
    const glm::dvec3 e2 = glm::cross(n, e1);
    const double pi = 3.14159265358979323846;
    const double radius = inscribed ? r : r / std::cos(pi / sides);
    const double first = inscribed ? 0.0 : -pi / sides;
    out.reserve(static_cast<std::size_t>(sides));
    for (int i = 0; i < sides; ++i) {
        const double a = i * 2.0 * pi / sides + first;
        out.push_back(centre + radius * (std::cos(a) * e1 + std::sin(a) * e2));
    }
    return out;
}

}  // namespace zelt::draw

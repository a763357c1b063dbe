#pragma once
// Where one entity is cut by another, in the entity's own parameter, and keeping one of the pieces: the
// geometry behind the objects code's trim tool (preview the pieces, then keep the one clicked).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_curve_queries.h"
#include "scene/drawing.h"

namespace zelt::draw {

struct CutPlan {
    enum Kind : std::int32_t { Line = 0, Path = 1, Arc = 2, Circle = 3 };
    std::int32_t kind = Line;
    bool closed = false;
    // The parameter at the far end: 1 (line), the path length, the arc's absolute sweep, or 2 pi.
    double range = 1.0;
    std::vector<double> cuts;  // ascending, merged
    std::vector<glm::dvec3> vertices;
    std::vector<double> lengths;
    CircleFrame circle;

    glm::dvec3 pointAt(double u) const;
    // [0, c1], [c1, c2], ... [cn, range] when open; consecutive cuts and the wrapping [cn, range + c1] when
    // closed (parameters beyond the range mean a second turn).
    std::vector<std::pair<double, double>> pieces() const;
};

// False with the reason in *error when the entity cannot be cut by the other.
bool trimAgainst(const Drawing& drawing, const Entity& entity, const Entity& other, CutPlan& plan,
                 std::string* error = nullptr);
// The pieces as point lists for a preview, in piece order; empty when refused.
std::vector<std::vector<glm::dvec3>> trimToObject(const Drawing& drawing, std::uint32_t entityId,
                                                  std::uint32_t otherId, std::string* error = nullptr);
// Makes the entity into the piece with that index; false (nothing changed) when it cannot.
bool trimPicked(Drawing& drawing, std::uint32_t entityId, std::uint32_t otherId, std::size_t pieceIndex,
                std::string* error = nullptr);

}  // namespace zelt::draw

#pragma once
// Straight pieces of entities as the curve queries intersect them: a start, a direction and the range of
// the parameter along it, so that extended Lines, XLines and Rays stay exact however far they reach.
#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

inline constexpr double kEndless = std::numeric_limits<double>::infinity();

// The point origin + s dir for s in [lo, hi].
struct LinePiece {
    glm::dvec3 origin{0.0};
    glm::dvec3 dir{1.0, 0.0, 0.0};
    double lo = 0.0;
    double hi = 1.0;
    bool endless() const { return lo == -kEndless || hi == kEndless; }
};
using EndlessLine = LinePiece;

// An XLine (both ways endless) or a Ray (endless past its first point) with a unit direction; false for
// other kinds and missing points.
bool endlessLineOf(const Drawing& drawing, const Entity& entity, EndlessLine& line);

// The pieces of a non-circular entity: one endless piece for an XLine, a Ray or an extended Line, else its
// fine segments with parameters 0..1.
void linePieces(const Drawing& drawing, const Entity& entity, bool extend, std::vector<LinePiece>& out);

// Closest points of two pieces within their parameter ranges (the same order of clamping as closestParams).
void closestPieceParams(const LinePiece& a, const LinePiece& b, double& s, double& t);

// The points where the piece meets the other entity, as intersections gives them with a Line along the
// piece first: a scratch Line is not needed to intersect an endless line with an entity.
void pieceMeets(const Drawing& drawing, const LinePiece& piece, const Entity& other, bool extendOther, double tol,
                std::vector<glm::dvec3>& out);

}  // namespace zelt::draw

#pragma once
// The pieces the entity tessellation is made of (chord counts and arc emission), shared with its tests.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing_records.h"

namespace zelt::draw {

// Chords for an arc of radius r and sweep s at the 2 mm chord tolerance, at least m, at most 1024.
int arcStepCount(double r, double s, int m);

// Appends the chords of an arc; the fixed ends, when given, replace the first and the last point.
void emitArc(std::vector<Segment>& out, std::uint32_t entity, const glm::dvec3& c, double r, const glm::dvec3& x,
             const glm::dvec3& y, double start, double sweep, int minimum, const glm::dvec3* first = nullptr,
             const glm::dvec3* last = nullptr);

// One segment per neighbouring pair, and the closing one when closed with more than two positions.
void emitPolyline(std::vector<Segment>& out, std::uint32_t entity, const std::vector<glm::dvec3>& positions,
                  bool closed);

void pushSegment(std::vector<Segment>& out, const glm::dvec3& a, const glm::dvec3& b, std::uint32_t entity);

}  // namespace zelt::draw

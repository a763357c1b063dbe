#pragma once
// Stateless geometry shared by many subsystems: closest points of lines and segments, polygon normals and
// triangulation of planar 3D polygons. Safe on any thread.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

// Closest points of two infinite lines (point and direction each, directions of any length).
void closestPointsOfLines(const glm::vec3& p0, const glm::vec3& d0, const glm::vec3& p1, const glm::vec3& d1,
                          glm::vec3& c0, glm::vec3& c1);

// Closest points of two segments a0-a1 and b0-b1.
void closestPointsOfSegments(const glm::vec3& a0, const glm::vec3& a1, const glm::vec3& b0, const glm::vec3& b1,
                             glm::vec3& c0, glm::vec3& c1);

// Unit normal by Newell's method (its sign follows the winding); (0, 0, 1) when degenerate.
glm::dvec3 newellNormal(const std::vector<glm::dvec3>& polygon);

// Triangles (three indices into the polygon each) of a planar polygon seen along the normal, counter-clockwise
// in the plane's basis. Runs in about n log n for ordinary outlines: ears are taken while walking on, and only
// the vertices that are not convex, found through a grid, are tested against a candidate ear.
std::vector<std::uint32_t> triangulatePolygon3d(const std::vector<glm::dvec3>& polygon, const glm::dvec3& normal);

}  // namespace zelt

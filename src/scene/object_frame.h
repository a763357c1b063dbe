#pragma once
// Object placement math: frames (pivot, rotation, safe scale), angle conversions, decomposition into rotation
// and scale, and the mapping of points, circle radii and text frames between local and world coordinates.
#include <array>

#include <glm/vec3.hpp>

#include "scene/drawing_records.h"

namespace zelt::draw {

// 3 x 3 matrix stored row by row, applied to column vectors; A * B applies B first.
using Mat3 = std::array<std::array<double, 3>, 3>;

Mat3 identity3();
Mat3 multiply(const Mat3& a, const Mat3& b);
Mat3 transpose(const Mat3& a);
glm::dvec3 multiply(const Mat3& a, const glm::dvec3& v);
double determinant(const Mat3& a);
// Inverse; false when the determinant is not finite or its magnitude is at most 1e-300.
bool invert(const Mat3& a, Mat3& out);

struct ObjectFrame {
    glm::dvec3 pivot{0.0};
    Mat3 r = identity3();
    glm::dvec3 s{1.0};  // safe scale

    glm::dvec3 localToWorld(const glm::dvec3& local) const;
    glm::dvec3 worldToLocal(const glm::dvec3& world) const;
    Mat3 linear() const;  // R * diag(S)
};

// A scale component that is not finite or whose magnitude is at most 1e-12 counts as 1.
glm::dvec3 safeScale(const glm::dvec3& scale);
ObjectFrame objectFrame(const Object& object);
// Rows (R * S | pivot) as the drawing's affine transform layout.
std::array<std::array<double, 4>, 3> objectMatrix(const Object& object);
// 16 doubles column by column: R * S in the upper 3 x 3, the pivot in elements 12 to 14, last row 0 0 0 1.
std::array<double, 16> objectMatrix4(const Object& object);

// R = Rz * Ry * Rx from angles in degrees about the fixed world axes.
Mat3 rotationFromEulerDeg(const glm::dvec3& degrees);
glm::dvec3 eulerDegFromRotation(const Mat3& r);
double wrapDegrees(double degrees);
// False when degenerate; sign hints (optional) keep the mirror axis a previous scale had.
bool decomposeRotationScale(const Mat3& m, const glm::dvec3* signHints, glm::dvec3& degrees, glm::dvec3& scale);
bool isUniformScale(const glm::dvec3& scale);

// Sets the point's local coordinates from its world position in the object's frame and marks them valid.
void pointToLocal(const Object& object, DrawPoint& point);
// The same with the object's frame worked out once by the caller (many points into one object).
void pointToLocal(const ObjectFrame& frame, DrawPoint& point);

// A circle's radius and normal between world and local (k is the radius factor).
void normalRadiusToLocal(const Mat3& r, const glm::dvec3& scale, double worldRadius, const glm::dvec3& worldNormal,
                         double& localRadius, glm::dvec3& localNormal, double* k = nullptr);
void normalRadiusToWorld(const Mat3& r, const glm::dvec3& scale, double localRadius, const glm::dvec3& localNormal,
                         double& worldRadius, glm::dvec3& worldNormal, double* k = nullptr);

// Local text frame of an Ellipse, Text, MText or Leader: normal, reading direction, height, box width.
struct TextFrameLocal {
    glm::dvec3 normal{0.0, 0.0, 1.0};
    glm::dvec3 direction{1.0, 0.0, 0.0};
    double height = 0.0;
    double boxWidth = 0.0;
};
TextFrameLocal textFrameToLocal(const ObjectFrame& frame, const Entity& entity);
void textFrameToWorld(const ObjectFrame& frame, const TextFrameLocal& local, Entity& entity);

// The child's pivot in the parent's local coordinates and its linear part relative to the parent.
void relativePlacement(const Object& parent, const Object& child, glm::dvec3& position, Mat3& linear);

// The rotation that turns unit vector a into unit vector b.
Mat3 rotationBetween(const glm::dvec3& a, const glm::dvec3& b);

}  // namespace zelt::draw

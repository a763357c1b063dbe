/*
 * Converts between pose matrices and editable position, rotation and scale values, and composes
 * poses. Both directions rest on the same factor order: the reverse conversion reads scale and
 * angles from the matrix, then runs the forward conversion to find the remaining offset. A change
 * to the order in one must be matched in the other.
 */
#include "cloud/cloud_pose.h"

#include <cmath>
#include <numbers>

#include "cloud/cloud_bake.h"

namespace zelt {

namespace {

// Column-major: row 0, column 3 is element 12.
double& at(PoseMatrix& m, int row, int col) { return m[std::size_t(col * 4 + row)]; }
double at(const PoseMatrix& m, int row, int col) { return m[std::size_t(col * 4 + row)]; }

PoseMatrix translation(double x, double y, double z)
{
    PoseMatrix m = kIdentityPose;
    at(m, 0, 3) = x;
    at(m, 1, 3) = y;
    at(m, 2, 3) = z;
    return m;
}

PoseMatrix rotationAbout(int axis, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // The two axes that turn, in cyclic order, which keeps the sign right for each axis: axis 1
    // gives i = 2 and j = 0, so +sin lands in row 0, column 2.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    PoseMatrix m = kIdentityPose;
    at(m, i, i) = c;
    at(m, i, j) = -s;
    at(m, j, i) = s;
    at(m, j, j) = c;
    return m;
}

}  // namespace

PoseMatrix multiplyPoses(const PoseMatrix& a, const PoseMatrix& b)
{
    PoseMatrix r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += at(a, row, k) * at(b, k, col);
            at(r, row, col) = v;
        }
    return r;
}

PoseMatrix relativePose(const PoseMatrix& a, const PoseMatrix& b) { return multiplyPoses(inversePose(a), b); }

bool poseIsFinite(const PoseMatrix& pose)
{
    for (double v : pose)
        if (!std::isfinite(v)) return false;
    return true;
}

PoseMatrix poseFromTransform(const CloudTransform& t, const std::array<double, 3>& pivot)
{
    // Zero and negative scales are raised too, so the matrix stays invertible.
    const double s = t.scale < 1e-9 ? 1e-9 : t.scale;
    PoseMatrix scale = kIdentityPose;
    at(scale, 0, 0) = at(scale, 1, 1) = at(scale, 2, 2) = s;
    // A point meets these factors from right to left: pivot to the origin, scale, X, Y, Z, then
    // back out. With a zero position the pivot maps to itself.
    PoseMatrix m = translation(t.position[0] + pivot[0], t.position[1] + pivot[1], t.position[2] + pivot[2]);
    m = multiplyPoses(m, rotationAbout(2, t.rotation[2]));
    m = multiplyPoses(m, rotationAbout(1, t.rotation[1]));
    m = multiplyPoses(m, rotationAbout(0, t.rotation[0]));
    m = multiplyPoses(m, scale);
    return multiplyPoses(m, translation(-pivot[0], -pivot[1], -pivot[2]));
}

std::array<double, 3> rotationToEulerDegrees(const std::array<double, 9>& r)
{
    constexpr double toDeg = 180.0 / std::numbers::pi;
    // In Rz Ry Rx the element in row 2, column 0 is -sin(Y).
    const double sy = -r[6];
    double x, y, z;
    if (std::abs(sy) < 1.0 - 1e-12) {
        y = std::asin(sy);
        x = std::atan2(r[7], r[8]);
        z = std::atan2(r[3], r[0]);
    } else {
        // Gimbal case: X and Z turn about the same axis; all of it goes to Z.
        y = sy > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
        x = 0;
        // With X at 0, r[1] is -sin(Z) and r[4] is cos(Z).
        z = std::atan2(-r[1], r[4]);
    }
    return {x * toDeg, y * toDeg, z * toDeg};
}

CloudTransform transformFromPose(const PoseMatrix& pose, const std::array<double, 3>& pivot)
{
    double s = std::sqrt(at(pose, 0, 0) * at(pose, 0, 0) + at(pose, 0, 1) * at(pose, 0, 1) +
                         at(pose, 0, 2) * at(pose, 0, 2));
    // Written as a negation so that NaN is caught as well.
    if (!(s > 1e-9)) s = 1;
    std::array<double, 9> r{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r[std::size_t(row * 3 + col)] = at(pose, row, col) / s;
    CloudTransform t;
    t.rotation = rotationToEulerDegrees(r);
    t.scale = s;
    // The position is still zero here and enters the translation as a plain addend, so the
    // difference is the position. With no rotation, pivot x 10 and scale 2 this translation is 10
    // - 20 = -10; a pose translation of -7 gives 3.
    const PoseMatrix zero = poseFromTransform(t, pivot);
    for (int i = 0; i < 3; ++i) t.position[std::size_t(i)] = at(pose, i, 3) - at(zero, i, 3);
    return t;
}

}  // namespace zelt

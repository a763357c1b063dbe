#include "scene/object_frame.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "scene/geometry.h"

namespace zelt::draw {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
}  // namespace

Mat3 identity3() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return m;
}

Mat3 transpose(const Mat3& a)
{
    Mat3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = a[j][i];
    return m;
}

glm::dvec3 multiply(const Mat3& a, const glm::dvec3& v)
{
    return {a[0][0] * v.x + a[0][1] * v.y + a[0][2] * v.z, a[1][0] * v.x + a[1][1] * v.y + a[1][2] * v.z,
            a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z};
}

double determinant(const Mat3& a)
{
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

namespace {
// Cofactor matrix: entry (i, j) is the signed minor of a[i][j].
Mat3 cofactors(const Mat3& a)
{
    Mat3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    return c;
}
}  // namespace

bool invert(const Mat3& a, Mat3& out)
{
    const double d = determinant(a);
    if (!std::isfinite(d) || std::fabs(d) <= 1e-300) return false;
    const Mat3 c = cofactors(a);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = c[j][i] / d;
    return true;
}

glm::dvec3 safeScale(const glm::dvec3& scale)
{
    glm::dvec3 s = scale;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(s[i]) || std::fabs(s[i]) <= 1e-12) s[i] = 1.0;
    return s;
}

ObjectFrame objectFrame(const Object& object)
{
    ObjectFrame f;
    f.pivot = isFinite(object.pv) ? object.pv : glm::dvec3(0.0);
    f.r = rotationFromEulerDeg(object.rt);
    f.s = safeScale(object.sc);
    return f;
}

glm::dvec3 ObjectFrame::localToWorld(const glm::dvec3& local) const { return pivot + multiply(r, s * local); }

glm::dvec3 ObjectFrame::worldToLocal(const glm::dvec3& world) const
{
    return multiply(transpose(r), world - pivot) / s;
}

Mat3 ObjectFrame::linear() const
{
    Mat3 m = r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] *= s[j];
    return m;
}

std::array<std::array<double, 4>, 3> objectMatrix(const Object& object)
{
    const ObjectFrame f = objectFrame(object);
    const Mat3 a = f.linear();
    std::array<std::array<double, 4>, 3> m{};
    for (int i = 0; i < 3; ++i) m[i] = {a[i][0], a[i][1], a[i][2], f.pivot[i]};
    return m;
}

std::array<double, 16> objectMatrix4(const Object& object)
{
    const auto m = objectMatrix(object);
    std::array<double, 16> out{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row) out[col * 4 + row] = m[row][col];
    out[15] = 1.0;
    return out;
}

Mat3 rotationFromEulerDeg(const glm::dvec3& degrees)
{
    const glm::dvec3 d = isFinite(degrees) ? degrees : glm::dvec3(0.0);
    const double cx = std::cos(d.x * kDeg), sx = std::sin(d.x * kDeg);
    const double cy = std::cos(d.y * kDeg), sy = std::sin(d.y * kDeg);
    const double cz = std::cos(d.z * kDeg), sz = std::sin(d.z * kDeg);
    return {{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
             {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
             {-sy, cy * sx, cy * cx}}};
}

double wrapDegrees(double degrees)
{
    if (!std::isfinite(degrees)) return 0.0;
    double a = std::fmod(degrees, 360.0);
    while (a > 180.0) a -= 360.0;
    while (a <= -180.0) a += 360.0;
    if (std::fabs(a) < 1e-9) a = 0.0;
    return a;
}

glm::dvec3 eulerDegFromRotation(const Mat3& r)
{
    const double ry = std::asin(std::clamp(-r[2][0], -1.0, 1.0));
    double rx = 0.0, rz = 0.0;
    if (std::cos(ry) > 1e-9) {
        rz = std::atan2(r[1][0], r[0][0]);
        rx = std::atan2(r[2][1], r[2][2]);
    } else {
        rz = 0.0;
        rx = std::atan2(-r[1][2], r[1][1]);
    }
    return {wrapDegrees(rx / kDeg), wrapDegrees(ry / kDeg), wrapDegrees(rz / kDeg)};
}

bool decomposeRotationScale(const Mat3& m, const glm::dvec3* signHints, glm::dvec3& degrees, glm::dvec3& scale)
{
    Mat3 q = m;
    glm::dvec3 s;
    for (int j = 0; j < 3; ++j) {
        double len = std::sqrt(m[0][j] * m[0][j] + m[1][j] * m[1][j] + m[2][j] * m[2][j]);
        if (!std::isfinite(len) || !(len > 1e-15)) return false;
        if (signHints && (*signHints)[j] < 0) len = -len;
        for (int i = 0; i < 3; ++i) q[i][j] = m[i][j] / len;
        s[j] = len;
    }
    if (determinant(q) < 0) {
        s[0] = -s[0];
        for (int i = 0; i < 3; ++i) q[i][0] = -q[i][0];
    }
    for (int iter = 0; iter < 40; ++iter) {
        const double d = determinant(q);
        if (!(std::fabs(d) > 1e-300)) return false;
        const Mat3 c = cofactors(q);  // Q^-T = cofactors / det
        Mat3 next{};
        double diff = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                next[i][j] = (q[i][j] + c[i][j] / d) / 2;
                diff = std::max(diff, std::fabs(next[i][j] - q[i][j]));
            }
        q = next;
        if (diff < 1e-15) break;
    }
    degrees = eulerDegFromRotation(q);
    scale = s;
    return true;
}

bool isUniformScale(const glm::dvec3& s)
{
    const double t = 1e-9 * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z), 1e-12});
    return std::fabs(std::fabs(s.x) - std::fabs(s.y)) <= t && std::fabs(std::fabs(s.x) - std::fabs(s.z)) <= t;
}

void pointToLocal(const Object& object, DrawPoint& point) { pointToLocal(objectFrame(object), point); }

void pointToLocal(const ObjectFrame& frame, DrawPoint& point)
{
    point.lc = frame.worldToLocal(point.p);
    point.f |= kPointLocalValid;
}

void normalRadiusToLocal(const Mat3& r, const glm::dvec3& scale, double worldRadius, const glm::dvec3& worldNormal,
                         double& localRadius, glm::dvec3& localNormal, double* kOut)
{
    const glm::dvec3 s = safeScale(scale);
    glm::dvec3 n = s * multiply(transpose(r), worldNormal);
    const double len = glm::length(n);
    n = len > 1e-15 && std::isfinite(len) ? n / len : glm::dvec3(0, 0, 1);
    const double k = std::sqrt(glm::length(n / s) * std::fabs(s.x * s.y * s.z));
    localNormal = n;
    localRadius = k > 1e-15 ? worldRadius / k : worldRadius;
    if (kOut) *kOut = k;
}

void normalRadiusToWorld(const Mat3& r, const glm::dvec3& scale, double localRadius, const glm::dvec3& localNormal,
                         double& worldRadius, glm::dvec3& worldNormal, double* kOut)
{
    const glm::dvec3 s = safeScale(scale);
    const glm::dvec3 n = unitOrZ(localNormal);
    const glm::dvec3 u = n / s;
    const glm::dvec3 w = multiply(r, u);
    const double len = glm::length(w);
    if (len > 1e-15 && std::isfinite(len)) worldNormal = w / len;
    const double k = std::sqrt(glm::length(u) * std::fabs(s.x * s.y * s.z));
    worldRadius = k * localRadius;
    if (kOut) *kOut = k;
}

TextFrameLocal textFrameToLocal(const ObjectFrame& frame, const Entity& e)
{
    const double c = std::cbrt(std::fabs(frame.s.x * frame.s.y * frame.s.z));
    const Mat3 rt = transpose(frame.r);
    const glm::dvec3 n = unitOrZ(e.n);
    const glm::dvec3 ref = perpendicularUnit(n);
    const glm::dvec3 d = ref * std::cos(e.ta) + glm::cross(n, ref) * std::sin(e.ta);
    TextFrameLocal l;
    l.normal = multiply(rt, n);
    l.direction = multiply(rt, d);
    l.height = e.th / c;
    l.boxWidth = e.bw / c;
    return l;
}

void textFrameToWorld(const ObjectFrame& frame, const TextFrameLocal& local, Entity& e)
{
    const double c = std::cbrt(std::fabs(frame.s.x * frame.s.y * frame.s.z));
    const glm::dvec3 nw = multiply(frame.r, local.normal);
    const double len = glm::length(nw);
    if (!(len >= 1e-12) || !std::isfinite(len)) return;
    e.n = nw / len;
    if (e.k < KindText || e.k > KindLeader) return;
    const glm::dvec3 ref = perpendicularUnit(e.n);
    const glm::dvec3 dw = multiply(frame.r, local.direction);
    e.ta = std::atan2(glm::dot(glm::cross(e.n, ref), dw), glm::dot(ref, dw));
    if (c * local.height > 0.0 && std::isfinite(c * local.height)) e.th = c * local.height;
    if (std::isfinite(c * local.boxWidth)) e.bw = c * local.boxWidth;
}

void relativePlacement(const Object& parent, const Object& child, glm::dvec3& position, Mat3& linear)
{
    const ObjectFrame p = objectFrame(parent);
    const ObjectFrame c = objectFrame(child);
    position = multiply(transpose(p.r), c.pivot - p.pivot) / p.s;
    Mat3 m = multiply(transpose(p.r), c.linear());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] /= p.s[i];
    linear = m;
}

Mat3 rotationBetween(const glm::dvec3& a, const glm::dvec3& b)
{
    const double dot = std::clamp(glm::dot(a, b), -1.0, 1.0);
    glm::dvec3 axis = glm::cross(a, b);
    double angle = 0.0;
    if (glm::length(axis) < 1e-12) {
        if (dot > 0) return identity3();
        axis = std::fabs(a.x) < 0.9 ? glm::cross(a, glm::dvec3(1, 0, 0)) : glm::cross(a, glm::dvec3(0, 1, 0));
        axis = glm::normalize(axis);
        angle = kPi;
    } else {
        angle = std::atan2(glm::length(axis), dot);
        axis = glm::normalize(axis);
    }
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

}  // namespace zelt::draw

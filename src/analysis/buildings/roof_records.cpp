/*
 * Least-squares planes are fitted from ten running sums instead of stored points, so two point
 * sets are joined by adding their sums, and both the fit and its error come from the sums alone.
 */
#include "analysis/buildings/roof_records.h"

#include <algorithm>
#include <cmath>

namespace zelt::buildings {

void PlaneSums::add(double x, double y, double z)
{
    n += 1;
    sx += x;
    sy += y;
    sz += z;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sxz += x * z;
    syz += y * z;
    szz += z * z;
}

PlaneSums& PlaneSums::operator+=(const PlaneSums& o)
{
    n += o.n;
    sx += o.sx;
    sy += o.sy;
    sz += o.sz;
    sxx += o.sxx;
    sxy += o.sxy;
    syy += o.syy;
    sxz += o.sxz;
    syz += o.syz;
    szz += o.szz;
    return *this;
}

static double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
                   double a33)
{
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
}

bool PlaneSums::fit(Plane& plane) const
{
    if (n < 3) return false;
    // Normal equations: [Sxx Sxy Sx; Sxy Syy Sy; Sx Sy n] (a b c) = (Sxz Syz Sz), by Cramer's rule.
    const double d = det3(sxx, sxy, sx, sxy, syy, sy, sx, sy, n);
    // The determinant grows with the point count, so the limit scales with n cubed: 10 points need
    // at least 1e-9. On false the plane is left untouched.
    if (std::abs(d) < 1e-12 * std::max(n * n * n, 1.0)) return false;
    double& a = plane[0];
    double& b = plane[1];
    double& c = plane[2];
    a = det3(sxz, sxy, sx, syz, syy, sy, sz, sy, n) / d;
    b = det3(sxx, sxz, sx, sxy, syz, sy, sx, sz, n) / d;
    c = det3(sxx, sxy, sxz, sxy, syy, syz, sx, sy, sz) / d;
    return true;
}

double PlaneSums::rms(const Plane& plane) const
{
    const double a = plane[0], b = plane[1], c = plane[2];
    if (n < 1) return 0;
    // The sum of (z - a x - b y - c) squared, multiplied out term by term, so no point has to be
    // visited again.
    const double e = szz - 2 * a * sxz - 2 * b * syz - 2 * c * sz + a * a * sxx + 2 * a * b * sxy + 2 * a * c * sx +
                     b * b * syy + 2 * b * c * sy + c * c * n;
    // Rounding can push e slightly below zero when the points lie on the plane, and the square
    // root would then be NaN.
    return std::sqrt(std::max(0.0, e) / n);
}

}  // namespace zelt::buildings

#include "model/plane_predicates.h"

#include <cmath>
#include <vector>

namespace zelt {

namespace {

// Non-overlapping expansions (components in increasing magnitude) with error-free sums and products.
using Expansion = std::vector<double>;

constexpr double kSplitter = 134217729.0;  // 2^27 + 1

void twoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

void split(double a, double& hi, double& lo)
{
    const double c = kSplitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

void twoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    double ahi, alo, bhi, blo;
    split(a, ahi, alo);
    split(b, bhi, blo);
    y = alo * blo - (((x - ahi * bhi) - alo * bhi) - ahi * blo);
}

Expansion sum(const Expansion& e, const Expansion& f)
{
    // Grow e by every component of f (linear in |e| x |f| but the expansions here are short).
    Expansion h = e;
    for (double b : f) {
        Expansion next;
        next.reserve(h.size() + 1);
        double q = b;
        for (double a : h) {
            double x, y;
            twoSum(q, a, x, y);
            if (y != 0.0) next.push_back(y);
            q = x;
        }
        if (q != 0.0 || next.empty()) next.push_back(q);
        h.swap(next);
    }
    return h;
}

Expansion scale(const Expansion& e, double b)
{
    Expansion h;
    for (double a : e) {
        double x, y;
        twoProduct(a, b, x, y);
        h = sum(h, Expansion{y, x});
    }
    return h;
}

Expansion product(const Expansion& e, const Expansion& f)
{
    Expansion h;
    for (double b : f) h = sum(h, scale(e, b));
    return h;
}

Expansion difference(double a, double b)
{
    double x, y;
    twoSum(a, -b, x, y);
    return y != 0.0 ? Expansion{y, x} : Expansion{x};
}

Expansion negate(Expansion e)
{
    for (double& v : e) v = -v;
    return e;
}

double estimate(const Expansion& e)
{
    double s = 0.0;
    for (double v : e) s += v;
    // The largest component carries the sign; the sum keeps it unless rounding reaches zero.
    if (s == 0.0)
        for (auto it = e.rbegin(); it != e.rend(); ++it)
            if (*it != 0.0) return *it;
    return s;
}

double orientExact(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    const Expansion left = product(difference(c.y, a.y), difference(b.x, a.x));
    const Expansion right = product(difference(b.y, a.y), difference(c.x, a.x));
    return estimate(sum(left, negate(right)));
}

double incircleExact(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d)
{
    const Expansion adx = difference(a.x, d.x), ady = difference(a.y, d.y);
    const Expansion bdx = difference(b.x, d.x), bdy = difference(b.y, d.y);
    const Expansion cdx = difference(c.x, d.x), cdy = difference(c.y, d.y);
    auto lift = [](const Expansion& x, const Expansion& y) { return sum(product(x, x), product(y, y)); };
    auto cross = [](const Expansion& x1, const Expansion& y1, const Expansion& x2, const Expansion& y2) {
        return sum(product(x1, y2), negate(product(y1, x2)));
    };
    const Expansion t1 = product(lift(adx, ady), cross(bdx, bdy, cdx, cdy));
    const Expansion t2 = product(lift(bdx, bdy), cross(cdx, cdy, adx, ady));
    const Expansion t3 = product(lift(cdx, cdy), cross(adx, ady, bdx, bdy));
    return estimate(sum(sum(t1, t2), t3));
}

// Plain double sums and products that note whether any of them rounded (an error-free transform's error term is
// not zero). A determinant whose steps all stay exact has its exact value, sign included; points on a grid of
// modest whole numbers or binary fractions pass, and anything that rounds goes on to the expansions.
struct UnroundedSteps {
    bool exact = true;

    double add(double x, double y)
    {
        double s, e;
        twoSum(x, y, s, e);
        exact = exact && e == 0.0;
        return s;
    }
    double mul(double x, double y)
    {
        double p, e;
        twoProduct(x, y, p, e);
        // The error term is exact only while the product stays clear of the subnormal range.
        constexpr double kSmallest = 0x1p-900;
        exact = exact && e == 0.0 && (std::fabs(p) >= kSmallest || x == 0.0 || y == 0.0);
        return p;
    }
};

// orient2d's determinant, computed in the same steps, when none of them rounds. The result is the value the
// expansions give (their sum starts from +0, so a zero comes out as +0 there too).
bool orientWithoutRounding(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, double& det)
{
    UnroundedSteps f;
    const double left = f.mul(f.add(c.y, -a.y), f.add(b.x, -a.x));
    const double right = f.mul(f.add(b.y, -a.y), f.add(c.x, -a.x));
    det = 0.0 + f.add(left, -right);
    return f.exact && std::isfinite(det);
}

bool incircleWithoutRounding(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d,
                             double& det)
{
    UnroundedSteps f;
    const double adx = f.add(a.x, -d.x), ady = f.add(a.y, -d.y);
    const double bdx = f.add(b.x, -d.x), bdy = f.add(b.y, -d.y);
    const double cdx = f.add(c.x, -d.x), cdy = f.add(c.y, -d.y);
    const double bc = f.add(f.mul(bdx, cdy), -f.mul(cdx, bdy));
    const double ca = f.add(f.mul(cdx, ady), -f.mul(adx, cdy));
    const double ab = f.add(f.mul(adx, bdy), -f.mul(bdx, ady));
    const double la = f.add(f.mul(adx, adx), f.mul(ady, ady));
    const double lb = f.add(f.mul(bdx, bdx), f.mul(bdy, bdy));
    const double lc = f.add(f.mul(cdx, cdx), f.mul(cdy, cdy));
    det = 0.0 + f.add(f.add(f.mul(la, bc), f.mul(lb, ca)), f.mul(lc, ab));
    return f.exact && std::isfinite(det);
}

}  // namespace

namespace predicates_detail {

double orient2dNearZero(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    if (double unrounded; orientWithoutRounding(a, b, c, unrounded)) return unrounded;
    return orientExact(a, b, c);
}

double incircle2dNearZero(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d)
{
    if (double unrounded; incircleWithoutRounding(a, b, c, d, unrounded)) return unrounded;
    return incircleExact(a, b, c, d);
}

}  // namespace predicates_detail

}  // namespace zelt

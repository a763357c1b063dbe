// Reference intersections of plane segments, circles and three-point arcs with CGAL's exact circular
// kernel, for the curve query cross-check. Reads one case per line from standard input:
//   <shape> <shape>    with a shape "S x0 y0 x1 y1", "C cx cy r" or "A x0 y0 xm ym x1 y1"
// and writes per case the count and the points ("2 x y x y"), coordinates with 17 significant digits.
// Input numbers are read as doubles and taken exactly.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <CGAL/Algebraic_kernel_for_circles_2_2.h>
#include <CGAL/Cartesian.h>
#include <CGAL/Circular_kernel_2.h>
#include <CGAL/Circular_kernel_intersections.h>
#include <CGAL/Gmpq.h>

// The exact circular kernel without its bounding-box filter (whose circle-with-arc case does not compile
// in this CGAL release); exactness is the same.
using CK = CGAL::Circular_kernel_2<CGAL::Cartesian<CGAL::Gmpq>, CGAL::Algebraic_kernel_for_circles_2_2<CGAL::Gmpq>>;
using Point = CK::Point_2;
using Circle = CK::Circle_2;
using Segment = CK::Line_arc_2;
using Arc = CK::Circular_arc_2;
using Shape = std::variant<Segment, Circle, Arc>;

static bool readShape(std::istringstream& in, Shape& out)
{
    std::string kind;
    if (!(in >> kind)) return false;
    auto num = [&](double& v) { return bool(in >> v); };
    if (kind == "S") {
        double a, b, c, d;
        if (!num(a) || !num(b) || !num(c) || !num(d)) return false;
        out = Segment(CK::Segment_2(Point(a, b), Point(c, d)));
        return true;
    }
    if (kind == "C") {
        double a, b, r;
        if (!num(a) || !num(b) || !num(r)) return false;
        const CK::FT rr(r);
        out = Circle(Point(a, b), rr * rr);
        return true;
    }
    if (kind == "A") {
        double v[6];
        for (double& x : v)
            if (!num(x)) return false;
        const Point p(v[0], v[1]), q(v[2], v[3]), r(v[4], v[5]);
        // CGAL's arcs run counter-clockwise from the first point to the last: a clockwise three-point arc
        // is the same arc given the other way round.
        out = CGAL::orientation(p, q, r) == CGAL::CLOCKWISE ? Arc(r, q, p) : Arc(p, q, r);
        return true;
    }
    return false;
}

template <class A, class B>
static void meet(const A& a, const B& b, std::vector<std::pair<double, double>>& pts)
{
    using Result = typename CGAL::CK2_Intersection_traits<CK, A, B>::type;
    std::vector<Result> out;
    CGAL::intersection(a, b, std::back_inserter(out));
    for (const Result& r : out) {
        if (const auto* p = boost::get<std::pair<CK::Circular_arc_point_2, unsigned>>(&r))
            pts.emplace_back(CGAL::to_double(p->first.x()), CGAL::to_double(p->first.y()));
        else
            pts.emplace_back(std::nan(""), std::nan(""));  // an overlap: no single point
    }
}

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        Shape a, b;
        if (!readShape(in, a) || !readShape(in, b)) {
            std::cout << "bad\n";
            continue;
        }
        std::vector<std::pair<double, double>> pts;
        std::visit([&](const auto& x, const auto& y) { meet(x, y, pts); }, a, b);
        std::cout << pts.size();
        for (const auto& [x, y] : pts) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " %.17g %.17g", x, y);
            std::cout << buf;
        }
        std::cout << "\n";
    }
    return 0;
}

// Outside checks of the curve geometry on random cases: intersections of segments, circles and arcs
// against CGAL's exact circular kernel (test-only program zelt_cgal_meet), and polyline offsets against
// ezdxf's offset_vertices_2d (whose positive side is the left one, the opposite of OFFSET's right side).
// Cases too close to a tangency or to an end of a segment or arc are left out: there the 0.001 tolerance
// of the queries decides, by design, where exact geometry says "no".
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_break_geometry.h"
#include "cad/cad_curve_queries.h"
#include "cad/cmd_trim.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt::draw {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Shape {
    char kind = 'S';  // S segment, C circle, A three-point arc
    std::vector<glm::dvec3> p;
    double r = 0;
};

std::string text(const Shape& s)
{
    std::ostringstream o;
    o.precision(17);
    o << s.kind;
    for (const auto& q : s.p) o << ' ' << q.x << ' ' << q.y;
    if (s.kind == 'C') o << ' ' << s.r;
    return o.str();
}

glm::dvec3 movedBy(const Transform& m, const glm::dvec3& p, bool direction = false)
{
    glm::dvec3 q;
    for (int r = 0; r < 3; ++r) q[r] = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + (direction ? 0.0 : m[r][3]);
    return q;
}

// The shape in the drawing, moved by the transform (the identity leaves it in the XY plane).
std::uint32_t add(Drawing& d, const Shape& s, const Transform* m = nullptr)
{
    std::vector<std::uint32_t> ids;
    for (const auto& q : s.p) ids.push_back(d.createPoint(m ? movedBy(*m, q) : q));
    if (s.kind == 'S') return d.addLine(ids[0], ids[1]);
    if (s.kind == 'C') return d.addCircle(ids[0], s.r, m ? movedBy(*m, {0, 0, 1}, true) : glm::dvec3(0, 0, 1));
    return d.addArc(ids[0], ids[1], ids[2]);
}

// The full supporting line's or circle's points of a and b, to see how close a case comes to a boundary.
struct Support {
    bool round = false;
    glm::dvec3 c{0.0};
    double r = 0;
    glm::dvec3 a{0.0}, b{0.0};
};

bool tooCloseToCall(const Drawing& d, const Shape& sa, std::uint32_t ia, const Shape& sb, std::uint32_t ib)
{
    auto support = [&](const Shape& s, std::uint32_t id) {
        Support out;
        if (s.kind == 'S') {
            out.a = s.p[0];
            out.b = s.p[1];
            return out;
        }
        CircleFrame f;
        circleOf(d, *d.findEntity(id), f);
        out.round = true;
        out.c = f.centre;
        out.r = f.radius;
        return out;
    };
    const Support a = support(sa, ia), b = support(sb, ib);
    std::vector<glm::dvec3> full;
    if (!a.round && !b.round) {
        const glm::dvec3 da = a.b - a.a, db = b.b - b.a;
        const double cr = da.x * db.y - da.y * db.x;
        if (std::fabs(cr) < 0.05 * glm::length(da) * glm::length(db)) return true;  // nearly parallel
        const glm::dvec3 w = b.a - a.a;
        full.push_back(a.a + da * ((w.x * db.y - w.y * db.x) / cr));
    } else if (a.round != b.round) {
        const Support& line = a.round ? b : a;
        const Support& circ = a.round ? a : b;
        const glm::dvec3 u = glm::normalize(line.b - line.a);
        const glm::dvec3 foot = line.a + u * glm::dot(circ.c - line.a, u);
        const double h = glm::length(foot - circ.c);
        if (std::fabs(h - circ.r) < 0.01) return true;  // nearly tangent
        if (h < circ.r) {
            const double k = std::sqrt(circ.r * circ.r - h * h);
            full = {foot - k * u, foot + k * u};
        }
    } else {
        const double dd = glm::length(b.c - a.c);
        if (dd < 1e-3 || std::fabs(dd - (a.r + b.r)) < 0.01 || std::fabs(dd - std::fabs(a.r - b.r)) < 0.01) return true;
        if (dd < a.r + b.r && dd > std::fabs(a.r - b.r)) {
            const double x = (dd * dd + a.r * a.r - b.r * b.r) / (2 * dd);
            const double h = std::sqrt(std::max(a.r * a.r - x * x, 0.0));
            const glm::dvec3 u = (b.c - a.c) / dd, v(-u.y, u.x, 0);
            full = {a.c + x * u + h * v, a.c + x * u - h * v};
        }
    }
    // A full crossing close to where a segment or an arc ends.
    auto nearEnd = [&](const Shape& s, const glm::dvec3& p) {
        if (s.kind == 'C') return false;
        return glm::length(p - s.p.front()) < 0.01 || glm::length(p - s.p.back()) < 0.01;
    };
    for (const auto& p : full)
        if (nearEnd(sa, p) || nearEnd(sb, p)) return true;
    return false;
}

Shape randomShape(std::mt19937& rng, char kind)
{
    std::uniform_real_distribution<double> pos(-10, 10), rad(0.5, 8), ang(0, kTwoPi), sweep(0.3, 6.0);
    Shape s;
    s.kind = kind;
    if (kind == 'S') {
        s.p = {{pos(rng), pos(rng), 0}, {pos(rng), pos(rng), 0}};
    } else if (kind == 'C') {
        s.p = {{pos(rng), pos(rng), 0}};
        s.r = rad(rng);
    } else {
        const glm::dvec3 c(pos(rng), pos(rng), 0);
        const double r = rad(rng), a0 = ang(rng), sw = sweep(rng) * (rng() % 2 ? 1 : -1);
        for (double t : {0.0, 0.5, 1.0}) s.p.push_back(c + r * glm::dvec3(std::cos(a0 + sw * t), std::sin(a0 + sw * t), 0));
    }
    return s;
}

TEST(CurveCrossCheck, IntersectionsAgreeWithCgalExactKernel)
{
    const std::filesystem::path tool = test::binaryDir() / "tests/tools/zelt_cgal_meet";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "zelt_cgal_meet was not built (CGAL, libcgal-dev, missing)";
    std::mt19937 rng(20261227);
    const char pairs[6][2] = {{'S', 'S'}, {'S', 'C'}, {'A', 'S'}, {'C', 'C'}, {'C', 'A'}, {'A', 'A'}};
    struct Case {
        Drawing d, tilted;
        std::uint32_t a = 0, b = 0, ta = 0, tb = 0;
    };
    // The same cases again in a tilted plane away from the origin: nothing may assume the XY plane.
    Transform tilt = rotationAbout({0, 0, 0}, {1, 2, 3}, 37);
    for (int r = 0; r < 3; ++r) tilt[r][3] = 100.0 * (r + 1);
    std::vector<Case> cases;
    std::string input;
    int skipped = 0;
    while (cases.size() < 1800) {
        const auto& kinds = pairs[cases.size() % 6];
        const Shape sa = randomShape(rng, kinds[0]), sb = randomShape(rng, kinds[1]);
        Case c;
        c.a = add(c.d, sa);
        c.b = add(c.d, sb);
        if (!c.a || !c.b || tooCloseToCall(c.d, sa, c.a, sb, c.b)) {
            ++skipped;
            continue;
        }
        c.ta = add(c.tilted, sa, &tilt);
        c.tb = add(c.tilted, sb, &tilt);
        input += text(sa) + ' ' + text(sb) + '\n';
        cases.push_back(std::move(c));
    }
    std::string meets;
    ASSERT_TRUE(test::runTool({tool.string()}, meets, 120000, input)) << meets;
    std::istringstream out(meets);
    std::istringstream in(input);
    int withPoints = 0;
    double worst = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string line, caseText;
        ASSERT_TRUE(std::getline(out, line)) << "the reference stopped at case " << i;
        std::getline(in, caseText);
        std::istringstream ls(line);
        std::size_t n = 0;
        ls >> n;
        std::vector<glm::dvec3> expected(n);
        for (auto& p : expected) ls >> p.x >> p.y;
        std::vector<glm::dvec3> got;
        intersections(cases[i].d, *cases[i].d.findEntity(cases[i].a), *cases[i].d.findEntity(cases[i].b), false, false,
                      0.001, got);
        ASSERT_EQ(got.size(), expected.size()) << caseText;
        for (const auto& e : expected) {
            double best = 1e300;
            for (const auto& g : got) best = std::min(best, glm::length(g - e));
            worst = std::max(worst, best);
            EXPECT_LT(best, 1e-9) << caseText;
        }
        std::vector<glm::dvec3> tiltedGot;
        intersections(cases[i].tilted, *cases[i].tilted.findEntity(cases[i].ta),
                      *cases[i].tilted.findEntity(cases[i].tb), false, false, 0.001, tiltedGot);
        ASSERT_EQ(tiltedGot.size(), expected.size()) << "tilted: " << caseText;
        for (const auto& e : expected) {
            double best = 1e300;
            for (const auto& g : tiltedGot) best = std::min(best, glm::length(g - movedBy(tilt, e)));
            EXPECT_LT(best, 1e-8) << "tilted: " << caseText;
        }
        withPoints += n > 0;
    }
    EXPECT_GT(withPoints, 300);  // the seed gives about 400 cases that meet
    RecordProperty("worst", std::to_string(worst));
    RecordProperty("skipped", skipped);
}

TEST(CurveCrossCheck, PolylineOffsetsAgreeWithEzdxf)
{
    ZELT_REQUIRE_PYTHON("ezdxf");
    const std::filesystem::path script = test::sourceDir() / "tests/cad/data/trim/offset_reference.py";
    std::mt19937 rng(1227);
    std::uniform_real_distribution<double> pos(-20, 20), dist(0.1, 3);
    struct Case {
        Drawing d;
        std::uint32_t id = 0;
        double o = 0;  // the signed offset to the right of the path
        glm::dvec3 side{0.0};
    };
    std::vector<Case> cases;
    std::ostringstream input;
    input.precision(17);
    while (cases.size() < 200) {
        const bool closed = cases.size() % 2 == 1;
        const std::size_t count = 3 + rng() % 6;
        std::vector<glm::dvec3> v;
        for (std::size_t k = 0; k < count; ++k) v.push_back({pos(rng), pos(rng), 0});
        // Corners between about 10 and 170 degrees: a mitre of nearly parallel pieces is ill-conditioned
        // for any implementation.
        bool ok = true;
        const std::size_t joints = closed ? count : count - 2;
        for (std::size_t k = 0; k < joints && ok; ++k) {
            const glm::dvec3 a = v[k % count], b = v[(k + 1) % count], c = v[(k + 2) % count];
            const double cosA = glm::dot(glm::normalize(b - a), glm::normalize(c - b));
            ok = std::fabs(cosA) < 0.98 && glm::length(b - a) > 1 && glm::length(c - b) > 1;
        }
        if (!ok) continue;
        Case c;
        std::vector<std::uint32_t> ids;
        for (const auto& q : v) ids.push_back(c.d.createPoint(q));
        c.id = c.d.addPolyline(ids, closed);
        // The side point: just off the middle of the first segment, to its right or left.
        const glm::dvec3 e = v[1] - v[0];
        const glm::dvec3 right = glm::normalize(glm::cross(e, glm::dvec3(0, 0, 1)));
        const double sign = rng() % 2 ? 1.0 : -1.0;
        c.side = (v[0] + v[1]) * 0.5 + right * (sign * 0.01);
        c.o = sign * dist(rng);
        // One case a line: closed flag, ezdxf's offset (positive to the left), then x y pairs.
        input << (closed ? 1 : 0) << ' ' << -c.o;
        for (const auto& q : v) input << ' ' << q.x << ' ' << q.y;
        input << '\n';
        cases.push_back(std::move(c));
    }
    std::string offsets;
    ASSERT_TRUE(test::runTool({test::kPython, script.string()}, offsets, 60000, input.str())) << offsets;
    std::istringstream out(offsets);
    double worst = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        std::string line;
        ASSERT_TRUE(std::getline(out, line)) << "the reference stopped at case " << i;
        std::istringstream ls(line);
        std::vector<glm::dvec3> ref;
        for (double x, y; ls >> x >> y;) ref.push_back({x, y, 0});
        offsetDistance() = std::fabs(c.o);
        std::string why;
        ASSERT_TRUE(offsetEntity(c.d, c.id, c.side, {0, 0, 1}, false, &why)) << why;
        const Entity& made = c.d.entities.back();
        ASSERT_EQ(made.pts.size(), ref.size()) << i;
        for (std::size_t k = 0; k < ref.size(); ++k) {
            const double gap = glm::length(pointOrOrigin(c.d, made.pts[k]) - ref[k]);
            worst = std::max(worst, gap);
            EXPECT_LT(gap, 1e-9) << "case " << i << " vertex " << k;
        }
    }
    resetTrimSettings();
    RecordProperty("worst", std::to_string(worst));
}

}  // namespace
}  // namespace zelt::draw

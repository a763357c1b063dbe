// Random sequences of edits keep the drawing consistent.
#include <gtest/gtest.h>

#include <random>

#include "scene/drawing.h"

using namespace zelt::draw;

namespace {

class RandomEditor {
public:
    explicit RandomEditor(unsigned seed) : rng_(seed) {}

    const char* step(Drawing& d)
    {
        switch (pick(14)) {
        case 0: return addSome(d);
        case 1: {
            const auto e = anyEntity(d);
            d.splitLine(e, real(-0.2, 1.2));
            return "splitLine";
        }
        case 2: {
            const auto e = anyEntity(d);
            const Entity* en = d.findEntity(e);
            const std::size_t seg = en ? pick(static_cast<int>(en->pts.size()) + 1) : 0;
            d.splitEntityAt(e, en && !en->pts.empty() ? pointNear(d, en->pts[seg % en->pts.size()]) : position(),
                            seg);
            return "splitEntityAt";
        }
        case 3: d.mergePoints(anyPoint(d), anyPoint(d)); return "mergePoints";
        case 4: d.join(someEntities(d)); return "join";
        case 5: d.explode(someEntities(d)); return "explode";
        case 6: duplicateEntities(d, someEntities(d), {real(-1, 1), real(-1, 1), 0}); return "duplicate";
        case 7: {
            const double k = real(-2, 2);
            const Transform t{{{k, real(-1, 1), 0, real(-5, 5)}, {real(-1, 1), 1, 0, 0}, {0, 0, real(0.5, 2), 1}}};
            d.transformEntityShapes(someEntities(d), t, k);
            return "transform";
        }
        case 8: {
            const auto e = anyEntity(d);
            const Entity* en = d.findEntity(e);
            if (en && !en->pts.empty()) d.removeVertex(e, en->pts[pick(static_cast<int>(en->pts.size()))]);
            return "removeVertex";
        }
        case 9: d.insertVertex(anyEntity(d), pick(6), position()); return "insertVertex";
        case 10: d.removeEntities(someEntities(d)); return "removeEntities";
        case 11: d.eraseIds({anyPoint(d)}); return "eraseIds";
        case 12: d.fixPointLayers(); return "fixPointLayers";
        default: {
            std::vector<glm::dvec3> taps;
            for (int i = pick(6); i >= 0; --i) taps.push_back(pick(3) ? position() : pointNear(d, anyPoint(d)));
            addShapeFromPositions(d, pick(12), taps, {0, 0, 1}, layer(), nullptr);
            return "shape";
        }
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    glm::dvec3 position() { return {real(-3, 3), real(-3, 3), pick(4) ? 0.0 : real(-1, 1)}; }
    const char* layer()
    {
        static const char* const layers[] = {nullptr, "A", "B", "C"};
        return layers[pick(4)];
    }
    glm::dvec3 pointNear(const Drawing& d, std::uint32_t id)
    {
        const DrawPoint* p = d.findPoint(id);
        return p ? p->p + glm::dvec3(real(-1e-7, 1e-7), 0, 0) : position();
    }
    std::uint32_t anyPoint(const Drawing& d)
    {
        if (d.points.empty() || !pick(20)) return static_cast<std::uint32_t>(pick(1000));
        return d.points[pick(static_cast<int>(d.points.size()))].id;
    }
    std::uint32_t anyEntity(const Drawing& d)
    {
        if (d.entities.empty() || !pick(20)) return static_cast<std::uint32_t>(pick(1000));
        return d.entities[pick(static_cast<int>(d.entities.size()))].id;
    }
    std::vector<std::uint32_t> someEntities(const Drawing& d)
    {
        std::vector<std::uint32_t> ids;
        for (int i = pick(5); i >= 0; --i) ids.push_back(anyEntity(d));
        return ids;
    }
    std::uint32_t newOrOld(Drawing& d)
    {
        return pick(3) || d.points.empty() ? d.weldPoint(position(), 0.3, layer()) : anyPoint(d);
    }
    const char* addSome(Drawing& d)
    {
        const int kind = pick(12);
        switch (kind) {
        case KindLine: d.addLine(newOrOld(d), newOrOld(d), layer()); break;
        case KindCircle: d.addCircle(newOrOld(d), real(-0.5, 2), position(), layer()); break;
        case KindCircle3P: d.addCircle3P(newOrOld(d), newOrOld(d), newOrOld(d), layer()); break;
        case KindArc: d.addArc(newOrOld(d), newOrOld(d), newOrOld(d), layer()); break;
        case KindSpline:
        case KindPolyline:
        case KindLeader: {
            std::vector<std::uint32_t> ids;
            for (int i = pick(6); i >= 0; --i) ids.push_back(newOrOld(d));
            if (kind == KindSpline) d.addSpline(ids, pick(2), layer());
            else if (kind == KindPolyline) d.addPolyline(ids, pick(2), layer());
            else d.addLeader(ids, "N", real(0, 1), position(), layer());
            break;
        }
        case KindEllipse:
            d.addEllipse(newOrOld(d), newOrOld(d), real(-0.5, 1.5), position(), real(-7, 7), real(-7, 7), layer());
            break;
        case KindText:
        case KindMText:
            d.addText(kind, newOrOld(d), "AB\nC", real(-0.2, 1), real(-4, 4), position(), pick(16), real(-1, 3), layer());
            break;
        default: d.addConstructionLine(kind, newOrOld(d), newOrOld(d), layer()); break;
        }
        return "add";
    }

    std::mt19937 rng_;
};

}  // namespace

TEST(DrawingProperty, RandomEditSequencesKeepTheDrawingConsistent)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Drawing d;
        RandomEditor editor(seed);
        for (int i = 0; i < 250; ++i) {
            const std::uint32_t next = d.nextId;
            const char* op = editor.step(d);
            std::string msg;
            ASSERT_TRUE(d.check(&msg)) << "seed " << seed << " step " << i << " (" << op << "): " << msg;
            ASSERT_GE(d.nextId, next) << "the id counter went down";
            std::vector<Segment> segs;
            d.tessellate(segs);
            for (const Segment& s : segs)
                ASSERT_TRUE(zelt::isFinite(s.a) && zelt::isFinite(s.b)) << "seed " << seed << " (" << op << ")";
        }
    }
}

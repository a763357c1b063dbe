// The content signature of an object: independent of ids, store order and the object's own placement.
#include <cmath>
#include <map>

#include "core/checksum.h"
#include "scene/drawing.h"
#include "scene/object_frame.h"

namespace zelt::draw {

namespace {

class Hasher {
public:
    void item(std::uint64_t v)
    {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
        h_ = fnv1a64(b, 8, h_);
    }
    void key(std::int32_t k) { item(static_cast<std::uint32_t>(k)); }
    // A measured value in whole steps, halves away from zero; values beyond the range saturate.
    void q(double x, double step)
    {
        const double v = x / step;
        std::int64_t n = 0;
        if (std::isfinite(v)) n = std::fabs(v) < 9.0e18 ? std::llround(v) : (v > 0 ? INT64_MAX : INT64_MIN);
        item(static_cast<std::uint64_t>(n));
    }
    void bytes(const std::string& s) { h_ = fnv1a64(s.data(), s.size(), h_); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = kFnv1a64Start;
};

}  // namespace

std::uint64_t Drawing::objectSignature(std::uint32_t objectId) const
{
    const Object* object = findObject(objectId);
    if (!object) return 0;
    const ObjectFrame frame = objectFrame(*object);
    std::map<std::uint32_t, const Entity*> ents;
    std::map<std::uint32_t, const DrawPoint*> pts;
    std::map<std::uint32_t, const Object*> kids;
    for (const Entity& e : entities)
        if (e.ob == objectId) ents[static_cast<std::uint32_t>(e.ky)] = &e;
    for (const DrawPoint& p : points)
        if (p.ob == objectId) pts[static_cast<std::uint32_t>(p.ky)] = &p;
    for (const Object& o : objects)
        if (o.pa == objectId && o.id != objectId) kids[static_cast<std::uint32_t>(o.ky)] = &o;

    Hasher h;
    h.item(ents.size());
    h.item(pts.size());
    h.item(kids.size());
    for (const auto& [k, e] : ents) {
        h.item(k);
        h.item(e->k);
        h.item(e->f & kEntityClosed);
        h.item(e->ds);
        h.q(e->dl, 1e-6);
        h.item(e->fl);
        h.item(e->hp);
        h.q(e->hs, 1e-6);
        h.q(e->ha, 1e-6);
        if (e->k == KindCircle) {
            double r = 0.0;
            glm::dvec3 n;
            normalRadiusToLocal(frame.r, frame.s, e->r, e->n, r, n);
            h.q(r, 1e-6);
            for (int i = 0; i < 3; ++i) h.q(n[i], 1e-6);
        }
        if (e->k >= KindEllipse && e->k <= KindLeader) {
            const TextFrameLocal t = textFrameToLocal(frame, *e);
            for (int i = 0; i < 3; ++i) h.q(t.normal[i], 1e-6);
            if (e->k == KindEllipse) {
                h.q(e->ra, 1e-9);
                h.q(e->a0, 1e-9);
                h.q(e->a1, 1e-9);
            } else {
                for (int i = 0; i < 3; ++i) h.q(t.direction[i], 1e-6);
                h.q(t.height, 1e-6);
                h.q(t.boxWidth, 1e-6);
                h.item(e->jt);
                h.bytes(e->tx);
            }
        }
        for (std::uint32_t id : e->pts) {
            const DrawPoint* p = findPoint(id);
            h.item(p ? static_cast<std::uint32_t>(p->ky) : 0xFFFFFFFFu);
        }
    }
    for (const auto& [k, p] : pts) {
        h.item(k);
        for (int i = 0; i < 3; ++i) h.q(p->lc[i], 1e-6);
        h.item(p->f & (kPointStandalone | kPointKeep));
    }
    for (const auto& [k, c] : kids) {
        h.item(k);
        h.item(c->df);
        glm::dvec3 pos;
        Mat3 lin;
        relativePlacement(*object, *c, pos, lin);
        for (int i = 0; i < 3; ++i) h.q(pos[i], 1e-6);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) h.q(lin[i][j], 1e-8);
    }
    return h.value();
}

}  // namespace zelt::draw

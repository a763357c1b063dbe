// The linked-copy synchronisation reuses results of earlier calls: after any kind of edit, the drawing it
// leaves must equal, field for field, what a synchronisation from scratch leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "scene/drawing.h"

using namespace zelt::draw;

namespace {

std::string bits(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return std::to_string(b) + " ";
}

std::string bits(const glm::dvec3& v) { return bits(v.x) + bits(v.y) + bits(v.z); }

// Every field the synchronisation can write, exactly.
std::string dump(const Drawing& d)
{
    std::ostringstream o;
    o << "next " << d.nextId << " open " << d.openObject << " selected " << d.selectedObject << "\n";
    for (const DrawPoint& p : d.points)
        o << "P " << p.id << " " << int(p.f) << " " << p.ob << " " << p.ky << " " << p.li << " " << p.nm << " "
          << bits(p.p) << bits(p.lc) << "\n";
    for (const Entity& e : d.entities) {
        o << "E " << e.id << " " << int(e.k) << " " << int(e.f) << " " << e.ob << " " << e.ky << " " << e.li << " "
          << int(e.rgba[0]) << " " << bits(e.r) << bits(e.n) << bits(e.ta) << bits(e.th) << e.tx << " |";
        for (std::uint32_t id : e.pts) o << " " << id;
        o << "\n";
    }
    for (const Object& b : d.objects)
        o << "O " << b.id << " " << b.pa << " " << b.df << " " << b.ky << " " << int(b.f) << " " << b.nm << " "
          << bits(b.pv) << bits(b.rt) << bits(b.sc) << "\n";
    for (const Def& f : d.defs) o << "D " << f.id << " " << f.nk << " " << f.sg << " " << f.nm << "\n";
    return o.str();
}

Transform shift(double x, double y, double z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }

// Four definitions with one to three further linked copies each, some with circles and notes, one nested.
Drawing startingDrawing(std::mt19937& rng)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Drawing d;
    std::vector<std::uint32_t> firsts;
    for (int o = 0; o < 4; ++o) {
        std::vector<std::uint32_t> ids;
        const int n = 3 + pick(5);
        for (int k = 0; k < n; ++k) ids.push_back(d.createPoint({o * 10.0 + std::cos(k), std::sin(k), 0.1 * k}));
        std::vector<std::uint32_t> ents = addLineChain(d, ids, pick(2) == 1);
        if (pick(2)) ents.push_back(d.addCircle(d.createPoint({o * 10.0, 3, 0}), 0.5 + pick(3), {0, 0, 1}));
        if (pick(3) == 0)
            ents.push_back(d.addText(7, d.createPoint({o * 10.0, -3, 0}), "ab", 0.3, 0.2, {0, 0, 1}, 0, 0));
        if (const std::uint32_t id = d.createObject(ents, {}, "Block", {o * 10.0, 0, 0})) firsts.push_back(id);
    }
    d.syncLinkedCopies();
    for (std::uint32_t id : firsts) {
        std::vector<std::uint32_t> ents;
        d.objectContents(id, &ents, nullptr);
        for (int c = 0, copies = 1 + pick(3); c < copies; ++c) duplicateEntities(d, ents, {0, 10.0 * (c + 1), 0});
    }
    d.syncLinkedCopies();
    if (firsts.size() >= 2) d.createObject({}, {}, "Outer", {0, 0, 0}, nullptr, {firsts[0]});
    return d;
}

// One edit of a random kind on a random object: through the drawing's operations or straight into the stores.
void randomEdit(Drawing& d, std::mt19937& rng)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::uniform_real_distribution<double> step(-0.5, 0.5);
    if (d.objects.empty()) return;
    const std::uint32_t id = d.objects[static_cast<std::size_t>(pick(static_cast<int>(d.objects.size())))].id;
    std::vector<std::uint32_t> ents, pts;
    d.objectDirectContents(id, &ents, &pts);
    Object* o = d.findObject(id);
    auto any = [&](const std::vector<std::uint32_t>& ids) {
        return ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
    };
    Entity* e = ents.empty() ? nullptr : d.findEntity(any(ents));
    DrawPoint* p = pts.empty() ? nullptr : d.findPoint(any(pts));
    switch (pick(23)) {
    case 0: d.openObject = pick(2) ? id : 0; break;
    case 1: if (p) d.transformPoints({p->id}, shift(step(rng), step(rng), step(rng))); break;
    case 2: d.transformPoints(pts, shift(step(rng), step(rng), 0)); break;
    case 3:
        d.setObjectXform(id, o->pv + glm::dvec3(step(rng), 0, 0), {0, 0, 15.0 * pick(4)}, {1.0 + pick(2), 1, 1});
        break;
    case 4: d.movePivot(id, o->pv + glm::dvec3(0, step(rng), 0)); break;
    case 5: if (e && e->k == KindLine) d.splitLine(e->id, 0.5); break;
    case 6: if (e) d.removeEntities({e->id}); break;
    case 7: if (e) e->ky = 0; break;                                   // a key cleared by hand
    case 8: if (ents.size() >= 2) d.findEntity(ents[1])->ky = d.findEntity(ents[0])->ky; break;  // a repeated key
    case 9: if (p) p->p.x += step(rng); break;                         // a point moved by hand
    case 10: if (p) p->lc.y += step(rng); break;                       // its local position by hand
    case 11: if (p) p->f = static_cast<std::uint8_t>(p->f & ~kPointLocalValid); break;
    case 12: if (e && e->k == KindCircle) e->r *= 1.25; else if (e) e->ds = static_cast<std::uint8_t>(pick(3)); break;
    case 13: if (p) d.addLine(p->id, d.createPoint({step(rng), step(rng), 0})); break;  // a shared point
    case 14: o->ky = 0; break;
    case 15: if (e) e->ob = 0x7FFFFFF0u; break;                        // an owner that does not exist
    case 16: if (e && d.objects.size() > 1) e->ob = d.objects[0].id; break;  // moved to another object by hand
    case 17: if (p) p->ky = 0x7FFFFFFF; break;                         // a key at the top of the range
    case 18: if (e && (e->k == KindText)) e->tx += "x"; else if (e) e->ta += 0.1; break;
    case 19: if (!d.defs.empty()) d.defs[0].nk = 1; break;
    case 20: if (pick(4) == 0) d.eraseObject(id); else if (pick(3) == 0) d.dissolveObject(id); break;
    case 21: if (p) p->ky = d.findPoint(pts[0])->ky; break;
    case 22:  // one of the entity's look fields by hand
        if (!e) break;
        switch (pick(6)) {
        case 0: e->dl += 0.25f; break;
        case 1: e->hs += 0.5f; break;
        case 2: e->ha += 10.0f; break;
        case 3: e->fl = static_cast<std::uint8_t>(1 - e->fl); break;
        case 4: e->hp = static_cast<std::uint8_t>(e->hp + 1); break;
        default: e->n = glm::dvec3(0, 1, 0); break;
        }
        break;
    }
}

}  // namespace

TEST(LinkedCopiesReuse, EveryEditGivesWhatASyncFromScratchGives)
{
    for (unsigned seed = 0; seed < 24; ++seed) {
        std::mt19937 rng(seed);
        Drawing d = startingDrawing(rng);
        d.syncLinkedCopies();
        for (int stepNo = 0; stepNo < 120; ++stepNo) {
            randomEdit(d, rng);
            if (rng() % 3 == 0) randomEdit(d, rng);  // two edits between synchronisations
            Drawing scratch = d;
            const bool reusedChanged = d.syncLinkedCopies();
            const bool scratchChanged = scratch.syncLinkedCopiesFromScratch();
            ASSERT_EQ(reusedChanged, scratchChanged) << "seed " << seed << " step " << stepNo;
            ASSERT_EQ(dump(d), dump(scratch)) << "seed " << seed << " step " << stepNo;
            if (rng() % 4 == 0) {  // a synchronisation with nothing changed in between
                scratch = d;
                ASSERT_EQ(d.syncLinkedCopies(), scratch.syncLinkedCopiesFromScratch()) << "seed " << seed;
                ASSERT_EQ(dump(d), dump(scratch)) << "seed " << seed << " step " << stepNo;
            }
        }
    }
}

TEST(LinkedCopiesReuse, ACopiedDrawingKeepsItsOwnResults)
{
    std::mt19937 rng(7);
    Drawing d = startingDrawing(rng);
    d.syncLinkedCopies();
    Drawing other = d;  // carries what d learnt
    std::vector<std::uint32_t> pts;
    other.objectDirectContents(other.objects[0].id, nullptr, &pts);
    ASSERT_FALSE(pts.empty());
    other.findPoint(pts[0])->p.z += 1.0;  // by hand, in the copy only
    Drawing scratch = other;
    EXPECT_EQ(other.syncLinkedCopies(), scratch.syncLinkedCopiesFromScratch());
    EXPECT_EQ(dump(other), dump(scratch));
    Drawing again = d;
    EXPECT_EQ(d.syncLinkedCopies(), again.syncLinkedCopiesFromScratch());
    EXPECT_EQ(dump(d), dump(again));
}

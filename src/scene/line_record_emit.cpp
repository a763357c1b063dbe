#include "scene/line_record_emit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/checksum.h"
#include "core/parallel.h"

namespace zelt {
namespace {

void hashBytes(std::uint64_t& h, const void* p, std::size_t n) { h = fnv1a64(p, n, h); }

template <class FindPoint>
std::uint64_t geometryHash(const draw::Entity& e, FindPoint&& findPoint)
{
    std::uint64_t h = kFnv1a64Start;
    hashBytes(h, &e.k, 1);
    hashBytes(h, &e.f, 1);
    hashBytes(h, &e.r, sizeof e.r);
    hashBytes(h, &e.n, sizeof e.n);
    hashBytes(h, &e.ra, sizeof e.ra);
    hashBytes(h, &e.a0, sizeof e.a0);
    hashBytes(h, &e.a1, sizeof e.a1);
    hashBytes(h, &e.th, sizeof e.th);
    hashBytes(h, &e.ta, sizeof e.ta);
    hashBytes(h, &e.bw, sizeof e.bw);
    hashBytes(h, &e.jt, 1);
    hashBytes(h, e.tx.data(), e.tx.size());
    for (std::uint32_t id : e.pts) {
        const unsigned char b[4] = {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16),
                                    std::uint8_t(id >> 24)};
        hashBytes(h, b, 4);
        if (const draw::DrawPoint* p = findPoint(id)) hashBytes(h, &p->p, sizeof p->p);
    }
    return h;
}

// Lines and polylines straight from a flat point lookup, as tessellateEntity makes them (no segments when a
// point is missing) but without its per-entity allocation: publication meets hundreds of thousands of them.
template <class FindPoint>
void appendStraightSegments(const draw::Entity& e, const FindPoint& findPoint, std::vector<draw::Segment>& out)
{
    for (std::uint32_t id : e.pts)
        if (!findPoint(id)) return;
    const std::size_t n = e.pts.size();
    if (e.k == draw::KindLine && n != 2) return;
    auto at = [&](std::size_t i) { return findPoint(e.pts[i])->p; };
    for (std::size_t i = 1; i < n; ++i) draw::pushSegment(out, at(i - 1), at(i), e.id);
    if (e.k == draw::KindPolyline && (e.f & draw::kEntityClosed) && n > 2)
        draw::pushSegment(out, at(n - 1), at(0), e.id);
}

}  // namespace

std::uint64_t entityGeometryHash(const draw::Drawing& drawing, const draw::Entity& e)
{
    return geometryHash(e, [&](std::uint32_t id) { return drawing.findPoint(id); });
}

LineRecordEmitter::LineRecordEmitter(const draw::Drawing& drawing, float dashScale, SegmentCache* cache)
    : drawing_(drawing), dashScale_(dashScale), cache_(cache),
      everyObjectShown_(drawing.openObject == 0 &&
                        std::none_of(drawing.objects.begin(), drawing.objects.end(),
                                     [](const draw::Object& o) { return (o.f & draw::kObjectHidden) != 0; }))
{
    lastShown_ = objectShown(0);
}

const draw::DrawPoint* LineRecordEmitter::findPoint(std::uint32_t id) const
{
    return pointAt ? pointAt->find(id) : drawing_.findPoint(id);
}

void LineRecordEmitter::emitSegments(const draw::Entity& e, const std::vector<draw::Segment>& segments,
                                     std::vector<LineRecord>& out, std::vector<std::uint32_t>& outIds)
{
    // The dash pattern runs on along an entity's segments and starts again with the next entity.
    for (const draw::Segment& s : segments) {
        LineRecord& rec = out.emplace_back();
        rec.a = s.a;
        rec.b = s.b;
        std::memcpy(rec.colour.data(), e.rgba.data(), 4);
        std::memcpy(rec.layer, e.li, sizeof rec.layer);
        rec.layer[sizeof rec.layer - 1] = '\0';
        rec.ownColour = (e.f & draw::kEntityColourByLayer) ? 0 : 1;
        rec.dashStyle = e.ds;
        rec.dashLength = dashScale_ * e.dl;
        rec.construction = s.construction;
        if (s.construction) rec.colour[3] = 0;
        if (outIds.empty() || s.entity != prevEntity_) phase_ = 0.0;
        rec.dashPhase = float(phase_);
        const glm::dvec3 d = s.b - s.a;
        phase_ += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        prevEntity_ = s.entity;
        outIds.push_back(s.entity);
    }
}

void LineRecordEmitter::emit(std::size_t from, std::size_t to, std::vector<LineRecord>& out,
                             std::vector<std::uint32_t>& outIds, std::vector<std::uint32_t>& starts, std::size_t base)
{
    const auto find = [this](std::uint32_t id) { return findPoint(id); };
    for (std::size_t i = from; i < to; ++i) {
        const draw::Entity& e = drawing_.entities[i];
        starts.push_back(std::uint32_t(base + out.size()));
        // Whether an object's members are shown, asked once per run of one object's members.
        if (e.ob != lastObject_) lastObject_ = e.ob, lastShown_ = objectShown(e.ob);
        if (!lastShown_ || (!drawing_.hiddenIds.empty() && drawing_.hiddenIds.count(e.id))) continue;
        if (e.k == draw::KindLine || e.k == draw::KindPolyline) {
            straight_.clear();
            appendStraightSegments(e, find, straight_);
            emitSegments(e, straight_, out, outIds);
            continue;
        }
        ++served_;
        if (!cache_) {
            own_.clear();
            drawing_.tessellateEntity(e, own_);
            emitSegments(e, own_, out, outIds);
            continue;
        }
        const std::uint64_t h = geometryHash(e, find);
        SegmentCacheEntry& entry = (*cache_)[e.id];
        if (entry.hash != h) entry.segments.clear();
        if (entry.segments.empty()) {
            drawing_.tessellateEntity(e, entry.segments);
            entry.hash = h;
        }
        emitSegments(e, entry.segments, out, outIds);
    }
}

LineRecordRun LineRecordEmitter::run(const draw::Drawing& drawing, std::size_t at, std::size_t count, float dashScale,
                                     std::size_t roomBefore)
{
    LineRecordRun run;
    run.at = at;
    run.count = count;
    run.dashScale = dashScale;
    const draw::FlatLookup<draw::DrawPoint> pointAt(drawing.points, drawing.pointIndex, drawing.nextId);
    // In parts side by side, each from an entity on: an entity's records (and its dash phase) never span two
    // parts, so the parts joined in order are the records made in one walk. Small parts, so that the curves,
    // which make most of the records, spread over the workers.
    constexpr std::size_t kPart = 2048;
    const std::size_t parts = (count + kPart - 1) / kPart;
    std::vector<LineRecordRun> made(parts);
    parallelForEach(parts, [&](std::uint64_t part) {
        const std::size_t from = at + std::size_t(part) * kPart, to = std::min(at + count, from + kPart);
        LineRecordEmitter emitter(drawing, dashScale);
        emitter.pointAt = &pointAt;
        LineRecordRun& m = made[std::size_t(part)];
        m.lines.reserve(to - from);
        m.entityIds.reserve(to - from);
        m.starts.reserve(to - from);
        emitter.emit(from, to, m.lines, m.entityIds, m.starts, 0);
    });
    std::vector<std::size_t> offset(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p) offset[p + 1] = offset[p] + made[p].lines.size();
    run.lines.reserve(offset[parts] + roomBefore);
    run.entityIds.reserve(offset[parts] + roomBefore);
    run.lines.resize(offset[parts]);
    run.entityIds.resize(offset[parts]);
    run.starts.reserve(count);
    for (std::size_t p = 0; p < parts; ++p)
        for (std::uint32_t start : made[p].starts) run.starts.push_back(std::uint32_t(offset[p] + start));
    parallelForEach(parts, [&](std::uint64_t part) {
        LineRecordRun& m = made[std::size_t(part)];
        std::copy(m.lines.begin(), m.lines.end(), run.lines.begin() + std::ptrdiff_t(offset[part]));
        std::copy(m.entityIds.begin(), m.entityIds.end(), run.entityIds.begin() + std::ptrdiff_t(offset[part]));
        m = LineRecordRun{};
    });
    return run;
}

}  // namespace zelt

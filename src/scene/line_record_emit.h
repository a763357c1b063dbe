#pragma once
// The line records the publication makes of a run of the drawing's entities: lines and polylines straight from
// their points, the other kinds tessellated (kept by their geometry's hash when a cache is given), each record
// coloured, layered and dashed as its entity says. A pure function of the drawing (its hidden set and open
// object included) and the dash scale, so a worker may make the records of a drawing it holds, and they are the
// ones the publication would make.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scene/drawing.h"
#include "scene/line_record.h"
#include "scene/object_members.h"
#include "scene/tessellation.h"

namespace zelt {

struct SegmentCacheEntry {
    std::uint64_t hash = 0;
    std::vector<draw::Segment> segments;
};
using SegmentCache = std::unordered_map<std::uint32_t, SegmentCacheEntry>;

// The records of entities [at, at + count) made ahead, for the publication that puts that drawing in.
struct LineRecordRun {
    std::size_t at = 0, count = 0;
    float dashScale = 0;
    std::vector<LineRecord> lines;
    std::vector<std::uint32_t> entityIds;
    std::vector<std::uint32_t> starts;  // where each entity's records begin, counted from the run's first
};

// FNV-1a over what shapes an entity's tessellation (kind, flags, sizes, angles, text, points and positions).
std::uint64_t entityGeometryHash(const draw::Drawing& drawing, const draw::Entity& entity);

class LineRecordEmitter {
public:
    // `dashScale` as the publication takes it (the line-type scale, at least 0.001); `cache`, when given, keeps
    // the tessellations between publications.
    LineRecordEmitter(const draw::Drawing& drawing, float dashScale, SegmentCache* cache = nullptr);
    // Points are looked up in this table while it is set, else in the drawing's own index.
    const draw::FlatLookup<draw::DrawPoint>* pointAt = nullptr;
    // No object open and none hidden: every object is shown.
    bool everyObjectShown() const { return everyObjectShown_; }
    bool objectShown(std::uint32_t objectId) const { return everyObjectShown_ || drawing_.isObjectShown(objectId); }
    // The records of entities [from, to) appended to `out` and `outIds`; `starts` gets where each entity's
    // begin, counted from `base`.
    void emit(std::size_t from, std::size_t to, std::vector<LineRecord>& out, std::vector<std::uint32_t>& outIds,
              std::vector<std::uint32_t>& starts, std::size_t base);
    // Entities of the kinds that are tessellated, so far.
    std::size_t served() const { return served_; }
    // The records of entities [at, at + count) as a run made ahead, with room for `roomBefore` more records
    // (the records the drawing's other entities have, for an append to take them in without a copy).
    static LineRecordRun run(const draw::Drawing& drawing, std::size_t at, std::size_t count, float dashScale,
                             std::size_t roomBefore = 0);

private:
    const draw::DrawPoint* findPoint(std::uint32_t id) const;
    void emitSegments(const draw::Entity& e, const std::vector<draw::Segment>& segments, std::vector<LineRecord>& out,
                      std::vector<std::uint32_t>& outIds);
    const draw::Drawing& drawing_;
    float dashScale_;
    SegmentCache* cache_;
    bool everyObjectShown_;
    std::size_t served_ = 0;
    std::uint32_t lastObject_ = 0;
    bool lastShown_ = true;
    std::uint32_t prevEntity_ = 0;
    double phase_ = 0.0;
    std::vector<draw::Segment> straight_, own_;
};

}  // namespace zelt

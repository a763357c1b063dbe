/*
 * Answers whether a point lies inside an outline or near it without testing every segment. build
 * sorts the segments into horizontal bands by their y range, and the queries then read only the
 * bands that matter. The index keeps a pointer to the segments, not a copy, so they must outlive
 * it unchanged, or build must run again.
 */
#include "model/outline_index.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace zelt {

namespace {

bool crossesRight(const glm::dvec2& p, const PlaneSegment& s)
{
    const glm::dvec2 &a = s.a, &b = s.b;
    // One end counts as above and the other as below, so a corner shared by two segments is not
    // counted twice. The test also skips level segments, so b.y - a.y is never zero in the
    // division.
    return (p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
}

}  // namespace

void OutlineIndex::build(const PlaneSegments& segments)
{
    segments_ = &segments;
    bands_ = 0;
    offsets_.clear();
    members_.clear();
    if (segments.empty()) return;
    vmin_ = 1e300;
    vmax_ = -1e300;
    for (const auto& s : segments) {
        vmin_ = std::min({vmin_, s.a.y, s.b.y});
        vmax_ = std::max({vmax_, s.a.y, s.b.y});
    }
    // About four segments a band within limits: 20 segments give 8 bands, 400 give 100.
    bands_ = std::clamp<std::int32_t>(std::int32_t(segments.size() / 4), 8, 4096);
    inverseBand_ = vmax_ - vmin_ > 1e-12 ? double(bands_) / (vmax_ - vmin_) : 0.0;
    auto band = [&](double v) { return std::clamp<std::int32_t>(std::int32_t((v - vmin_) * inverseBand_), 0, bands_ - 1); };
    offsets_.assign(std::size_t(bands_) + 1, 0);
    // Counts go one slot ahead, so the running sum below turns offsets_[k] into the start of band
    // k. A segment reaching over bands 1 to 3 is listed in all three.
    for (const auto& s : segments)
        for (std::int32_t k = band(std::min(s.a.y, s.b.y)); k <= band(std::max(s.a.y, s.b.y)); ++k)
            ++offsets_[std::size_t(k) + 1];
    for (std::size_t k = 0; k < std::size_t(bands_); ++k) offsets_[k + 1] += offsets_[k];
    members_.resize(offsets_.back());
    std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        for (std::int32_t k = band(std::min(s.a.y, s.b.y)); k <= band(std::max(s.a.y, s.b.y)); ++k)
            members_[fill[std::size_t(k)]++] = std::uint32_t(i);
    }
}

bool OutlineIndex::contains(const glm::dvec2& p) const
{
    if (!segments_) return false;
    if (bands_ == 0) return pointInOutline(p, *segments_);
    const double k = (p.y - vmin_) * inverseBand_;
    if (!(k >= 0) || k >= double(bands_)) return false;
    const auto band = std::size_t(k);
    bool inside = false;
    // One band is enough: it lists each segment that reaches the point's height, and lists it
    // once, so no crossing is counted twice.
    for (std::uint32_t i = offsets_[band]; i < offsets_[band + 1]; ++i)
        if (crossesRight(p, (*segments_)[members_[i]])) inside = !inside;
    return inside;
}

bool OutlineIndex::isNear(const glm::dvec2& p, double distance) const
{
    if (!segments_) return false;
    if (bands_ == 0) {
        for (const auto& s : *segments_)
            if (distanceToSegment2d(p, s) <= distance) return true;
        return false;
    }
    if (vmin_ > p.y + distance || p.y - distance > vmax_) return false;
    const auto first = std::clamp<std::int64_t>(std::int64_t((p.y - distance - vmin_) * inverseBand_), 0, bands_ - 1);
    const auto last = std::clamp<std::int64_t>(std::int64_t((p.y + distance - vmin_) * inverseBand_), 0, bands_ - 1);
    // A segment may be measured again in a further band, which costs time but cannot change the
    // answer.
    for (std::int64_t band = first; band <= last; ++band)
        for (std::uint32_t i = offsets_[std::size_t(band)]; i < offsets_[std::size_t(band) + 1]; ++i)
            if (distanceToSegment2d(p, (*segments_)[members_[i]]) <= distance) return true;
    return false;
}

bool pointInOutline(const glm::dvec2& p, const PlaneSegments& segments)
{
    bool inside = false;
    for (const auto& s : segments)
        if (crossesRight(p, s)) inside = !inside;
    return inside;
}

double distanceToSegment2d(const glm::dvec2& p, const PlaneSegment& s)
{
    const glm::dvec2 d = s.b - s.a;
    const double len2 = glm::dot(d, d);
    // Clamping holds the nearest point on the segment: for (0,0) to (4,0) and p = (6,0), t is 1.5,
    // cut to 1, and the distance is 2. A segment of almost no length counts as its point a.
    const double t = len2 > 1e-18 ? std::clamp(glm::dot(p - s.a, d) / len2, 0.0, 1.0) : 0.0;
    return glm::length(p - (s.a + t * d));
}

glm::dvec2 projectToFrame(const glm::dvec3& p, const PlaneFrame& f)
{
    return {glm::dot(p - f.origin, f.u), glm::dot(p - f.origin, f.v)};
}

}  // namespace zelt

#pragma once
// The resampler's state shared by its stages (binning, fits, fill, lines).
#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "model/resample.h"

namespace zelt::resample {

inline std::uint64_t cellKey(std::int64_t i, std::int64_t j)
{
    return (std::uint64_t(std::uint32_t(i)) << 32) | std::uint32_t(j);
}

struct Cell {
    std::uint64_t key = 0;
    std::uint32_t start = 0, count = 0;       // into the binned point indices
    std::uint32_t acceptedStart = 0, acceptedCount = 0;  // into the accepted indices (fit modes)
    double median = 0;
};

struct Run {
    Run(const std::vector<OctPoint>& cloud, const ResParams& params, JobProgress* job, const ResampleFrame& frame)
        : points(cloud), p(params), progress(job), f(frame)
    {
    }
    const std::vector<OctPoint>& points;
    const ResParams& p;
    JobProgress* progress;
    ResampleFrame f;
    float s = 0.25f;
    std::vector<std::uint32_t> index;     // binned point indices, cell by cell
    std::vector<Cell> cells;              // ascending key
    std::vector<std::uint64_t> keys;      // the cells' keys, for the binary search
    std::vector<std::uint32_t> accepted;  // accepted point indices, cell by cell (fit modes)
    unsigned threads = 1;

    float h(const glm::vec3& q) const { return glm::dot(q - f.o, f.n); }
    glm::vec3 at(const OctPoint& q) const { return {q.x, q.y, q.z}; }
    glm::vec3 centre(std::int64_t i, std::int64_t j) const
    {
        return f.o + f.u * ((float(i) + 0.5f) * s) + f.v * ((float(j) + 0.5f) * s);
    }
    std::int64_t find(std::int64_t i, std::int64_t j) const { return findCellIndex(keys, cellKey(i, j)); }
    void report(float fraction) const
    {
        if (progress) progress->set(fraction);
    }
    bool cancelled() const { return progress && progress->cancelled(); }
};

// The element at n / 2 after a partial sort (the upper median for even n).
inline double medianOf(std::vector<double>& v)
{
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

inline void setPosition(ResPoint& r, const glm::vec3& q)
{
    r.x = q.x;
    r.y = q.y;
    r.z = q.z;
}
inline glm::vec3 positionOf(const ResPoint& r) { return {r.x, r.y, r.z}; }

// Stage 11 and 14 (neighbourhood fits, edge merge) and stage 13 (the fill).
bool fitSamples(Run& run, std::vector<ResPoint>& out);
void mergeSamplesToEdges(Run& run, std::vector<ResPoint>& out);
bool fillEmptyCells(Run& run, const std::vector<LimitSegment>& limits, const ResClip* clip,
                    const std::function<std::uint64_t()>& freeRamBytes, std::vector<ResPoint>& out);

}  // namespace zelt::resample

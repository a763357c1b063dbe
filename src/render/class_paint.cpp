/*
 * Blends class colours into the points of a loaded cloud and puts the own colours back. The first
 * paint saves the colours in the backup; later paints read them from there instead of from the
 * points, so a changed mix or table does not build on an earlier blend. Restoring empties the
 * backup, which makes the next paint save the colours afresh. Counting the points per class stands
 * apart and changes no point.
 */
#include "render/class_paint.h"

#include <chrono>

#include "core/parallel.h"
#include "render/class_colour_blend.h"

namespace zelt {

const ClassColourTable& defaultClassColours()
{
    static const ClassColourTable table = [] {
        static const std::uint8_t first[19][3] = {
            {160, 160, 160}, {190, 190, 190}, {150, 100, 55}, {150, 200, 90}, {90, 175, 70},  {35, 120, 45},
            {220, 120, 70},  {235, 60, 200},  {90, 200, 210}, {55, 110, 230}, {180, 160, 120}, {90, 90, 100},
            {210, 210, 120}, {200, 120, 200}, {120, 120, 220}, {160, 100, 60}, {200, 200, 60}, {120, 200, 160},
            {230, 40, 40}};
        ClassColourTable t{};
        // Three bytes a class: class 2 starts at byte 6 with 150, 100, 55.
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 3; ++k) t[std::size_t(3 * c + k)] = c < 19 ? first[c][k] : 150;
        return t;
    }();
    return table;
}

bool paintClassColours(std::span<OctPoint> points, std::span<const std::uint8_t> classes,
                       const ClassColourTable& table, float mix, std::vector<std::uint8_t>& backup,
                       ClassPaintTimes* times)
{
    if (classes.size() != points.size()) return false;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    const std::int32_t w = classBlendWeight(mix);
    // The size alone decides: 1,000 points need a backup of 3,000 bytes. A match is taken to hold
    // the own colours of these very points, so a backup from other points must be emptied before
    // this call.
    const bool reuse = backup.size() == 3 * points.size();
    const Clock::time_point start = Clock::now();
    if (!reuse) backup.resize(3 * points.size());
    const Clock::time_point sized = Clock::now();
    parallelFor(points.size(), parallelWorkerCount(points.size()), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t i = b; i < e; ++i) {
            OctPoint& p = points[i];
            std::uint8_t* own = backup.data() + 3 * i;
            if (!reuse) {
                own[0] = p.r;
                own[1] = p.g;
                own[2] = p.b;
            }
            const std::uint8_t* k = table.data() + 3 * classes[i];
            p.r = blendClassChannel(own[0], k[0], w);
            p.g = blendClassChannel(own[1], k[1], w);
            p.b = blendClassChannel(own[2], k[2], w);
        }
    });
    if (times) {
        times->allocMs = reuse ? 0.0 : ms(start, sized);
        times->blendMs = ms(sized, Clock::now());
    }
    return true;
}

void restoreOwnColours(std::span<OctPoint> points, std::vector<std::uint8_t>& backup)
{
    // A backup of another size cannot be matched to the points, so it is dropped and they keep
    // their present colours.
    if (backup.size() == 3 * points.size())
        parallelFor(points.size(), parallelWorkerCount(points.size()),
                    [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                        for (std::uint64_t i = b; i < e; ++i) {
                            points[i].r = backup[3 * i];
                            points[i].g = backup[3 * i + 1];
                            points[i].b = backup[3 * i + 2];
                        }
                    });
    backup.clear();
    backup.shrink_to_fit();
}

std::array<std::uint32_t, 256> countClassPoints(std::span<const std::uint8_t> classes,
                                                std::span<const std::uint32_t> deleteIndices)
{
    const std::uint64_t threads = parallelWorkerCount(classes.size());
    // Each chunk counts into a block of its own, so the threads need no atomic counters; the
    // blocks are added up afterwards.
    std::vector<std::array<std::uint32_t, 256>> blocks(threads);
    for (auto& block : blocks) block.fill(0);
    parallelFor(classes.size(), threads, [&](std::uint64_t chunk, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t i = b; i < e; ++i) ++blocks[chunk][classes[i]];
    });
    std::array<std::uint32_t, 256> counts{};
    for (const auto& block : blocks)
        for (int c = 0; c < 256; ++c) counts[c] += block[c];
    // Indices past the classes are skipped, and the test against 0 keeps an unsigned count from
    // wrapping to a huge number.
    for (const std::uint32_t i : deleteIndices)
        if (i < classes.size() && counts[classes[i]] > 0) --counts[classes[i]];
    return counts;
}

}  // namespace zelt

#pragma once
// The published line records: what the desktop view and the headset draw of the drawing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/vec3.hpp>

namespace zelt {

// One display line: a tessellated segment of a drawing entity.
struct LineRecord {
    glm::dvec3 a{0.0};
    glm::dvec3 b{0.0};
    std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
    char layer[32] = {};
    std::uint8_t ownColour = 0;
    std::uint8_t dashStyle = 0;
    float dashLength = 0.0f;
    float dashPhase = 0.0f;
    std::uint8_t construction = 0;
};

// The run of a line list that one publication replaced: the records before `first` stayed as they were, the
// ones from `goneEnd` on moved to start at `comeEnd`. Made while the list's generation went from
// `fromGeneration` to the next; kNone when the publication made every record anew. The drawing's entities
// changed alike: those from `entityGoneEnd` on moved to start at `entityComeEnd`; and its points, those from
// `pointGoneEnd` on moved to start at `pointComeEnd`.
struct LineRun {
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t fromGeneration = kNone;
    std::uint32_t first = 0, goneEnd = 0, comeEnd = 0;
    std::uint32_t entityFirst = 0, entityGoneEnd = 0, entityComeEnd = 0;
    std::uint32_t pointFirst = 0, pointGoneEnd = 0, pointComeEnd = 0;
};

// The records of a list that changed since something was made from it, as one stretch: records before `first`
// are those it was made from, records from `end` on are its from `baseEnd` on.
struct ChangedStretch {
    std::size_t first = 0, end = 0, baseEnd = 0;

    void reset(std::size_t count) { first = end = baseEnd = count; }
    // The records [from, goneEnd) replaced by [from, comeEnd).
    void replace(std::size_t from, std::size_t goneEnd, std::size_t comeEnd)
    {
        const std::size_t endBefore = std::max(end, goneEnd);
        const std::size_t baseEndBefore = endBefore - end + baseEnd;
        first = std::min(first, from);
        end = endBefore + comeEnd - goneEnd;
        baseEnd = baseEndBefore;
    }
    // The present index of a record it was made from; false when that record changed since.
    bool present(std::size_t base, std::size_t& index) const
    {
        if (base < first) return index = base, true;
        if (base < baseEnd) return false;
        index = base - baseEnd + end;
        return true;
    }
};

}  // namespace zelt

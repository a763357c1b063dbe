// The dimension edits of the Properties panel beyond its points and note: the tolerance frame, the association
// and the dimension breaks. Each writes the selected dimension with one undo step.
#include "scene/vr_shared.h"
#include "ui/property_edits.h"

#include <algorithm>
#include <cstring>

namespace zelt::ui {

bool setDimensionFrame(const PropertyEditContext& ctx, const Dimension& expected, const std::string& frame)
{
    // The caller joins fields that fit; a longer text is refused here too rather than cut.
    if (frame.size() >= sizeof expected.name) return false;
    return dimensionEdit(ctx, expected, [&](Dimension& dim) {
        std::memset(dim.name, 0, sizeof dim.name);
        std::memcpy(dim.name, frame.data(), frame.size());
    });
}

bool disassociateDimension(const PropertyEditContext& ctx, const Dimension& expected)
{
    return dimensionEdit(ctx, expected, [](Dimension& dim) {
        dim.refs.fill(0);
        dim.flags |= kDimDisassociated;
        dim.associatedOnce = true;
    });
}

bool reassociateDimension(const PropertyEditContext& ctx, const Dimension& expected)
{
    return dimensionEdit(ctx, expected, [](Dimension& dim) {
        dim.flags = std::uint8_t(dim.flags & ~kDimDisassociated);
        dim.associatedOnce = false;
    });
}

bool setDimensionBreak(const PropertyEditContext& ctx, const Dimension& expected, bool on)
{
    double gap = 0.1;
    {
        std::lock_guard lock(ctx.shared.dimensionsMutex);
        gap = ctx.shared.dimStyle.breakGap;
    }
    return dimensionEdit(ctx, expected, [&](Dimension& dim) {
        dim.flags = std::uint8_t(on ? dim.flags | kDimAutoBreaks : dim.flags & ~kDimAutoBreaks);
        if (on) dim.breakGap = gap;
    });
}

}  // namespace zelt::ui

#include "analysis/roads/junction_edges.h"

#include <algorithm>
#include <array>

namespace zelt::roads {

namespace {

// A kerb return or a flared mouth widens a road by a few metres; a raw edge farther out is the other road's
// side seen along it, not the mouth's.
constexpr double kMaxWidening = 3.0;

}  // namespace

void followJunctionWidening(const std::vector<double>& raw, const std::vector<std::uint8_t>& atJunction,
                            const Params& p, std::vector<double>& smooth)
{
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!atJunction[i]) continue;
        // The median of three: a single wild pick does not widen the road.
        std::array<double, 3> window{raw[i == 0 ? 0 : i - 1], raw[i], raw[std::min(n - 1, i + 1)]};
        std::sort(window.begin(), window.end());
        const double v = window[1];
        if (v > smooth[i] && v - smooth[i] <= kMaxWidening) smooth[i] = std::min(v, double(p.maxHalfWidth));
    }
}

}  // namespace zelt::roads

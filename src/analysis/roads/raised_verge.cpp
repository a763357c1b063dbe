#include "analysis/roads/raised_verge.h"

#include <cmath>

namespace zelt::roads {

std::vector<std::uint8_t> raisedVerge(const std::vector<double>& f, const std::vector<double>& riseLow, double edgeRise)
{
    std::vector<std::uint8_t> raised(f.size(), 0);
    double base = NAN;
    for (std::size_t k = 0; k < f.size(); ++k) {
        if (std::isnan(base) && !std::isnan(riseLow[k])) base = riseLow[k];
        if (std::isnan(base)) continue;
        // Back down at the road's level: the rise was a bump on the road, not its side.
        if (!(f[k] > base + edgeRise)) {
            base = NAN;
            continue;
        }
        raised[k] = 1;
    }
    return raised;
}

}  // namespace zelt::roads

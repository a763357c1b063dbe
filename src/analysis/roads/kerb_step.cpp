#include "analysis/roads/kerb_step.h"

#include "analysis/roads/kerb_edge.h"

#include <cmath>

namespace zelt::roads {

bool riseIsKerbFace(const std::vector<double>& f, const std::vector<double>& own, int k, double low, double edgeRise,
                    double maxAbove, double cs)
{
    const double up = own[std::size_t(k)] - low;
    // A point of its own decides: a bank that rises as far does so only further out.
    if (!std::isnan(up)) return up >= 2 * edgeRise && up <= maxAbove;
    return kerbStepTop(f, k, low, edgeRise, maxAbove, cs) >= 0;
}

}  // namespace zelt::roads

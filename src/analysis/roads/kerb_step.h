#pragma once
// Whether the ground's first rise beyond a change of surface is a kerb's face. A cell's own lowest point tells
// it where the cell holds one; in a sparse survey most cells before and on a kerb hold none, and the smoothed
// ground spreads the kerb's step over two samples: there the step's shape tells it.
#include <vector>

namespace zelt::roads {

// The rise at sample k (the first more than edgeRise over low, the lowest ground inward) is a kerb's face: k's own
// point stands a kerb's height (twice edgeRise, at most maxAbove) above low; or k's cell holds no point and the
// filled heights f show a kerb's step from k (kerbStepTop: sharp over sample k - 1, levelling off on the footway).
bool riseIsKerbFace(const std::vector<double>& f, const std::vector<double>& ownHeights, int k, double low,
                    double edgeRise, double maxAbove, double cellSize);

}  // namespace zelt::roads

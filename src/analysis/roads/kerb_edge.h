#pragma once
// Where a kerb ends the road. In a sparse survey most cells hold no point: the gap fill and the median of the
// ground spread the kerb's step into the road cells before it, so the smoothed ground rises a cell short of the
// kerb and the edge settles one sample early. A cell's own lowest point still tells road from kerb. And a bright
// strip just before a kerb is on the carriageway: the kerb, not the change of surface, ends the road.
#include "analysis/roads/ground_grid.h"

#include <vector>

namespace zelt::roads {

// Per sample 0 .. samples - 1 of one side (sign +1 left, -1 right) of a station: the lowest point of the sample's
// own cell over the road's plane (level at sample from on, the samples before it lying on a raised strip, falling
// crossFall per metre outward from there); NaN where the cell holds no point.
std::vector<double> ownCellHeights(const HeightGrid& grid, const Station& station, int sign, int samples, double cellSize,
                                   int from, double level, double crossFall);

// A rise at sample k that is a kerb beyond smeared into this sample: its own cell holds a point at the road's level
// (no more than edgeRise above low, the lowest ground inward), and within half a metre beyond it a cell stands up
// a kerb's height (twice edgeRise, at most maxAbove) above low.
bool riseIsSmearedKerb(const std::vector<double>& ownHeights, int k, double low, double edgeRise, double maxAbove,
                       double cellSize);

// Where a kerb's step that begins rising at sample k reaches its top, in f, the filled heights over the road's
// plane (low the lowest ground inward): k is the first sample risen more than edgeRise (k - 1 no higher), the
// ground stands a kerb's height up (twice edgeRise over sample k - 1, at most maxAbove over low) within half a
// metre of k, and it levels off there (the footway) or meets something standing higher; a bank goes on rising,
// a field's edge stands higher. -1 where the rise at k is no kerb's.
int kerbStepTop(const std::vector<double>& f, int k, double low, double edgeRise, double maxAbove, double cellSize);

// A rise at sample k that is a kerb's step spread into it by the smoothed ground: its own cell holds no point
// above the road's level (ownHeights as from ownCellHeights), and k has risen no more than half the height the
// kerb's step reaches (kerbStepTop). The step then lies beyond k's middle: k is still road.
bool riseIsSpreadKerbStep(const std::vector<double>& f, const std::vector<double>& ownHeights, int k, double low,
                          double edgeRise, double maxAbove, double cellSize);

// Whether the ground's first rise beyond a change of surface is a kerb's face: A cell's own lowest point tells
// it where the cell holds one; in a sparse survey most cells before and on a kerb hold none, and the smoothed
// ground spreads the kerb's step over two samples: there the step's shape tells it.
// The rise at sample k (the first more than edgeRise over low, the lowest ground inward) is a kerb's face: k's own
// point stands a kerb's height (twice edgeRise, at most maxAbove) above low; or k's cell holds no point and the
// filled heights f show a kerb's step from k (kerbStepTop: sharp over sample k - 1, levelling off on the footway).
bool riseIsKerbFace(const std::vector<double>& f, const std::vector<double>& ownHeights, int k, double low,
                    double edgeRise, double maxAbove, double cellSize);

// Where the surface changes at sample change but a kerb rises within 0.75 m beyond it (the first rise in f, the
// filled heights over the road's plane, at a cell that already stands a kerb's height up), the strip between is
// on the carriageway: a painted line or a gutter's concrete before the kerb, however bright the kerb and the
// footway behind it. The sample where the kerb rises, or 0 when no kerb follows so.
int kerbAfterSurfaceChange(const std::vector<double>& f, const std::vector<double>& ownHeights, int change, double edgeRise,
                           double maxAbove, double cellSize);

}  // namespace zelt::roads

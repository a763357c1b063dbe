#pragma once
// The part of a set of limit lines that closes: the only part that can bound an area, since counting crossings
// over an open line makes everything on one side of it "inside".
#include <vector>

#include "model/resample.h"

namespace zelt {

// The segments that lie on closed loops, in their given order: a chain that ends open is taken away end by end
// (ends within the join tolerance of the face outline, 1 % of the mean length and at least 1 mm, are one
// point); segments of no length bound nothing and go too.
std::vector<LimitSegment> closedLoopLines(const std::vector<LimitSegment>& segments);

}  // namespace zelt

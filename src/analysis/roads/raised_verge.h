#pragma once
// Ground beyond a low rise at the road's side that stays up: a verge or a field as flat as the road but above
// it (a lane worn into its field). Its samples pass every test of road, yet they are not the road's ground and
// do not count as road lying just outside an edge.
#include <cstdint>
#include <vector>

namespace zelt::roads {

// f: the filled residual heights over the road's plane across one side, sample by sample; riseLow: at a sample
// where the ground rose more than edgeRise above its lowest point inward, that lowest point, else NaN. A sample
// is raised from such a rise on for as long as the ground stays more than edgeRise above that lowest point.
std::vector<std::uint8_t> raisedVerge(const std::vector<double>& f, const std::vector<double>& riseLow, double edgeRise);

}  // namespace zelt::roads

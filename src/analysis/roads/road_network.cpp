/*
 * Turns drawn centre segments into chains, junction points and evenly spaced stations.
 * buildCentreNetwork first sorts out the chain ends by how many lines share them, then walks the
 * kept chains by cumulative length, which pointAtLength interpolates in. Chains and station lists
 * are pushed in the same order, so net has to come in empty for stations[i] to belong to
 * chains[i].
 */
#include "analysis/roads/road_network.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelt::roads {

namespace {

double length2d(const Polyline& p)
{
    double sum = 0;
    for (std::size_t i = 1; i < p.size(); ++i) sum += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    return sum;
}

}  // namespace

std::array<double, 2> pointAtLength(const Polyline& p, const std::vector<double>& c, double total, double s)
{
    s = std::clamp(s, 0.0, total);
    const std::size_t n = p.size();
    // The first vertex strictly past s, so the span has a length even where vertices repeat; s ==
    // total runs off the end and is pulled back to the last vertex. With c = {0, 4, 10} and s = 7,
    // k is 2, j is 1 and t is 0.5.
    std::size_t k = std::size_t(std::upper_bound(c.begin(), c.end(), s) - c.begin());
    k = std::min(k, n - 1);
    const std::size_t j = k == 0 ? 0 : k - 1;
    const double t = c[k] > c[j] ? (s - c[j]) / (c[k] - c[j]) : 0;
    return {p[j].x + t * (p[k].x - p[j].x), p[j].y + t * (p[k].y - p[j].y)};
}

bool buildCentreNetwork(const std::vector<Segment>& segments, const Params& params, CentreNetwork& net, Result& result,
                        std::string& error)
{
    std::vector<Polyline> lines;
    if (!chainSegments(segments, lines)) {
        error = "no centre lines";
        return false;
    }
    // Ends are matched to the millimetre, and lines too short to become chains count too. A closed
    // line adds both ends to one key, so it gets 2 there, not 1.
    std::unordered_map<std::uint64_t, std::int32_t> tally;
    for (const Polyline& l : lines)
        if (l.size() >= 2) ++tally[millimetreKey(l.front().x, l.front().y)], ++tally[millimetreKey(l.back().x, l.back().y)];
    const double step = params.stationStep;
    std::vector<std::array<double, 2>> junctions;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Polyline& l = lines[i];
        if (l.size() < 2 || length2d(l) < 2 * step) continue;
        CentreChain chain{l};
        const bool loop = millimetreKey(l.front().x, l.front().y) == millimetreKey(l.back().x, l.back().y);
        for (int end = 0; end < 2; ++end) {
            const Point3& p = end == 0 ? l.front() : l.back();
            const std::int32_t d = tally[millimetreKey(p.x, p.y)];
            bool joins = false;
            if (d == 1)
                for (std::size_t j = 0; j < lines.size() && !joins; ++j) {
                    if (j == i) continue;
                    for (std::size_t k = 1; k < lines[j].size() && !joins; ++k)
                        joins = pointSegmentDistance(p.x, p.y, lines[j][k - 1], lines[j][k]) <= params.joinReach;
                }
            const bool isFree = d == 1 && !joins && !loop;
            (end == 0 ? chain.freeStart : chain.freeEnd) = isFree;
            // Three lines meeting can push the same point three times; the sort below brings the
            // copies together for the 1 mm test.
            if (d >= 3 || (d == 1 && joins)) junctions.push_back({p.x, p.y});
        }
        net.chains.push_back(std::move(chain));
    }
    std::sort(junctions.begin(), junctions.end());
    for (const auto& j : junctions)
        if (net.junctions.empty() || std::hypot(j[0] - net.junctions.back()[0], j[1] - net.junctions.back()[1]) >= 0.001)
            net.junctions.push_back(j);
    if (net.chains.empty()) {
        error = "the centre lines are too short";
        return false;
    }
    result.roads = net.chains.size();
    result.junctions = net.junctions.size();
    result.openEnds = 0;
    for (const CentreChain& c : net.chains) result.openEnds += std::uint64_t(c.freeStart) + std::uint64_t(c.freeEnd);

    for (const CentreChain& chain : net.chains) {
        const Polyline& p = chain.points;
        std::vector<double> c(p.size(), 0.0);
        for (std::size_t i = 1; i < p.size(); ++i) c[i] = c[i - 1] + std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
        const double total = c.back();
        std::vector<Station> stations;
        for (long k = 0;; ++k) {
            // Stations sit in the middle of their steps: a 10 m chain with a 1 m step gets s = 0.5
            // to 9.5.
            const double s = step / 2 + double(k) * step;
            if (s > total - step / 2 + 1e-9) break;
            const auto at = pointAtLength(p, c, total, s);
            // pointAtLength clamps, so near an end the direction comes from a one-sided stretch:
            // at s = 0.5 with a reach of 6 it runs from 0 to 6.5.
            const auto a = pointAtLength(p, c, total, s - params.tangentReach);
            const auto b = pointAtLength(p, c, total, s + params.tangentReach);
            const double vx = b[0] - a[0], vy = b[1] - a[1], len = std::hypot(vx, vy);
            if (len < 1e-9) continue;
            stations.push_back({s, at[0], at[1], vx / len, vy / len});
        }
        net.stations.push_back(std::move(stations));
    }
    return true;
}

}  // namespace zelt::roads

/*
 * Turns pair solutions into proposed world placements of a scan and keeps them in BlockRounds.
 * After reset has indexed the edges, the caller sets the current scan, neighbour, direction and
 * station point, and addBlockStart chains the pair's pose onto the neighbour's world pose.
 * Proposals that land together merge into one start with more support. The other functions compare
 * poses, test edges against the block and rank checked starts.
 */
#include "registration/block_starts.h"

#include <algorithm>
#include <cmath>

namespace zelt {

namespace {

constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;

}  // namespace

// Refused edges count too as long as they hold solutions. When two edges join the same scans,
// emplace keeps the first. The values are positions, so the edges must not be reordered while the
// index is in use.
EdgeIndex indexEdgesWithSolutions(const std::vector<PairEdge>& edges)
{
    EdgeIndex index;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const PairEdge& e = edges[k];
        if (e.solutions.empty()) continue;
        index.emplace(std::make_pair(std::min(e.a, e.b), std::max(e.a, e.b)), k);
    }
    return index;
}

const PairEdge* findEdge(const EdgeIndex& index, const std::vector<PairEdge>& edges, std::int32_t a, std::int32_t b)
{
    const auto it = index.find({std::min(a, b), std::max(a, b)});
    return it == index.end() ? nullptr : &edges[it->second];
}

// Keeps a pointer to the state, which must outlive the rounds. The edges have to be complete by
// now, as later ones would be missing from the index.
void BlockRounds::reset(BlockSearchState& state)
{
    search = &state;
    const std::size_t n = state.scans.size();
    placed.assign(n, 0);
    waiting.assign(n, 0);
    world.assign(n, kIdentityPose);
    placingNeighbour.assign(n, -1);
    placingStart.assign(n, -1);
    reach.assign(n, 5.0);
    scanEdges.assign(n, {});
    starts.clear();
    scanStarts.assign(n, {});
    proposals.clear();
    edgeIndex = indexEdgesWithSolutions(state.edges);
    specs.clear();
    references.clear();
    referenceIcp = state.params.icp;
    referenceIcp.maxPoints = state.params.refMaxPoints;
    memberIcp = state.params.icp;
    memberIcp.evalOnly = true;
}

std::array<double, 3> BlockRounds::station(std::size_t i) const
{
    return stationPosition(search->scans[i], search->maps[i]);
}

// The distance is taken at a given point because a small turn moves far points a lot: 1 degree
// about a centre 50 m away shifts the point by about 0.87 m.
double poseDifferenceAt(const Pose4& a, const Pose4& b, const std::array<double, 3>& point, double& distance,
                        double& angle)
{
    distance = pointDistance(transformPoint(a, point), transformPoint(b, point));
    angle = poseAngle(poseMultiply(poseInverse(a), b)) * kDegPerRad;
    return angle;
}

Pose4 edgePoseToward(const PairEdge& edge, std::size_t solution, std::int32_t from, std::int32_t to)
{
    const Pose4& pose = edge.solutions[solution].pose;
    return from == edge.b && to == edge.a ? pose : poseInverse(pose);
}

// inverse(world a) * world b maps b into a, the direction of the edge's own pose. Both scans must
// be placed, since an unplaced one still holds the identity and would give a meaningless
// comparison.
bool edgeAgreesWithBlock(const BlockRounds& rounds, const PairEdge& edge, const Pose4& pose)
{
    const Pose4 rel = poseMultiply(poseInverse(rounds.world[std::size_t(edge.a)]), rounds.world[std::size_t(edge.b)]);
    double distance = 0, angle = 0;
    poseDifferenceAt(pose, rel, rounds.station(std::size_t(edge.b)), distance, angle);
    const SearchParams& p = rounds.search->params;
    return distance <= p.agreeDistance && angle <= p.agreeAngle;
}

void addBlockStart(BlockRounds& rounds, std::int32_t hypothesis, std::int32_t kind, const Pose4& pose)
{
    // Each triple of scan, neighbour and hypothesis counts once, so offering it again in a later
    // round cannot raise a start's support.
    if (!rounds.proposals.insert({rounds.scan, rounds.neighbour, hypothesis}).second) return;
    const Pose4 relative = rounds.scanIsB ? pose : poseInverse(pose);
    const Pose4 start = poseMultiply(rounds.world[std::size_t(rounds.neighbour)], relative);
    std::vector<std::size_t>& own = rounds.scanStarts[std::size_t(rounds.scan)];
    for (const std::size_t d : own) {
        BlockStart& earlier = rounds.starts[d];
        // A refused start is never checked again: a proposal merged into it would be lost, though it may come
        // from a neighbour that sees far more of the scan than the one whose proposal was refused.
        if (earlier.verified && !earlier.accepted) continue;
        double distance = 0, angle = 0;
        poseDifferenceAt(earlier.startPose, start, rounds.stationPoint, distance, angle);
        // Both limits must hold. If scan 3 proposed the start, a close proposal from scan 5 raises
        // its support from 1 to 2, while another from scan 3 is dropped without effect.
        if (distance < 0.5 && angle < 3) {
            if (earlier.neighbour != rounds.neighbour) ++earlier.support;
            return;
        }
    }
    BlockStart s;
    s.scan = rounds.scan;
    s.neighbour = rounds.neighbour;
    s.hypothesis = hypothesis;
    s.kind = kind;
    s.support = 1;
    s.startPose = start;
    s.freeSpaceRefused = rounds.freeSpaceRefused;
    // The index is taken before the push, when the size equals the position the new start will
    // get.
    own.push_back(rounds.starts.size());
    rounds.starts.push_back(std::move(s));
}

bool refusedWithoutItsProposer(const BlockRounds& rounds, const BlockStart& start)
{
    if (!start.verified || start.accepted) return false;
    if (start.reason != "overlap" && start.reason != "structure overlap" && start.reason != "structure points")
        return false;
    const auto spec = rounds.specs.find(start.referenceUsed);
    if (spec == rounds.specs.end()) return false;
    const std::vector<std::int32_t>& members = spec->second.members;
    return std::find(members.begin(), members.end(), start.neighbour) == members.end();
}

// Mode 3 weighs structure by colour: colour 0.6 gives 0.8, so a structure share of 0.5 scores 0.4.
// Colour not measured (-1.5 or less) counts as 0.5 and gives 0.75; a negative correlation counts
// as 0. The floor under memberRmse keeps the division finite at zero.
double blockStartScore(const BlockStart& start, std::int32_t mode)
{
    switch (mode) {
    case 1:
    case 4: return 1 / std::max(start.memberRmse, 1e-6);
    case 2: return start.result.matchedFraction;
    case 3: {
        const double c = start.memberColour > -1.5 ? std::clamp(start.memberColour, 0.0, 1.0) : 0.5;
        return (c * 0.5 + 0.5) * start.result.structureFraction;
    }
    default: return start.result.structureFraction;
    }
}

}  // namespace zelt

#include "registration/block_reference.h"

#include <cmath>

#include "registration/icp_register.h"
#include "registration/search_params.h"
#include "registration/voxel_sampling.h"

namespace zelt {

namespace {

// What the refined start breaks of the free space of its reference's members: per member the share of the
// scan's points in front of what the member's scanner saw and the reverse, kept for the member whose pair gate
// (by the two scans' kinds) comes nearest to failing, and whether any member's gate fails.
struct StartFreeSpace {
    double inMember = -1, inScan = -1;
    bool fails = false;
};

StartFreeSpace startFreeSpace(const BlockRounds& rounds, const BlockStart& start, const std::vector<std::int32_t>& members)
{
    StartFreeSpace out;
    const BlockSearchState& state = *rounds.search;
    const SearchParams& p = state.params;
    const std::size_t scan = std::size_t(start.scan);
    // With the test off nothing reads the shares: they are not measured.
    if (!p.freeSpaceTest || !state.spheresBuilt || !state.spheres[scan].reliable) return out;
    const bool kindsUsable = p.scanKinds.size() == state.scans.size();
    const std::size_t cap = std::size_t(p.freeSpacePoints);
    for (const std::int32_t member : members) {
        const std::size_t t = std::size_t(member);
        if (!state.spheres[t].reliable) continue;
        const Pose4 intoMember = poseMultiply(poseInverse(rounds.world[t]), start.refinedPose);
        const double inMember = freeSpaceViolation(state.spheres[t], *state.scans[scan].points, intoMember,
                                                   p.freeSpaceMargin, p.freeSpaceRelMargin, cap).share;
        const double inScan = freeSpaceViolation(state.spheres[scan], *state.scans[t].points, poseInverse(intoMember),
                                                 p.freeSpaceMargin, p.freeSpaceRelMargin, cap).share;
        const FreeSpaceGate gate = freeSpaceGate(p, p.useGateS, kindsUsable ? p.scanKinds[t] : 0,
                                                 kindsUsable ? p.scanKinds[scan] : 0);
        out.fails = out.fails || freeSpaceGateFails(p, gate, inMember, inScan);
        if (std::max(inMember, inScan) > std::max(out.inMember, out.inScan)) out.inMember = inMember, out.inScan = inScan;
    }
    return out;
}

// How far the registration carried the scan's station from where the start put it.
double stationDrift(const BlockStart& start, const std::array<double, 3>& station)
{
    return pointDistance(transformPoint(start.refinedPose, station), transformPoint(start.startPose, station));
}

// The start check's registration held near its start: only the finest level (gate 0.15 m with the search's
// defaults), so no correspondence is sought further than that from where the start put a point. With the 0.5 m
// level as well a true start still crept 3 m along the walls of a reference that sees little of its room.
constexpr double kHeldGate = 0.2;
IcpParams heldIcp(const IcpParams& params)
{
    IcpParams held = params;
    held.widestGate = kHeldGate;
    return held;
}

}  // namespace

void buildBlockReference(BlockRounds& rounds, const std::string& key)
{
    const BlockSearchState& state = *rounds.search;
    if (state.cancelled()) return;
    const ReferenceSpec& spec = rounds.specs.at(key);
    BlockReference& out = rounds.references.at(key);
    bool useTags = !spec.members.empty();
    for (const std::int32_t m : spec.members)
        if (state.sampleTags[std::size_t(m)].size() * 3 != state.samples[std::size_t(m)].size()) useTags = false;
    // The members' normals face their own scanners, placed in the block: without that, a room scan refined
    // against scans from outside the house slides through a wall onto its outer face.
    IcpViewpoints members;
    for (const std::int32_t m : spec.members) {
        const auto& station = state.scans[std::size_t(m)].station;
        if (!std::isfinite(station[0]) || !std::isfinite(station[1]) || !std::isfinite(station[2])) {
            members.scanners.clear();
            break;
        }
        members.scanners.push_back(transformPoint(rounds.world[std::size_t(m)], station));
    }
    const bool oriented = !members.scanners.empty();
    const double reach = (spec.radius + 1) * (spec.radius + 1);
    std::vector<float> points;
    std::vector<std::uint8_t> tags;
    std::vector<std::uint32_t> memberOf;
    for (std::size_t j = 0; j < spec.members.size(); ++j) {
        const std::size_t m = std::size_t(spec.members[j]);
        const std::vector<float>& sample = state.samples[m];
        const Pose4& world = rounds.world[m];
        for (std::size_t i = 0; i < sample.size() / 3; ++i) {
            const auto q = transformPoint(world, {sample[3 * i], sample[3 * i + 1], sample[3 * i + 2]});
            const double dx = q[0] - spec.centreX, dy = q[1] - spec.centreY, dz = q[2] - spec.centreZ;
            if (dx * dx + dy * dy + dz * dz > reach) continue;
            points.insert(points.end(), {float(q[0]), float(q[1]), float(q[2])});
            if (useTags) tags.push_back(state.sampleTags[m][i]);
            memberOf.push_back(std::uint32_t(j));
        }
    }
    const SearchParams& p = state.params;
    std::vector<std::uint32_t> kept;
    voxelSampleIndices(points, p.prepVoxel, std::size_t(p.refMaxPoints), kept);
    std::vector<float> sampled;
    std::vector<std::uint8_t> sampledTags;
    sampled.reserve(3 * kept.size());
    for (const std::uint32_t i : kept) {
        sampled.insert(sampled.end(), &points[3 * std::size_t(i)], &points[3 * std::size_t(i)] + 3);
        if (useTags) sampledTags.push_back(tags[i]);
        if (oriented) members.scannerOf.push_back(memberOf[i]);
    }
    prepareCloud(sampled, rounds.referenceIcp, out.cloud, useTags ? &sampledTags : nullptr, nullptr,
                 oriented ? &members : nullptr);
    out.memberCount = std::int64_t(spec.members.size());
}

void verifyBlockStart(BlockRounds& rounds, BlockStart& start)
{
    BlockSearchState& state = *rounds.search;
    if (state.cancelled()) return;
    const SearchParams& p = state.params;
    const BlockReference& reference = rounds.references.at(start.referenceKey);
    const ReferenceSpec& spec = rounds.specs.at(start.referenceKey);
    const std::size_t scan = std::size_t(start.scan);
    start.verified = true;
    start.accepted = false;
    start.referenceUsed = start.referenceKey;
    start.memberCount = std::uint32_t(reference.memberCount);
    start.reason.clear();
    start.stationDistance = 1e9;

    start.result = RegResult{};
    icpRegister(reference.cloud, state.clouds[scan], start.startPose, p.icp, &start.result, state.cancel);
    start.refinedPose = start.result.transform;
    const auto station = rounds.station(scan);
    if (start.result.ok && stationDrift(start, station) > p.maxIcpDrift) {
        // The wide first gates matched the scan to walls a room away, which a reference may hold far more of
        // than of the scan's own place: the start is judged by a registration that stays near it.
        RegResult held;
        icpRegister(reference.cloud, state.clouds[scan], start.startPose, heldIcp(p.icp), &held, state.cancel);
        if (held.ok) {
            start.result = std::move(held);
            start.refinedPose = start.result.transform;
        }
    }
    if (!start.result.ok) {
        start.reason = start.result.error.empty() ? "no pose" : start.result.error;
        return;
    }
    if (start.result.matchedFraction < p.startMinOverlap) return void(start.reason = "overlap");
    if (start.result.structureFraction < p.startMinStructureOverlap) return void(start.reason = "structure overlap");
    if (start.result.structureMatched < p.minStructurePoints) return void(start.reason = "structure points");

    double matchedSum = 0, squaredSum = 0, colourWeight = 0, colourSum = 0;
    std::int32_t strong = 0;
    for (const std::int32_t t : spec.members) {
        RegResult member;
        const Pose4 from = poseMultiply(poseInverse(rounds.world[std::size_t(t)]), start.refinedPose);
        icpRegister(state.clouds[std::size_t(t)], state.clouds[scan], from, rounds.memberIcp, &member, state.cancel);
        if (!member.ok || member.matched < 30) continue;
        matchedSum += member.matched;
        squaredSum += member.rmse * member.rmse * member.matched;
        if (member.structureMatched >= 300) ++strong;
        if (member.tagCorrelation > -1.5) {
            colourWeight += member.matched;
            colourSum += member.matched * member.tagCorrelation;
        }
    }
    start.matched = std::int32_t(matchedSum);
    start.strongMembers = strong;
    start.memberRmse = matchedSum > 0 ? std::sqrt(squaredSum / matchedSum) : 1e9;
    start.memberColour = colourWeight > 0 ? colourSum / colourWeight : -2;
    if (matchedSum < 30) return void(start.reason = "no overlap at the members");
    if (start.memberRmse > p.startMaxRmse) return void(start.reason = "rmse");

    if (stationDrift(start, station) > p.maxIcpDrift)
        return void(start.reason = "the ICP left the hypothesis");
    const SearchScan& own = state.scans[scan];
    if (!std::isnan(own.station[0])) {
        const auto placedAt = transformPoint(start.refinedPose, own.station);
        for (std::size_t k = 0; k < state.scans.size(); ++k) {
            if (!rounds.placed[k] || std::isnan(state.scans[k].station[0])) continue;
            start.stationDistance =
                std::min(start.stationDistance, pointDistance(placedAt, transformPoint(rounds.world[k], state.scans[k].station)));
        }
    }
    if (p.stationClearance > 0 && p.stationClearance > start.stationDistance)
        return void(start.reason = "landed on another station");
    const StartFreeSpace freeSpace = startFreeSpace(rounds, start, spec.members);
    start.freeSpaceA = freeSpace.inMember;
    start.freeSpaceB = freeSpace.inScan;
    // Only an accepted pair solution has passed the gate: a hypothesis refused for any reason, or never checked,
    // comes back with a pose the gate never judged.
    if ((start.freeSpaceRefused || start.kind != 1) && freeSpace.fails) {
        state.freeSpaceRejections.fetch_add(1);
        return void(start.reason = "free space");
    }
    start.accepted = true;
}

}  // namespace zelt

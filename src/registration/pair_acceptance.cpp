#include "registration/pair_acceptance.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstdlib>

#include "registration/search_params.h"

namespace zelt {

namespace {

std::int32_t lookup(const CloudMap<std::int32_t>* map, std::uint64_t id, std::int32_t none)
{
    if (!map) return none;
    const auto it = map->find(id);
    return it == map->end() ? none : it->second;
}

// The global search's gates: the survey-order gates for an indoor pair with setup numbers, then its minimums.
bool acceptedByGlobalSearchGates(const RegPair& p, const AcceptanceInputs& in)
{
    const SearchParams& sp = defaultSearchParams();
    const PairResult& r = p.result;
    const bool indoor = in.mostlyIndoor || (lookup(in.classified, p.A, 0) == 1 && lookup(in.classified, p.B, 0) == 1);
    const std::int32_t setupA = lookup(in.setupNumbers, p.A, -1), setupB = lookup(in.setupNumbers, p.B, -1);
    if (in.settings->surveyOrderGates && indoor && setupA >= 0 && setupB >= 0) {
        const bool near = std::abs(setupA - setupB) <= sp.farPairGap;
        if (near || in.surveyOrderKnown) {
            const double minFit = near ? sp.nearMinOverlap : sp.farMinOverlap;
            const double rmseFactor = near ? sp.nearRmseFactor : sp.farRmseFactor;
            const double minStruct = near ? sp.nearMinStructureOverlap : sp.farMinStructureOverlap;
            const double colourGate = near ? sp.nearMinColour : sp.farMinColour;
            const double colour = resultColourAgreement(r);
            if (r.fitness < minFit) return false;
            if (resultHasStruct(r) && r.fit_struct < minStruct) return false;
            if (r.rmse_m > rmseFactor * sp.maxRmse) return false;
            if (colourGate > -1.5 && colour > -1.5 && colour < colourGate) return false;
        }
    }
    return resultStructurePoints(r) >= sp.minStructurePoints && r.rmse_m <= sp.maxRmse && r.fitness >= sp.minOverlap &&
           (!resultHasStruct(r) || r.fit_struct >= sp.minStructureOverlap);
}

// The fit's shift information (the translation block of its information) along its second strongest direction,
// as a share of the whole. Fits of a station seeing only a blank wall to the rooms of a generated house held
// 0.01-0.05 of it, wherever their starts slid the wall to; every pair the passes accepted on the generated houses
// and sites, 0.16 and more (a pair through a doorway, weak along one direction only, 0.45).
constexpr double kLeastSecondShiftShare = 0.08;

}  // namespace

bool fitPinsOneShiftOnly(const PairResult& r)
{
    Eigen::Matrix3d shift;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) shift(a, b) = r.information[std::size_t((3 + a) * 6 + 3 + b)];
    const Eigen::Vector3d strength =
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(shift, Eigen::EigenvaluesOnly).eigenvalues();  // ascending
    const double whole = strength.sum();
    return whole > 0 && strength(1) < kLeastSecondShiftShare * whole;
}

bool pairFailsFreeSpaceGate(const AcceptanceInputs& in, std::uint64_t a, std::uint64_t b, double shareB, double shareA)
{
    const SearchParams& sp = defaultSearchParams();
    const FreeSpaceGate gate = freeSpaceGate(sp, in.mostlyIndoor, lookup(in.kinds, b, 0), lookup(in.kinds, a, 0));
    return freeSpaceGateFails(sp, gate, shareB, shareA);
}

bool pairAccepted(const RegPair& p, const AcceptanceInputs& in)
{
    const RegSettings& s = *in.settings;
    const PairResult& r = p.result;
    if (p.status != kPairPose) return false;
    if (p.useOverride == 0 || p.useOverride == 1) return p.useOverride == 1;
    if (fitPinsOneShiftOnly(r)) return false;
    if (s.freeSpaceGate && pairFailsFreeSpaceGate(in, p.A, p.B, resultFreeSpaceB(r), resultFreeSpaceA(r))) return false;
    if (s.runOffGates()) {
        const double turn = double(s.maxTurn) * M_PI / 180.0;
        if (p.move_m > std::sin(turn) * p.station_dist_m + s.maxMove) return false;
        if (p.rot_orig_deg > s.maxTurn) return false;
        if (s.stationSeparation > 0 && p.land_m < s.stationSeparation) return false;
    }
    if (in.blockPlaced && s.levelledIcp()) return acceptedByGlobalSearchGates(p, in);
    if (resultHasStruct(r) && !(r.fit_struct >= s.minStructureOverlap && resultStructurePoints(r) >= s.minStructurePoints))
        return false;
    return r.rmse_m <= s.maxRmse && r.fitness >= s.minFitness && r.margin >= s.minMargin &&
           (!s.requireConfident || r.confident);
}

}  // namespace zelt

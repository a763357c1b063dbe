#pragma once
// After the landed check, the clouds it did not blame for breaking the free space solved again with only the
// pairs among them. A pair fitted between a right cloud and one laid metres wrong agrees with the wrong one, so a
// solve that took it pulls the right clouds centimetres off their own pairs; without it they land where those
// put them. The blamed clouds stay where they are. A run solves on a job of the pool (see solve_stage.h) and puts
// the solve in here; the one-go forms below solve on the calling thread.
#include <cstdint>
#include <vector>

namespace zelt {

struct PoseSolveWork;
struct RegistrationPart;

// Puts in a solve of the used pairs among the clouds not in `blamed` (poseSolveWork with them apart): moves the
// clouds the fixed cloud reaches through them to where those pairs put them (in the run's undo step); returns how
// many it moved.
int putSolveApartIn(RegistrationPart& reg, const PoseSolveWork& solved, const std::vector<std::uint64_t>& blamed);

// In one go: that solve and its landing. Nothing moves when nothing is blamed.
int solveApartFromBlamed(RegistrationPart& reg, const std::vector<std::uint64_t>& blamed);

// True when the loops tell a pair the last solve used off (pairs_off_their_loops.h, on the pairs' own fits) among
// the clouds not in `blamed`, where the clouds stand: the solve apart is then worth its time without a blamed
// cloud too.
bool anyPairOffTheLoops(const RegistrationPart& reg, const std::vector<std::uint64_t>& blamed);

// The same solve, also when nothing is blamed: after the pairs' fits changed (the range stretch taken out).
int solveAgainApartFrom(RegistrationPart& reg, const std::vector<std::uint64_t>& blamed);

}  // namespace zelt

#pragma once
// Whether a registered pair becomes an edge of the pose graph: the hand override, a fit that pins one shift only,
// the free-space gate, the run-off gates, after a global search its own gates (with the survey-order gates), else
// the thresholds of the settings. The one test every workflow that turns pairs into edges uses.
#include <cstdint>

#include "registration/reg_pair.h"
#include "registration/reg_settings.h"

namespace zelt {

struct AcceptanceInputs {
    const RegSettings* settings = nullptr;
    bool mostlyIndoor = false;      // at least 80 % of the classified picked clouds are indoor
    bool blockPlaced = false;       // the clouds were placed by a global search
    bool surveyOrderKnown = false;  // the setup numbers come from scan times
    const CloudMap<std::int32_t>* kinds = nullptr;       // each cloud's scan kind (the user's choice, else the classified one)
    const CloudMap<std::int32_t>* classified = nullptr;  // the classified kind of the clouds Find pairs classified
    const CloudMap<std::int32_t>* setupNumbers = nullptr;
};

// True when the pair's free-space shares (B's points in A's free space, A's in B's) break the gate of the two
// clouds: S for a mostly-indoor job, else L when either is outdoor, else M.
bool pairFailsFreeSpaceGate(const AcceptanceInputs& in, std::uint64_t a, std::uint64_t b, double shareB, double shareA);
bool pairAccepted(const RegPair& pair, const AcceptanceInputs& in);

// True when the fit pins the shift across one direction only: its matched surfaces all face one way (a blank
// wall), sliding along them costs it nothing, and wherever its start left it the pair cannot place one cloud from
// the other. A fit without information is not judged.
bool fitPinsOneShiftOnly(const PairResult& r);

}  // namespace zelt

#pragma once
// The check of the block a Register and solve (or a Global register) lands, once its last pass is solved: every
// placed cloud against every other placed scanner's free space, then how closely the pairs the solve used pin
// each station. A cloud blamed for breaking the pairs' gate (named with the stations it moved together with),
// one whose half turn about its own scanner the free space cannot tell from its pose, one placed only through
// blamed ones, or one pinned less closely than a solved station must lie is marked suspect instead of solved, and
// the solve's note names it with its reason (kept per cloud for the Clouds table).
namespace zelt {

class RegistrationPart;

// Appends its sentence to the solve note; marks the suspect clouds (solve state 4).
void checkLandedBlock(RegistrationPart& reg);

}  // namespace zelt

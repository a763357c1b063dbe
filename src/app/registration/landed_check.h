#pragma once
// The check of the block a Register and solve (or a Global register) lands, once its last pass is solved: every
// placed cloud against every other placed scanner's free space. A cloud blamed for breaking the pairs' gate is
// marked suspect instead of solved, and the solve's note names it with what it breaks.
namespace zelt {

class RegistrationPart;

// Appends its sentence to the solve note; marks the blamed clouds suspect (solve state 4).
void checkLandedBlock(RegistrationPart& reg);

}  // namespace zelt

#pragma once
// The landing of a finished refine past its report: the refusal when a cloud it read was moved meanwhile, and the
// corrections applied (one undo group, the links rewritten, the sentence), also when the user answers Apply
// anyway to a refine that made the fit worse.
namespace zelt {

struct RegistrationPart;

// True (and says so) when a cloud the refine read no longer has the pose it read: nothing is applied.
bool refuseMovedRefine(RegistrationPart& part);
void landRefineCorrections(RegistrationPart& part);
// The refine that waits for the user's answer: applied (after the moved check), or its poses kept.
void applyWaitingRefine(RegistrationPart& part);
void keepPosesOfWaitingRefine(RegistrationPart& part);

}  // namespace zelt

#pragma once
// The session's input and tool work within one frame: before the poses (buttons, rings, the guide gesture) and
// after them (the work plane, snapping, the bound actions, the marker list).
namespace zelt {

struct VrSession;

void runControllerInput(VrSession& session);
void runToolStepFrame(VrSession& session);

}  // namespace zelt

#pragma once
// Create Face from the lines selected in the headset: the lines ordered into one closed loop, the loop's
// missing edges added as lines, the face appended; one undo step for both.
#include "render/face_loop.h"
#include "scene/dimension.h"
#include "scene/drawing.h"

#include <string>
#include <vector>

namespace zelt {

class VrShared;

struct VrSession;

// The message to show: the loop builder's error, or "Face created (N vertices)".
std::string vrCreateFace(VrSession& session);

// The loop's edges that no segment of the drawing covers (within the loop's tolerance, either direction),
// added as lines; true when one was added.
bool addMissingFaceEdges(draw::Drawing& drawing, const FaceLoop& loop, const char* layer, const std::uint8_t* rgba);

// Copies of the shared lists, each under its own mutex (the surfaces' is the undo stack's snapshotSurfaces).
std::vector<Face> snapshotFaces(VrShared& shared);
std::vector<Dimension> snapshotDimensions(VrShared& shared);

}  // namespace zelt

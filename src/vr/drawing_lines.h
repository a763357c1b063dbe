#pragma once
// The drawing's lines and hatch lines in the headset: the line records other threads queue for the session,
// the two-way exchange of the line selection with the desktop, and the tubes and thin lines rebuilt from the
// published line records whenever one of the rebuild key's values changes.
#include "scene/layer.h"
#include "scene/line_record.h"
#include "vr/line_inputs.h"
#include "vr/session_record.h"

#include <cstdint>
#include <vector>

namespace zelt {

// h = count, then h = v + 1 + h x 1,000,003 for each selected index in order (wrapping).
std::uint64_t lineSelectionHash(const std::vector<std::int32_t>& selection);
// The tube radius of the drawing's lines for a line thickness, in cloud metres.
float lineTubeRadius(float lineThickness);

// Queued line records become one commit.
void serveLineQueue(VrSession& session);
// The desktop's selection changes come in, the session's own go out; a desktop change is never overwritten.
void exchangeLineSelection(VrSession& session);
// Rebuilds the tubes and thin lines when the key changed; true when it rebuilt.
bool rebuildDrawingLines(VrSession& session);

// What a rebuild draws, without the session (VrLineInputs): tubes into `tubes` (within their budget) and thin-line
// vertices into `thin` (within theirs).
void buildLineGeometry(const VrLineInputs& in, std::vector<VrVertex>& tubes, std::vector<VrVertex>& thin);

}  // namespace zelt

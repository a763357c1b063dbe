#pragma once
// The overlays of the scene build: the rubber band of the active drawing tool (or the Move tool's moved lines)
// as tubes and thin lines, the work plane's grid with the pointer's foot, the drawing's dimensions and notes, the
// local ortho lock's protractor and the length of the segment being drawn.
#include "vr/shape_preview.h"
#include "vr/vr_vertex.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

struct VrSession;

// The preview segments of this frame's tool (empty when nothing is being drawn).
void toolPreviewSegments(VrSession& session, std::vector<PreviewSegment3>& out);
// The grid lines of the work plane and the pointer's foot, as line vertices (empty without a plane or grid).
void planeGridLines(VrSession& session, std::vector<VrVertex>& out);
// A length as the headset reads it: "75.0 CM" under one unit, else "2.50 M".
std::string vrLengthText(double length);

// The dimensions' texts as billboards in stage space and, only when the dimensions' revision is no longer
// `linesRevision` (which then takes the new one), their lines (cloud-local), under one hold of the dimensions'
// lock. True when the lines were rebuilt.
bool dimensionOverlays(VrSession& session, std::int64_t& linesRevision, std::vector<VrVertex>& lines,
                       std::vector<VrTextVertex>& texts);
// The drawing's notes as 3D text in stage space; a note whose box lines the headset has selected is cyan.
void noteTexts(VrSession& session, std::vector<VrTextVertex>& out);
// The local ortho lock's protractor (cloud-local lines) and its "%d DEG" label (stage space); both empty while
// the lock is not shown.
void protractorOverlay(VrSession& session, std::vector<VrVertex>& lines, std::vector<VrTextVertex>& label);
// The length from the last placed point to the pointer, as text and plate about the origin of `pose`; false
// (and nothing) without placed points, a tracked hand or with the hand menu open.
bool lengthReadout(VrSession& session, std::vector<VrTextVertex>& text, std::array<VrVertex, 6>& plate,
                   glm::mat4& pose);

// Fills the preview's tube and thin-line buffers, the grid's, the dimensions', the notes', the protractor's and
// the readout's.
void buildToolOverlays(VrSession& session);

}  // namespace zelt

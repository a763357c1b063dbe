#pragma once
// The drawing's filled parts in the headset: faces, filled closed entities and 3D surfaces as one shaded
// triangle list, rebuilt when the faces, the surfaces, the layers, the section or the drawing changed.
#include "scene/face.h"
#include "scene/surface_display.h"
#include "scene/surface3d.h"
#include "scene/layer.h"
#include "vr/session_record.h"

#include <unordered_set>
#include <vector>

namespace zelt {

struct VrFaceInputs {
    const std::vector<Face>* faces = nullptr;
    const std::vector<Face>* outlines = nullptr;
    const std::vector<std::uint8_t>* outlineByLayer = nullptr;
    const std::vector<Surface3d>* surfaces = nullptr;
    const std::vector<LayerInfo>* layers = nullptr;
    const std::unordered_set<std::uint32_t>* hiddenObjects = nullptr;
    const std::vector<ClipSlab>* slabs = nullptr;
    std::uint32_t openObject = 0;
    float faceOpacity = 1.0f;
    bool showFaces = true, showSurfaces = true;
    double origin[3] = {0, 0, 0};
};
void buildFaceGeometry(const VrFaceInputs& in, std::vector<VrVertex>& out);

// Once a frame: takes the surfaces' lines and points when the desktop republished them (takeSurfaceDisplay),
// and rebuilds the face list when its key changed; true when the face list was rebuilt.
bool rebuildFaceGeometry(VrSession& session);

// The desktop's published surface lines and points copied into the session's surface edge and point buffers
// when their generation moved: at most the buffers' capacity (and 1,048,576) of each, an even number of line
// vertices, the width ranges cut to what was copied. True when it copied.
bool takeSurfaceDisplay(VrSession& session);

}  // namespace zelt

#pragma once
// The drawing's filled parts in the headset: faces, filled closed entities and 3D surfaces as one shaded
// triangle list, rebuilt when the faces, the surfaces, the layers, the section or the drawing changed.
#include "scene/face.h"
#include "scene/surface3d.h"
#include "scene/vr_shared.h"
#include "vr/session_record.h"

#include <unordered_set>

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

// Once a frame: rebuilds the face list when its key changed; true when it rebuilt.
bool rebuildFaceGeometry(VrSession& session);

}  // namespace zelt

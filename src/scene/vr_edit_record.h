#pragma once
// The records of the edits the VR session makes, queued for the desktop's undo history.
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/bookmark.h"
#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/face.h"
#include "scene/surface3d.h"

namespace zelt {

// What the VR session queues for every edit it makes; the desktop turns each into an undo step.
struct VrEditRecord {
    std::int32_t kind = 0;  // 0 drawing, 1 dimensions, 2 bookmarks, other: 3D surfaces
    std::shared_ptr<const draw::Drawing> drawingBefore, drawingAfter;
    std::vector<Face> facesBefore, facesAfter;
    bool hasFaces = false;
    std::vector<Dimension> dimensionsBefore, dimensionsAfter;
    std::vector<Bookmark> bookmarksBefore, bookmarksAfter;
    std::vector<Surface3d> surfacesBefore, surfacesAfter;
};

}  // namespace zelt

// Face -> 3D surface from the Surfaces panel's Create card: the mode's start, its per-frame preview and its
// commit as one undo step.
#include "app/surfaces/part.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/object_tool_service.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

FaceGridFrame gridFrame(App& app)
{
    const ResampleFrame f = app.viewSurfaces.workPlaneFrame();
    glm::dvec3 origin(0.0);
    if (app.cloudList.current) origin = glm::dvec3(app.cloudList.current->cloudMin[0], app.cloudList.current->cloudMin[1], app.cloudList.current->cloudMin[2]);
    return {glm::dvec3(f.o) + origin, glm::dvec3(f.u), glm::dvec3(f.n)};
}

float workPlaneKey(VrShared& shared)
{
    std::lock_guard lock(shared.workPlaneMutex);
    return workPlaneValue(shared.workPlaneOn.load() != 0, shared.workPlaneOrigin, shared.workPlaneNormal, shared.workPlaneRoll);
}

}  // namespace

bool SurfacesPanel::facesToSurfaceStart()
{
    VrShared& shared = app.shared;
    const std::vector<std::int32_t> selected = app.objectToolService->faceSelection();
    if (selected.empty()) {
        shared.setStatus("Face -> surface: select a face first");
        return false;
    }
    if (selected.size() > 1 && !shared.workPlaneOn.load()) {
        shared.setStatus("Face -> surface: several faces need an ACTIVE work plane to grid on");
        return false;
    }
    std::vector<Face> faces;
    {
        std::lock_guard lock(shared.facesMutex);
        for (std::int32_t i : selected) {
            if (i < 0 || std::size_t(i) >= shared.faces.size()) return false;
            faces.push_back(shared.faces[std::size_t(i)]);
        }
    }
    glm::dvec3 point, normal;
    if (!facePlane(faces[0], point, normal)) {
        shared.setStatus("Face -> surface: the face has no usable plane");
        return false;
    }
    if (faces.size() == 1) {
        // The work plane goes through the face's centre, in its plane.
        glm::dvec3 centre(0.0);
        for (const glm::dvec3& p : faces[0].vertices) centre += p;
        centre /= double(faces[0].vertices.size());
        centre -= glm::dot(centre - point, normal) * normal;
        if (app.cloudList.current) centre -= glm::dvec3(app.cloudList.current->cloudMin[0], app.cloudList.current->cloudMin[1], app.cloudList.current->cloudMin[2]);
        std::lock_guard lock(shared.workPlaneMutex);
        shared.workPlaneOrigin = {float(centre.x), float(centre.y), float(centre.z)};
        shared.workPlaneNormal = {float(normal.x), float(normal.y), float(normal.z)};
        shared.workPlaneRoll = 0.0f;
        shared.workPlaneOn.store(1);
    }
    glm::dvec3 lo(1e300), hi(-1e300);
    for (const Face& f : faces)
        for (const glm::dvec3& p : f.vertices) lo = glm::min(lo, p), hi = glm::max(hi, p);
    faceToSurfaceSpacing = std::clamp(float(std::round(glm::length(hi - lo) / 12.0 * 100.0) / 100.0), 0.02f, 5.0f);
    faceToSurfaceFaces = selected;
    faceToSurfaceSignatures.clear();
    for (const Face& f : faces) faceToSurfaceSignatures.push_back({std::int32_t(f.vertices.size()), f.vertices[0]});
    faceToSurfaceActive = true;
    faceToSurfaceTooMany = false;
    faceToSurfacePreviewKey = -1;
    shared.setStatus(faces.size() > 1 ? "Faces -> surface: gridding on the active work plane; Enter accepts"
                                      : "Face -> surface: set the grid spacing, Enter accepts, Esc cancels");
    return true;
}

void SurfacesPanel::cancelFaceToSurface()
{
    faceToSurfaceActive = false;
    faceToSurfaceFaces.clear();
    faceToSurfaceSignatures.clear();
    faceToSurfacePreviewCount = 0;
    faceToSurfacePreview.clear();
    ++previewPointsRevision;
    faceToSurfaceTooMany = false;
    faceToSurfacePreviewKey = -1;
}

void SurfacesPanel::faceToSurfacePump()
{
    if (!faceToSurfaceActive) {
        faceToSurfacePreviewCount = 0;
        faceToSurfacePreviewKey = -1;
        return;
    }
    VrShared& shared = app.shared;
    std::uint64_t key = shared.facesRevision.load() * 1000003ull;
    for (std::int32_t i : faceToSurfaceFaces) key = key * 1000033ull + std::uint64_t(i + 1);
    key ^= std::uint64_t(std::llround(double(faceToSurfaceSpacing) * 1e6)) * 31ull;
    key ^= std::uint64_t(std::llround(double(workPlaneKey(shared)) * 1e4)) * 131ull;
    if (std::int64_t(key) == faceToSurfacePreviewKey) return;
    faceToSurfacePreviewKey = std::int64_t(key);
    faceToSurfacePreviewCount = 0;
    faceToSurfacePreview.clear();
    ++previewPointsRevision;
    faceToSurfaceTooMany = false;
    std::vector<Face> faces;
    if (!collectSignedFaces(shared, faceToSurfaceFaces, faceToSurfaceSignatures, faces)) {
        cancelFaceToSurface();
        shared.setStatus("Face -> surface: the face is gone -- cancelled");
        return;
    }
    std::vector<FaceGridPoint> points;
    std::vector<FaceGridEdge> edges;
    if (!gridFacesOnPlane(faces, gridFrame(app), faceToSurfaceSpacing, kFaceGridPointLimit, points, edges, faceToSurfaceTooMany))
        return;
    glm::dvec3 origin(0.0);
    if (app.cloudList.current) origin = glm::dvec3(app.cloudList.current->cloudMin[0], app.cloudList.current->cloudMin[1], app.cloudList.current->cloudMin[2]);
    for (const FaceGridPoint& p : points) {
        const glm::vec3 local(p.position - origin);
        faceToSurfacePreview.push_back({local.x, local.y, local.z, {60, 255, 140, 255}});
    }
    ++previewPointsRevision;
    faceToSurfacePreviewCount = std::uint32_t(points.size());
}

int SurfacesPanel::faceToSurfaceCommit()
{
    if (!faceToSurfaceActive) return 0;
    VrShared& shared = app.shared;
    std::vector<Face> faces;
    if (!collectSignedFaces(shared, faceToSurfaceFaces, faceToSurfaceSignatures, faces)) {
        cancelFaceToSurface();
        shared.setStatus("Face -> surface: the face changed -- cancelled");
        return 0;
    }
    Surface3d surface;
    if (!surfaceFromFaces(faces, gridFrame(app), shared.workPlaneOn.load() != 0, faceToSurfaceSpacing,
                          std::max(app.viewSurfaces.settings.spacing, 0.01f), surface))
        return 0;
    {
        // The surface takes the first face's layer.
        std::lock_guard lock(shared.layersMutex);
        for (std::size_t l = 0; l < shared.layers.size(); ++l)
            if (std::strncmp(shared.layers[l].name, faces[0].layer, sizeof faces[0].layer) == 0) surface.layer = std::int32_t(l);
    }
    // Made over the selected cloud (the tool asks for one), whose system the surface's files declare.
    surface.sourceCloud = app.cloudList.selectedCloudId();
    const int vertices = int(surface.vertices.size());
    if (!replaceFacesWithSurface(shared, app.document.history, faceToSurfaceFaces, faceToSurfaceSignatures, std::move(surface))) {
        cancelFaceToSurface();
        shared.setStatus("Face -> surface: the face changed -- cancelled");
        return 0;
    }
    app.objectToolService->faceSelection().clear();
    {
        std::lock_guard lock(shared.editMutex);
        shared.selectedLines.clear();
    }
    app.document.viewActions.clearViewSelection();
    shared.editCounter.fetch_add(1);
    cancelFaceToSurface();
    return vertices;
}

void SurfacesPanel::acceptFaceToSurface()
{
    const int n = faceToSurfaceCommit();
    if (n >= 1) app.shared.setStatus("Face converted to a 3D surface (" + std::to_string(n) + " points); lines kept");
    else if (faceToSurfaceActive) app.shared.setStatus("Face -> surface: nothing to mesh (increase the spacing)");
}

void SurfacesPanel::cancelFaceToSurfaceByUser()
{
    cancelFaceToSurface();
    app.shared.setStatus("Face -> surface: cancelled");
}

bool SurfacesPanel::faceToSurfaceKey(bool escape, bool enter)
{
    if (!faceToSurfaceActive) return false;
    if (escape) {
        cancelFaceToSurfaceByUser();
        return true;
    }
    if (!enter) return false;
    if (!faceToSurfaceTooMany) acceptFaceToSurface();
    return true;
}

}  // namespace zelt

#pragma once
// The Surfaces panel part: the panel's seven cards (resample, create, sculpt, export, contours, sections and
// profiles, quantities), the live resample preview's per-frame pump with the preview points it draws over the
// view, the start of "Transform to 3D surface", the undo of "Resample selected", the surface exports and the
// quantity report. The engine lives in the model library and the workers in ViewSurfaces (view_surfaces.h);
// this part calls clouds and project.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "model/face_to_surface.h"
#include "model/surface_commands.h"
#include "model/surface_preview.h"
#include "model/tin_model.h"

namespace zelt {

class App;
struct LoadedOctree;
struct ResultSystem;
struct Surface3d;

// The Export card's CAD button: the connected program and drawing, or "CAD" when there is none.
std::string cadSendLabel(const std::string& connectedName, std::size_t surfaces);

struct SurfacesPanel {
    explicit SurfacesPanel(App& owner);
    SurfacesPanel(const SurfacesPanel&) = delete;
    SurfacesPanel& operator=(const SurfacesPanel&) = delete;
    App& app;

    // The panel, once a frame while it is shown.
    void drawSurfaces();

    // ---- the resample settings and their mirror in the shared state (saved as the project's "spec2d*" keys) ----
    bool livePreview = false, previewMesh = false;
    // Takes a change made through the mirror (a project read, the VR session), else publishes the view's settings.
    void syncSettingsMirror();

    // ---- "Transform to 3D surface" ----
    // False when a job runs already or there is no cloud with points; the worker owns its copies.
    bool startSurfaceJob(const std::shared_ptr<LoadedOctree>& cloud, bool temporary);
    // Empties the cloud's point selection (the surface job has its own copy).
    void clearPointSelection();
    // "Resample selected" on the current cloud (the history of another cloud is forgotten first).
    std::size_t resampleSelected();
    // "Undo resample": the last resample of the current cloud put back (its points selected again).
    void undoResample();
    std::size_t resamplesRecorded() const;

    // ---- the live preview ----
    // Once a frame of the 3D view: takes a finished pass, starts a new one when its inputs changed, and keeps
    // or removes the temporary preview surface.
    void resamplePreviewPump();
    void stopResamplePreview();
    std::vector<PreviewVertex> previewVertices;  // what the view draws, relative to the cloud origin
    std::uint32_t previewTotal = 0, previewStrideShown = 1;
    std::string previewStatus;
    std::array<std::uint32_t, 7> previewCounters{};  // recovered, interpolated, water, bodies, rim, top edge, on edge
    // The preview points drawn over the view (after the selection highlight).
    void drawPreviewOverlay(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);

    // ---- Face -> surface: the selected faces gridded, previewed while the spacing is set, then meshed ----
    bool faceToSurfaceActive = false, faceToSurfaceTooMany = false;
    std::vector<std::int32_t> faceToSurfaceFaces;
    std::vector<FaceSignature> faceToSurfaceSignatures;
    float faceToSurfaceSpacing = 0.25f;
    std::uint32_t faceToSurfacePreviewCount = 0;
    std::int64_t faceToSurfacePreviewKey = -1;
    std::vector<PreviewVertex> faceToSurfacePreview;  // 0xff8cff3c points, relative to the cloud origin
    // Raised whenever either preview's points change; the view's point buffer follows it.
    std::uint64_t previewPointsRevision = 0;
    // Hands the previews shown now to the view's point buffer when they changed.
    void handPreviewPointsToView();
    bool facesToSurfaceStart();
    // Once a frame of the 3D view: rebuilds the preview when the faces, the spacing or the work plane changed;
    // ends the mode when a face went.
    void faceToSurfacePump();
    // The new surface's vertex count, 0 when nothing was made (the mode then stays unless a face changed).
    int faceToSurfaceCommit();
    void cancelFaceToSurface();
    // Accept (Enter) and Cancel (Esc) with what the status line says; the key form is true when it took the key.
    void acceptFaceToSurface();
    void cancelFaceToSurfaceByUser();
    bool faceToSurfaceKey(bool escape, bool enter);
    // While the mode runs: the outline of each of its faces in view pixels (closed; corners behind the camera
    // left out), and the line over the view with the spacing, the point count and the keys.
    std::vector<std::vector<ImVec2>> faceToSurfaceOutlines(const ImVec2& imageSize) const;
    std::string faceToSurfaceBanner() const;

    // ---- the cards ----
    void drawResampleCard();
    void drawCreateCard();
    void drawSculptCard();
    void drawExportCard();
    void drawContoursCard();
    // Gives the selected surfaces the card's contour settings (steps, start, smoothing, drop length clamped):
    // `levelsChanged` recomputes the lines (the surfaces' revision), otherwise only their look is redrawn.
    void applyContourSettings(const std::vector<int>& selected, SurfaceContours c, float strength, float dropShorter,
                              bool levelsChanged);
    void drawSectionsCard();
    void drawQuantitiesCard();

    // The selected 3D surfaces (indices into the shared list) and the selected faces, in selection order.
    const std::vector<int>& selectedSurfaces() const;
    std::vector<int> selectedFaceIndices() const;

    // ---- the surface point and surface commands ----
    // Delete over the view with surface points selected: they go at once, their surfaces re-meshed. True when
    // it took the key.
    bool deleteSurfacePointsKey();
    // The surface-vertex menu's "Propagate height to selection": the selected points take the vertex's height.
    void propagateHeight(int surface, int vertex);
    // The Layers panel's "Delete" of one surface row.
    bool deleteSurfaceRow(int index);

    // ---- the Sculpt card's edits of the selected surfaces ----
    void setBoundaryLocked(bool locked);
    void setSmoothPasses(int passes);
    // The one selected surface point (false when there is not exactly one), its surface's datum shift and its
    // height; a newly chosen point sets the custom height to the height it reads now.
    bool customHeightPoint(SurfacePointRef& point, double& shift, double& z);
    // Every selected surface reads its contours in the datum that gives the point the custom height.
    bool setCustomHeight();
    void clearDatumShift();
    // The snap distance let go of: the selected surfaces with break lines re-meshed, one undo step; false when
    // none re-meshed.
    bool applySnapDistance(float distance);
    bool clearBreakLines();
    // Keeps the surface as it was when the re-triangulation fails.
    bool remeshSurface(Surface3d& surface) const;
    double remeshSpacing() const;
    float customHeight = 0.0f;
    SurfacePointRef customHeightKey{-1, -1};
    float snapDragValue = 0.0f;
    bool snapDragging = false;

    // ---- exports and quantities (the status line says what happened) ----
    bool sendPointsToCad();
    void drawCadSendRow(std::size_t surfaces);
    // The surfaces the LAS export writes: the selected ones, or every one when none is selected.
    std::vector<int> lasSurfaces() const;
    std::size_t exportPointsLas(const std::string& path);
    // The system the files written from these surfaces declare: that of the cloud the first was made from.
    ResultSystem systemOfSurfaces(const std::vector<int>& surfaces) const;
    void exportMesh(const std::string& path);
    void exportPointsDxf(const std::string& path);
    void exportContoursDxf(const std::string& path);
    void exportLandXml(const std::string& path);
    void computeVolume();
    void writeReport(const std::string& path);

    // Panel state kept while the program runs (not saved).
    bool shiftToLocalOrigin = true, pointLabels = false;
    float pointLabelHeight = 0.3f;
    int existingSurface = -1, proposedSurface = -2;  // -1 the datum plane, -2 none
    float datumZ = 0.0f, volumeSpacing = 0.0f;
    bool volumeValid = false;
    VolumeResult lastVolume;
    std::string lastExistingName, lastProposedName;
    float verticalExaggeration = 1.0f, stationStep = 10.0f, elevationStep = 1.0f, profileTextHeight = 0.5f,
          sheetDatum = 0.0f;
    bool autoDatum = true;
    bool contourLabelsToDxf = true;
    float contourLabelHeight = 0.5f;

private:
    PreviewKey previewKey_;
    std::uint64_t previewPointsHanded_ = ~std::uint64_t(0);  // revision, live and face flags last handed over
    std::weak_ptr<LoadedOctree> historyCloud_;
    ResParams mirrored_;
    bool mirroredLive_ = false, mirroredMesh_ = false;
    void uploadPreview(const std::vector<ResPoint>& points);
    bool startPreviewMesh(const std::shared_ptr<LoadedOctree>& cloud, std::vector<ResPoint>& points);
    std::string surfaceChoiceLabel(int index) const;
};

}  // namespace zelt

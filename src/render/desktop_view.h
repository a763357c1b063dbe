#pragma once
// A desktop 3D view: its settings (camera, cloud display, post effects, lines), its GPU state (targets,
// pipelines, cloud buffers) and the frame that draws the shared scene and the selected cloud into its offscreen
// targets. The frame's post colour image is the view's display texture (an ImGui texture id). UI thread only.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "render/class_paint.h"
#include "render/class_visibility.h"
#include "render/cleaning_tools.h"
#include "render/contour_draw.h"
#include "render/view_display.h"
#include "render/face_build_worker.h"
#include "render/face_geometry.h"
#include "render/face_geometry_surface.h"
#include "render/highlight_buffers.h"
#include "render/line_build_worker.h"
#include "render/line_geometry.h"
#include "render/node_culling.h"
#include "render/picture_progress.h"
#include "render/noise_job.h"
#include "render/nearest_visible.h"
#include "render/plane_images.h"
#include "render/point_edit_history.h"
#include "render/screen_selection.h"
#include "render/push_constants.h"
#include "render/section_slab.h"
#include "render/subsample_job.h"
#include "render/surface_contours.h"
#include "render/view_camera.h"
#include "render/view_frame_passes.h"
#include "render/view_target_set.h"

namespace zelt {

struct LoadedOctree;
class VrShared;
class ViewGpu;  // render/view_targets.h
struct ViewGpuServices;
struct PipelineSlot;
class CloudUploader;  // render/cloud_buffers.h
struct CloudVbo;
class StreamPool;  // render/stream_pool.h
struct StreamDrawItem;
class StreamPoolGpu;  // render/stream_pool_gpu.h

struct ViewPostSettings {
    bool edl = true, ssao = false, ssne = false, sobel = false;
    float edlStrength = 0.5f, edlRadius = 1.4f;
    float ssaoStrength = 0.6f, ssaoRadius = 2.0f;
    bool lineEdl = false;
    float lineEdlStrength = 0.3f, lineEdlRadius = 1.2f;
    bool shadeSurfaceContours = true;
};

struct ViewLineSettings {
    bool drawingShown = true;      // "Show lines"
    float lineWidth = 2.0f;
    bool facesHideLines = false;   // "Faces hide lines behind them"
    bool xray = false;             // "X-ray"
    bool facesAfterPost = false;   // "Depth-test faces against the cloud"
    bool facesShown = true;        // "Show faces"
    bool surfacesShown = true;     // "Show surfaces"
    bool depthColours = false;     // "Line depth colours"
    int depthRampType = 0;         // its "Depth scale"
    float guideWidth = 1.5f;
    glm::vec3 guideColour{1.0f};
    float surfaceVertexPointSize = 4.0f;
};

struct ViewFrameStats {
    std::uint64_t pointsDrawn = 0, rangesDrawn = 0;
    SpacingHistogram histogram{};
    double cullMs = 0, geometryMs = 0, recordMs = 0, submitMs = 0, frameMs = 0;
    bool linesRebuilt = false;
    bool facesRebuilt = false;
    std::uint64_t facesWalked = 0;  // the shared faces the frame's CPU geometry walked (keyed, hatched, triangulated)
    bool pullPushRan = false;  // the gap-fill pyramid ran in this frame
    bool postRan = false;      // false: the frame kept the last frame's post image
    int postRows = 0;          // the rows of the post image the frame made (an orthophoto tile's, a band of them)
    bool postWhole = false;    // and with them the post image is whole
    bool lineLayerDrawn = false;  // false: the frame composited the last frame's line layer again
    std::uint64_t lineLayerVertices = 0;  // the face, contour and drawing-line vertices it drew into the layer
    std::uint64_t frames = 0;
};

// The vertex counts of the frame's CPU geometry, in the order it lies in the line-layer buffer.
struct FrameGeometry {
    std::vector<LineVertex> vertices;
    std::uint32_t guidesFirst = 0, guidesCount = 0;
    std::uint32_t boxesFirst = 0, boxesCount = 0;
    std::uint32_t facesFirst = 0, facesCount = 0;
    std::uint32_t surfaceTriangleVertices = 0;
    std::uint32_t surfaceLineVertices = 0, surfaceVertexCount = 0;
    // The contour ranges the line layer draws, with their layers' colours and the shared widths and opacities.
    std::vector<ContourRangeDraw> contours;
    // Drawing lines there are, though none of them lies in the view: the frame draws its line layer as with them.
    bool linesOutOfView = false;
    bool anything() const
    {
        return !vertices.empty() || linesOutOfView || surfaceTriangleVertices || surfaceLineVertices ||
               surfaceVertexCount || !contours.empty();
    }
};

// What the view's window says in place of the picture when its pipelines could not be made.
inline constexpr const char* kPipelinesUnavailable = "3D pipeline unavailable (shader/pipeline init failed).";

class SpectatorView {
public:
    SpectatorView();
    SpectatorView(const SpectatorView&) = delete;
    SpectatorView& operator=(const SpectatorView&) = delete;
    ~SpectatorView();

    // ---- settings ----
    CameraSettings camera;
    CloudDisplay cloudDisplay;
    float background[3] = {0.05f, 0.06f, 0.09f};
    RegionTint regionTint;
    ViewPostSettings post;
    ViewLineSettings lines;
    int antiAliasing = 1;             // the asked sample count
    bool captureFlag = false;         // captures and orthophoto tiles: no level-of-detail size tests, no sky
    bool captureInSteps_ = false;     // a capture drawn over frames holds the targets
    int captureSteps_ = 0;            // the frames it has been drawn over
    int captureRestarts_ = 0;         // the times a change under it started it again
    // The times a capture drawn over frames may start again: the next step draws the rest at once.
    static constexpr int kCaptureRestartLimit = 240;
    CameraSettings captureCamera_;    // the camera it began with: moving the view does not start it again
    bool captureOfTile_ = false;      // the capture over frames is an orthophoto tile, not the shown view
    bool captureWhole_ = false;       // its last step drew it whole into the targets
    bool tileTaken_ = false;          // the tile was read back; the targets hold it until the next one begins
    bool sectionClipsThisView = true; // "Section slab clips THIS view"
    std::vector<CloudDrawEntry> otherClouds;
    std::vector<CloudMatrix> cloudPoses, liveTransforms;
    std::vector<GuideLine> guides;    // construction guides (world coordinates)
    std::vector<WireBox> wireBoxes;
    BrushPreview brush;               // the points under the brush, while it is on
    PointPreview surfacePreview;      // the 3D surfaces' preview points, drawn over the cloud
    SurfaceContourCache surfaceContours;  // this view's contour lines of the 3D surfaces
    // Raised when only the contours' look changes (labels, thickness, colours): the display is rebuilt, the
    // lines are not recomputed.
    std::int64_t contourStyleRevision = 0;
    // The detail-streaming pool the frame draws from, when the application gives it one.
    StreamPool* detailPool = nullptr;
    StreamPoolGpu* detailGpu = nullptr;

    // Cloud poses changed: the renderer and the gesture code compare the published revision.
    void bumpTransformRevision() { publishedTransformRevision.store(++transformRevision); }
    std::uint64_t transformRevision = 0;
    std::atomic<std::uint64_t> publishedTransformRevision{0};

    // ---- outputs of the last frame ----
    CameraFrame frame;
    ViewFrameStats stats;
    // A cloud's upload runs, its landing still refines or a window's picture is still being drawn over frames:
    // frames keep coming.
    bool busyUploading = false;
    bool landingBusy = false;  // of these, a cloud's upload or landing
    std::string lastError;  // why the last frame was not drawn; empty after a drawn frame

    // ---- GPU ----
    // Takes the graphics device and sets up the cloud uploader; cheap, so the program does it at start-up.
    // Later calls return the first outcome.
    bool initGpu(const ViewGpuServices& services, std::string& error);
    bool gpuReady() const { return gpuOk_; }
    // First use builds the 3D pipelines, their render passes and the frame buffer (once: building them takes
    // most of a start-up, so it waits for the first frame that has something to draw); later calls only
    // report whether they exist. False without a device or when a shader or pipeline could not be made,
    // which is final for the run.
    bool initPipelines();
    bool pipelinesFailed() const { return pipelinesTried_ && !pipelinesOk_; }
    // Until the pipelines exist, a frame with nothing to draw (no cloud, drawing, sky, planes or preview) is
    // not rendered: its picture is the background colour alone, which the window paints itself at the
    // targets' size. True when the active window's last frame was such a frame.
    bool showsBackgroundOnly() const { return !pipelinesOk_ && backgroundTargets_[std::size_t(activeWindow_)].width > 0; }
    // The view has a picture to show: its display texture or its background.
    bool hasPicture() const { return displayTexture() != nullptr || showsBackgroundOnly(); }
    // Records, submits and waits for one frame at width x height (each side at least 16). False with
    // lastError when nothing could be drawn (no GPU, or a size beyond the device's image limit: the old
    // targets stay and keep showing the last picture).
    bool renderFrame(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, int width, int height);
    // The post colour image as a UI texture (null before the first frame).
    void* displayTexture() const;
    // The live target set; before the pipelines exist, only the size of the background-only frame.
    const ViewTargets& targets() const;
    // The targets a window slot keeps while another is drawn.
    const ViewTargets& parkedTargets(int slot) const;
    // Makes a window the drawn one: 0 the main window, 1..3 the further windows, whose targets and camera swap
    // into the view while they are drawn.
    void selectWindow(int window);
    // The further windows: open flags (slot 0 is the main window) and the slots closed during the last frame.
    std::array<bool, 4> windowOpen{true, false, false, false};
    std::array<bool, 4> windowClosed{};
    // Opens the first closed further window (1, 2, 3 in that order) starting from the main window's camera;
    // its slot, or -1 when all are open.
    int openViewWindow();
    // A further window closed by the user: the main window becomes the drawn one, and the slot's targets go at
    // the next closeWindows.
    void closeViewWindow(int window);
    // Frees the targets of the windows closed during the last frame and not reopened.
    void closeWindows();
    int activeWindow() const { return activeWindow_; }
    void releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud);
    void shutdown();

    // ---- detected planes ----
    // Replaces the planes' GPU objects by these quads (none: just frees them); false with err after freeing all.
    bool uploadPlaneImages(const std::vector<PlaneQuad>& quads, std::string* err);
    // Frees the planes' GPU objects (waiting for the device only when some exist) and resets the planes matrix.
    void freePlaneImages();
    // Places the quads: column-major, applied to the coordinates of their cloud, whose origin is planesOrigin.
    std::array<float, 16> planesMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double planesOrigin[3] = {0, 0, 0};
    bool showPlanes = true;
    float planeOpacity = 1.0f;
    PlaneImageSet planeImages;

    // ---- a picture spread over frames ----
    // While the camera and the scene hold still, each frame keeps the last one's targets and adds the next points
    // of the picture, coarse levels first, then the post pass runs over all of them: this many points a frame at
    // most (0: as many as the last frames drew in about kPictureFrameMs, never fewer than kPictureFloorPoints;
    // a frame that also ran an upload step draws what they drew in the time the step left of kPictureFrameMs,
    // never fewer than a quarter of kPictureFloorPoints, so that a slow device's upload frames stay short).
    std::uint64_t pictureFramePoints = testPicturePoints();
    static constexpr double kPictureFrameMs = 40.0;
    // The time an orthophoto tile's step of drawing is sized to, about that of a step of its post passes
    // (postBandPixels): under load a step takes up to twice its size.
    static constexpr double kTileStepMs = 50.0;
    static constexpr std::uint64_t kPictureFloorPoints = 250'000;
    // The face, contour and drawing-line vertices a frame adds to the line layer at most (0: all at once); a CPU
    // renderer draws some 5 M line vertices a second under load.
    std::uint64_t lineFrameVertices = 262'144;
    // An orthophoto tile's post passes, in the steps after its points are in: this many pixels a step at most, in
    // bands of whole rows (0: the whole tile in one step); a CPU renderer's post pass takes some 35 ms a million
    // pixels under load.
    std::uint64_t postBandPixels = 1'048'576;
    // Whether every open window's line layer is whole.
    bool lineLayerComplete() const;
    // Whether the active window's picture is whole.
    bool pictureComplete() const { return picture().complete(); }
    // Whether every open window's picture is whole.
    bool everyPictureComplete() const;

    // ---- captures ----
    // The size the view was last shown at (set where the view is drawn); 0 before it was shown.
    int shownWidth = 0, shownHeight = 0;
    // Renders the current camera once more at `scale` times the shown size and reads it back as RGBA; the
    // shared pixel sizes are scaled for the render and restored. False with a sentence (pixels untouched).
    bool capture(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, int scale,
                 std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error);
    // The same capture at the shown size (scale 1) drawn over frames, as the view's own picture is: each call
    // draws one frame's part and sets `done` once the picture is whole, with the pixels read back. Until then
    // the capture holds the targets: the view's own frames wait (capturingInSteps) so that it is not drawn
    // over. False with a sentence, which ends the capture.
    bool captureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                     std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error, bool& done);
    bool capturingInSteps() const { return captureInSteps_; }
    // Ends a capture of the shown view drawn over frames before it is whole; the view draws its own picture again.
    void abandonCaptureSteps();
    // The share of the picture being drawn that the frames so far have drawn: 1 once it is whole.
    double pictureShare() const;
    // The last rendered colour image as RGBA.
    bool readback(std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error);
    // Orthophoto tile (column, row) of an image whose north-west corner is (west, north), straight down and
    // north up, into `target`, whose row y holds image row y + targetTop and which is targetWidth pixels wide.
    bool renderOrthoTile(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, double metresPerPixel,
                         double west, double north, int imageWidth, int imageHeight, int column, int row,
                         std::uint8_t* target, int targetWidth, int targetTop, std::string& error);
    // The same tile drawn over frames, as captureStep draws the shown view, into target images of the tiles' own
    // (the view's keep its picture): each call takes one step, the targets made when a tile of another size
    // begins, a part of the tile's points, the post passes once its points are in, and the read back, which puts
    // its pixels into `target` and sets `done`. From its first step the tile holds the view's frames
    // (orthoTileInSteps), and after it until the next tile's first call or abandonOrthoTileSteps; while the shown
    // view's capture holds them the call waits, drawing nothing. False with a sentence, which ends the tile.
    bool renderOrthoTileStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, double metresPerPixel,
                             double west, double north, int imageWidth, int imageHeight, int column, int row,
                             std::uint8_t* target, int targetWidth, int targetTop, std::string& error, bool& done);
    bool orthoTileInSteps() const { return captureInSteps_ && captureOfTile_; }
    // Ends an orthophoto tile drawn over frames before it is whole, and lets the tiles' targets go.
    void abandonOrthoTileSteps();

    // ---- edited clouds ----
    // The clouds whose GPU copy must be sent again: the point-edit code adds each cloud it changed, and the
    // frame sends them, within refreshBudgetBytes a frame (the first one always, however large).
    std::vector<std::weak_ptr<const LoadedOctree>> refreshSet;
    std::uint64_t refreshBudgetBytes = 512ull << 20;
    void requestRefresh(const std::shared_ptr<const LoadedOctree>& cloud);
    // Sends the whole cloud's points to its GPU copy again.
    void refreshCloud(const std::shared_ptr<const LoadedOctree>& cloud);
    // A shown cloud of the refresh set is sent when the frame's bytes so far leave room (or none were sent
    // yet) and leaves the set; its bytes are added to bytesThisFrame. True when it was sent.
    bool refreshPendingCloud(std::uint64_t& bytesThisFrame, const std::shared_ptr<const LoadedOctree>& cloud,
                             bool shown);
    CloudUploader& uploader() { return uploader_; }
    // Sends the listed points (ascending) to the cloud's GPU copy as runs; a list that covers more than half
    // the cloud, is not ascending or needs too many runs sends the whole cloud. A failed copy leaves the cloud
    // in refreshSet, so a later frame sends it whole.
    void refreshCloudIdx(const std::shared_ptr<const LoadedOctree>& cloud, std::span<const std::uint32_t> indices);

    // ---- point edits of the current cloud (crops, deletes, the selection inverted) ----
    // Hidden points keep their index with x, y and z set to NaN; the history records what each edit hid.
    PointEditStore pointEdits;
    std::uint64_t cropGeneration = 0;  // moves with every change of the crops
    bool cropHidesInside = false;      // the side a new crop hides
    bool classCountsValid = false;     // cleared whenever points are deleted or brought back
    // Hides the selected points as one delete, then clears the selection (also when nothing was deleted).
    void deleteSelectedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void undoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void redoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // One delete of listed points of a cloud that may not be the current one (its stash keeps the delete).
    std::uint64_t deleteListedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, std::uint64_t cloudId,
                                     bool isCurrent, std::span<const std::uint32_t> indices);
    // Brings back chosen entries of a stashed cloud's deletes; returns the points brought back.
    std::uint64_t restoreStashedDeletes(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, std::uint64_t cloudId,
                                        std::span<const std::uint64_t> entries);
    // Every visible point inside the section not selected becomes selected and the others unselected.
    void invertSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // Hides the points on the crop side of an outline drawn over the view's last frame (view pixels, y down)
    // and records the crop; fileToView maps the cloud's file coordinates to its drawn coordinates. Returns the
    // points hidden (a crop that hides nothing leaves no trace).
    std::uint64_t applyCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                            std::span<const glm::vec2> outline, bool hideInside, const glm::dmat4& fileToView);
    // Crops read from storage, applied again when the cloud has become the current one.
    void applyStoredCrops(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                          const std::vector<CropRecord>& records, const glm::dmat4& fileToView);
    void undoLastCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void redoCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void clearCrops(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);

    // ---- the picked 3D surfaces and the 3D cursor, which the editing tools act on ----
    std::vector<int> surfaceSelection;  // indices into the shared surface list
    bool cursorPlaced = false;
    double cursor[3] = {0, 0, 0};  // world point

    // ---- class colours and class edits of the current cloud ----
    bool colourByClass = false;
    float classColourMix = 1.0f;  // the class colour's weight against the point's own, 0..1
    ClassColourTable classColours = defaultClassColours();
    std::vector<std::uint8_t> colourBackup;  // the points' own colours while class colours are painted
    std::uint64_t colourBackupSerial = 0;    // the cloud the backup was taken from
    std::uint64_t classEditGeneration = 0;   // moves with every class edit
    bool savedIntensityColour = false;       // the shared intensity colouring as it was when class colours came on
    std::int32_t seenClassRevision = -1;     // the shared class colours last taken over
    // Points per class of the current cloud (less the deleted ones), valid while classCountsValid holds for the
    // cloud of classCountsSerial; classCountsWhole: they are of the whole cloud, not only its loaded part.
    std::array<std::uint32_t, 256> classCounts{};
    std::uint64_t classCountsSerial = 0;
    bool classCountsWhole = true;
    ClassFlags listedClasses{};  // kept in the lists (panel, VR legend) even without points
    // Class colours over the cloud's own (taken into the backup on the first paint), sent whole to the GPU
    // and to VR; nothing for a cloud without one class a point.
    void paintClassColours(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // Class colours on or off; off puts the backed-up colours back (refreshing the GPU copy when asked).
    void setClassColouring(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool on, bool refresh);
    // Fills classCounts: from a 256-entry table when one is given, else by counting the cloud's classes; a
    // cloud loaded in part with its stored whole-cloud tables gives whole-cloud counts.
    void countClassPoints(const LoadedOctree& cloud, std::span<const std::uint64_t> table = {});
    // Locks (or unlocks) one class, or every class for -1, against selection; locking deselects their points.
    void setClassLocks(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls, bool lock);
    // Once a frame: custom class colours changed in the shared state (by the panel, a project, the VR session)
    // become the view's table, repainting a cloud shown by class.
    void syncClassColours(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // Once a frame: class colouring, the legend (at most 12 classes, lowest first) and the colours for VR.
    void publishClassLegend(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // Gives the listed points the class (256 or more, or a cloud without one class a point: nothing); returns
    // how many changed.
    std::uint64_t setClassOfPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                   std::span<const std::uint32_t> indices, int cls, bool markEdited);
    // Gives every selected point the class, then clears the selection.
    void setClassOfSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls);
    // Classes hidden in the current cloud (non-zero hides) and the points they hide.
    ClassFlags hiddenClasses{};
    ClassHiddenPoints classHidden;
    // Brings every class-hidden point back, then hides the points of the classes flagged now.
    void applyClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // Every class shown again and the list let go: the cloud stops being the current one.
    void releaseClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);

    // ---- the noise filter and the subsample of the current cloud ----
    NoiseTool noise;
    SubsampleTool subsample;
    // The section slabs that clip the view now, in the cloud's coordinates; empty without a section.
    std::vector<ClipSlab> sectionSlabsForJob(VrShared& shared, const LoadedOctree& cloud) const;
    void startNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool cancelFirst);
    // Once a frame: lands a finished detection on the cloud it ran on, and runs again while live preview is on.
    void finishNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void selectNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, NoiseResult& result);
    void startSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    // Once a frame: a finished subsample of the current cloud deletes its surplus as one batch, unless the
    // cloud cannot be edited now (the refusal says why).
    void finishSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, const std::string& editRefusal);
    void cancelSubsample();

    // ---- settings mirrored in the shared state (the project writer and the VR session read them there) ----
    void publishToShared(VrShared& shared) const;
    // Takes the shared copies back, each held to its range (a value that is not finite takes its default).
    void pullFromShared(VrShared& shared);

    // ---- point selection and picking over the last frame (cursor and shapes in view pixels, y down) ----
    ScreenProjection screenProjection() const;
    // The section test this view applies to the cloud's points.
    PointSection pointClip(VrShared& shared, const LoadedOctree& cloud) const;
    // mode: SelectionCombine (replace, add, subtract, intersect). True when the region rule set the status line.
    bool selectInScreenPolygon(VrShared& shared, const LoadedOctree& cloud, std::span<const glm::vec2> polygon, int mode);
    std::uint64_t brushSelect(VrShared& shared, const LoadedOctree& cloud, glm::vec2 a, glm::vec2 b, float radius,
                              bool subtract, std::vector<std::uint32_t>* changed = nullptr);
    // After a brush step that changed points: the highlight list is patched in place instead of rebuilt.
    void patchSelectionHighlight(VrShared& shared, const LoadedOctree& cloud, const std::vector<std::uint32_t>& changed,
                                 bool subtract);
    // The visible point under the cursor (cloud-relative), streamed detail included; false when none.
    bool nearestVisibleCloudPointRel(VrShared& shared, const LoadedOctree& cloud, float x, float y, float radius,
                                     glm::vec3& out) const;

    // ---- steps and rules of the frame ----
    CloudDrawEntry cloudDrawEntry() const;
    glm::mat4 cloudModelMatrix(const glm::mat4& base, const std::shared_ptr<const LoadedOctree>& cloud) const;
    glm::mat4 cloudDrawMatrix(const glm::mat4& base, const std::shared_ptr<const LoadedOctree>& cloud) const;
    bool roundPointsOn(bool flag, float pointSize) const;
    float postDepthScale() const;
    // The slabs that cut drawing geometry in this view.
    std::vector<ClipSlab> clipPlanes(VrShared& shared, const LoadedOctree* cloud) const;
    // Projection of a point in the selected cloud's octree-relative coordinates to view pixels (y down); false
    // behind the eye.
    bool relativeToScreen(const glm::vec3& relative, float& x, float& y) const;

    // The line-layer geometry of the last frame (tests and benchmarks read it).
    const FrameGeometry& geometry() const { return geometry_; }
    // A large change's lines and faces are each built on a worker while the frames draw them as they were (captures
    // and tiles draw the drawing as it is); frames are wanted until what the workers make is in.
    bool linesBuildingAhead() const { return linesAhead_.busy(); }
    bool facesBuildingAhead() const { return facesAhead_.busy(); }
    bool buildingAhead() const { return linesBuildingAhead() || facesBuildingAhead(); }
    LineBuildWorker& lineBuildWorker() { return linesAhead_; }
    FaceBuildWorker& faceBuildWorker() { return facesAhead_; }

    // The post pass's push block for the last frame's camera (composite: the line layer's composite).
    PostPushConstants postBlock(VrShared& shared, int width, int height, bool composite, bool pullPushRan) const;

private:
    struct DrawnCloud {
        CloudDrawEntry entry;
        CloudVbo* vbo = nullptr;
        std::vector<DrawRange> ranges;
        glm::mat4 model{1.0f}, draw{1.0f};
        const std::vector<StreamDrawItem>* streamed = nullptr;
        glm::mat4 streamedModel{1.0f};  // the cloud's model matrix: streamed points take no live gesture
    };

    void writeDiagnostics(VrShared& shared, const LoadedOctree* cloud, int width, int height);
    // Sample count and targets for a frame at this size; false with lastError when the targets cannot be made.
    bool prepareTargets(int& width, int& height);
    // Whether the frame built so far draws nothing but the background colour.
    bool onlyBackgroundToDraw(VrShared& shared) const;
    void cullClouds(VrShared& shared, int height);
    void buildGeometry(VrShared& shared, const LoadedOctree* cloud, int width, int height);
    void updateSurfaceGeometry(VrShared& shared, const LoadedOctree* cloud);
    void updateSelectionHighlight(VrShared& shared, const LoadedOctree* cloud);
    void updateBrushPreview(VrShared& shared, const LoadedOctree* cloud);

    void recordFrame(VkCommandBuffer cmd, VrShared& shared, int width, int height);
    // Whether this frame keeps the window's post image as the last frame left it (nothing it is made of
    // changed); otherwise notes what the post pass is about to make it from.
    bool keepsPostImage(VrShared& shared, int width, int height);
    void recordScenePass(VkCommandBuffer cmd, VrShared& shared, int width, int height);
    void recordSky(VkCommandBuffer cmd, VrShared& shared, int width, int height);
    // The clouds' draws of the whole picture in drawing order, then the part of it this frame draws.
    void planClouds(VrShared& shared, int height);
    void chooseSceneStep(VrShared& shared, int width, int height);
    // One frame's part of a capture over frames of `width` x `height` drawn with `start` (taken when it begins).
    void beginCaptureSteps(const CameraSettings& start, bool ofTile);
    void endCaptureSteps();
    bool drawCaptureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, const CameraSettings& start,
                         bool ofTile, int width, int height, std::string& error);
    // Orthophoto tile (column, row): its camera straight down over the tile and its margins, and its rectangle;
    // false when the tile is empty.
    bool orthoTileCamera(const LoadedOctree& cloud, double metresPerPixel, double west, double north, int imageWidth,
                         int imageHeight, int column, int row, CameraSettings& tileCamera, int& x0, int& y0, int& w,
                         int& h) const;
    // The read-back tile's inner pixels into the target; false with a sentence.
    bool readTileInto(int x0, int y0, int w, int h, std::uint8_t* target, int targetWidth, int targetTop,
                      std::string& error);
    std::uint64_t sceneKey(VrShared& shared, int width, int height) const;
    std::uint64_t pictureBudget() const;
    bool skyBlock(VrShared& shared, int width, int height, float (&block)[32]) const;
    void recordClouds(VkCommandBuffer cmd);
    void recordOverlayPoints(VkCommandBuffer cmd, VrShared& shared);
    // Gap fill by the pyramid: on, and the cloud opaque enough for it.
    bool wantsPyramid(VrShared& shared) const;
    bool recordPyramid(VkCommandBuffer cmd, VrShared& shared, int width, int height);
    // The rows [from, to) of the post image a frame makes.
    struct PostBand {
        int from = 0, to = 0;
    };
    // The whole image, but for an orthophoto tile in a step that draws nothing: the rows after those its last
    // steps made, from the first again when what the post image is made of changed.
    PostBand nextPostBand(VrShared& shared, int width, int height);
    // What the post image is made from: a frame whose key is the last one's keeps it.
    std::uint64_t postImageKey(VrShared& shared, int width, int height) const;
    void recordPost(VkCommandBuffer cmd, VrShared& shared, int width, int height, bool pullPushRan, PostBand band);
    void recordFacesAfterPost(VkCommandBuffer cmd, int width, int height);
    bool lineLayerWanted() const;
    // The line layer over frames: while what it draws holds (its lines, contours and faces, the camera, the
    // widths, the targets themselves: its key), each frame draws the next of its face, contour and drawing-line
    // vertices over what the last frames drew, in the order a single frame draws them, and the guides and boxes
    // with the last of them; then the frames composite it as it is. A frame whose camera moved since the last
    // draws runs spread over each of them instead, the whole drawing coarsely, and the frame after it starts over.
    struct VertexRun {
        std::uint64_t from = 0, to = 0;   // vertices counted as LineLayerParts lays them
    };
    struct LineLayerStep {
        bool restart = false;             // cleared and drawn from its first vertices
        std::vector<VertexRun> runs;      // the vertices this frame draws, in order
        bool tail = false;                // and what comes after them
        bool draws() const { return restart || !runs.empty() || tail; }
        std::uint64_t vertices() const;
    };
    // The vertices drawn over frames, one after the other: the faces (when they lie in the layer), the
    // contours, the drawing lines.
    struct LineLayerParts {
        std::uint64_t faces = 0, contours = 0, lines = 0;
        std::uint64_t total() const { return faces + contours + lines; }
        // Where a part from `from` that would end at `to` (below total()) ends on a whole triangle or segment.
        std::uint64_t partEnd(std::uint64_t from, std::uint64_t to) const;
        // Runs of whole triangles and segments spread evenly over each of the faces, the contours and the lines,
        // each given a share of `budget` as its vertices are of the total (one triangle or segment at least).
        std::vector<VertexRun> spreadRuns(std::uint64_t budget) const;
    };
    struct LineLayerProgress {
        std::uint64_t key = 0;
        std::uint64_t camera = 0;         // the last frame's camera, hashed
        std::uint64_t verticesDone = 0;
        bool tailDrawn = false;
        bool spread = false;              // the last frame drew spread runs: the next starts over
    };
    LineLayerParts lineLayerParts() const;
    LineLayerStep nextLineLayerStep(int width, int height);
    std::uint64_t lineLayerKey(int width, int height) const;
    void recordLineLayer(VkCommandBuffer cmd, int width, int height, const LineLayerStep& step);
    void recordComposite(VkCommandBuffer cmd, VrShared& shared, int width, int height);
    void recordContours(VkCommandBuffer cmd, const PointPushConstants& base,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs);
    void recordPlanes(VkCommandBuffer cmd);
    PointPushConstants baseBlock() const;
    PointPushConstants cloudBlock(VrShared& shared, const DrawnCloud& c) const;
    // The post pass (or the line composite) built for a block's effects; null when it cannot be built.
    const PipelineSlot* postPipeline(bool composite, const PostPushConstants& block);
    // Tells the GPU state which effects the frames ask for now, for the post passes a build makes.
    void wantPostFeatures(VrShared& shared, int width, int height);

    // The GPU state, the cloud uploader and what they were made with are held behind pointers, so that the
    // users of the view do not read the Vulkan header; the frame's code reaches them through the references.
    std::unique_ptr<ViewGpu> gpuStore_;
    std::unique_ptr<CloudUploader> uploaderStore_;
    std::unique_ptr<ViewGpuServices> servicesStore_;
    ViewGpu& gpu_ = *gpuStore_;
    CloudUploader& uploader_ = *uploaderStore_;
    ViewGpuServices& services_ = *servicesStore_;
    bool gpuTried_ = false, gpuOk_ = false;
    std::string gpuError_;
    bool pipelinesTried_ = false, pipelinesOk_ = false;
    bool postBuildFailed_ = false;  // said once
    std::array<ViewTargets, 4> backgroundTargets_;  // per window slot: the size only, no images
    bool wideLines_ = false;
    std::uint64_t frameNumber_ = 0;

    // Per frame.
    std::shared_ptr<const LoadedOctree> selected_;
    std::vector<DrawnCloud> drawList_;
    std::vector<CloudClip> cloudClips_;
    std::vector<ClipSlab> planeSlabs_;  // collected once a frame
    CloudClip highlightClip_;
    FrameGeometry geometry_;
    std::unordered_set<std::uint32_t> hiddenObjects_;  // found again when the drawing or the hidden ids changed
    std::unordered_set<std::uint32_t> hiddenIdsSeen_;  // the hidden ids they were found from
    std::uint64_t hiddenDrawingGeneration_ = 0;
    std::size_t hiddenObjectCount_ = 0;
    bool hiddenObjectsValid_ = false;
    std::vector<SurfaceLineRange> surfaceLineRanges_;
    struct CloudDraw {
        const PipelineSlot* slot = nullptr;
        VkBuffer buffer = VK_NULL_HANDLE;
        PointPushConstants block{};
        std::uint32_t first = 0, count = 0;
    };
    std::vector<CloudDraw> cloudDraws_;
    bool streamedDrawn_ = false;  // streamed detail is in the picture (its buffer changes between frames)
    std::uint64_t picturePoints_ = 0;  // the points of the clouds' ranges, each once whatever the section draws
    PictureStep sceneStep_;

    // Each window's picture over frames, and how fast the last frames drew points; an orthophoto tile drawn over
    // frames has its own, so that the window's picture, in its own targets, stays whole meanwhile.
    std::array<PictureProgress, 4> pictures_;
    PictureProgress tilePicture_;
    const PictureProgress& picture() const
    {
        return captureInSteps_ && captureOfTile_ ? tilePicture_ : pictures_[std::size_t(activeWindow_)];
    }
    PictureProgress& picture() { return captureInSteps_ && captureOfTile_ ? tilePicture_ : pictures_[std::size_t(activeWindow_)]; }
    // What each window's post image was last made from (0: nothing kept), and a count of the scene passes that
    // drew, so that a frame that draws nothing new keeps the image.
    std::array<std::uint64_t, 4> postKeys_{};
    std::array<LineLayerProgress, 4> lineLayers_{};  // each window's line layer
    // An orthophoto tile's post image over steps: the key it is made from, the rows made, whether its first band
    // ran the gap-fill pyramid (the later bands read it).
    struct PostBandProgress {
        std::uint64_t key = 0;
        int rowsDone = 0;
        bool pullPush = false;
    } tilePostBands_;
    bool sceneKeptOverFrames_ = false;  // the frame's part of the picture goes on over the last frames' parts
    std::uint64_t sceneDraws_ = 0;
    double pointsPerMs_ = 0;
    // An orthophoto tile's steps: how fast they drew its points (its post passes take a step of their own).
    double tilePointsPerMs_ = 0;
    double uploadStepMs_ = 0;  // how long this frame's upload step took (0: none ran)
    bool landingPicture_ = false;  // a cloud was uploaded since the last whole picture
    std::uint64_t uploadsSeen_ = 0;

    // Overlays with buffers of their own.
    SelectionHighlight highlight_;
    OverlayBufferOps overlayOps_;

    // Caches kept between frames.
    LineCache lineCache_;
    LineBuildWorker linesAhead_;
    FaceCache faceCache_;
    FaceBuildWorker facesAhead_;
    SharedFacesHash sharedFacesHash_;
    // The faces' hatch lines, made again when the faces, the object filter, the layers or the slabs changed.
    struct HatchCache {
        std::vector<LineVertex> vertices;
        std::uint64_t key = 0;
        bool valid = false;
    } hatchCache_;
    int aheadFrames_ = 0;  // frames drawn while the workers built, for the line the view logs when they are done
    double aheadLongestMs_ = 0;
    SurfaceTriangleCache surfaceTriangles_;
    SurfaceLineCache surfaceLines_;
    glm::mat4 lineSortView_{1.0f};  // the view the cached lines were ordered for
    std::array<CameraSettings, 4> parkedCameras_{};
    std::array<CameraFrame, 4> parkedFrames_{};  // each window's last matrices, for picking in it
    std::array<bool, 4> parkedSectionClips_{true, true, true, true};
    int activeWindow_ = 0;
};

// The plane slabs of the section in plane mode: the saved work planes' slabs (at most 8), else the active work
// plane's; empty unless the section and plane mode are on. Cloud-relative, like the planes themselves.
std::vector<ClipSlab> collectClipSlabs(VrShared& shared);

// The shared view settings held to their ranges: not-finite values take their defaults first, then the clamp.
void sanitizeSharedViewSettings(VrShared& shared);

// The blend kind whose point pipeline draws a mixing mode: Screen..Multiply their own, everything else 1.
int blendPipelineIndex(int mode);
// The point shader's switch between premultiplied and darkening output for a mixing mode.
float blendTintY(int mode, float glowAmount);
// |P[1][1]| x height / 2: pixels per unit of view-space size at distance 1.
float focalPixels(const glm::mat4& projection, int height);
// The project's global shift when one is published.
bool publishedGlobalShift(VrShared& shared, double out[3]);

}  // namespace zelt

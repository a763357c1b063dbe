#pragma once
// The Layers panel: every layer of the shared layer table with what lies on it (clouds, drawing objects, loose
// drawings, 3D surfaces) as one table. Rows record what the user asked for in the frame's requests; they are
// carried out after the table, in one place, with their messages and undo steps.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cloud/surface_sampling.h"
#include "core/length_text.h"
#include "scene/contour_lines.h"
#include "scene/drawing.h"
#include "scene/layer.h"
#include "scene/layer_edits.h"
#include "scene/surface3d.h"
#include "scene/undo_stack.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

// One slot of the program's cloud list as the panel sees it.
struct LayersCloud {
    bool loaded = false;
    std::string name, sourcePath;
    std::uint64_t id = 0;
    std::int32_t layer = -1;
    bool eye = true;
    bool locked = false;
    bool scan = false;       // the scanner position is known
    bool edited = false;     // point edits the next save writes
    bool shifted = false;
    bool bundleLinked = false;  // moves and turns with the other clouds of its bundle
    bool pointed = false;       // the pointer is over its pivot in the 3D view (this frame or the last)
    std::uint64_t points = 0, totalPoints = 0;
    double scanTime = 0.0 / 0.0;
};

// A registration link between two clouds, by id: the overlap (a fraction; negative for a link made where the
// clouds stood, without an alignment) and the RMSE in metres.
struct LayersLink {
    std::uint64_t cloudA = 0, cloudB = 0;
    double overlap = -1, rmse = -1;
};

// The connected groups of the links: the bundle index of every linked cloud id, each bundle's member ids and
// the number the user sees (0 for an empty entry).
struct LayersBundles {
    std::map<std::uint64_t, int> bundleOf;
    std::vector<std::vector<std::uint64_t>> members;
    std::vector<int> numbers;
};

// The links of `links` whose first cloud lies in `bundle` (their indices, in list order).
std::vector<std::size_t> bundleLinkIndices(const std::vector<LayersLink>& links, const LayersBundles& bundles, int bundle);
// "Bundle 2  (3 clouds, 2 shown)  -- also on Walls, Kerbs###lbundle": the other layers are those of the
// members other than `layer`, each once in member order; two names are shown, ", ..." stands for the rest.
std::string bundleNodeLabel(int number, std::size_t members, int shown, const std::vector<std::string>& otherLayers);
// A connection's row under its bundle: "A -> B   overlap 80%   RMSE 0.012 m" (the RMSE in the project's unit), or
// "A -> B   linked (not aligned)" for a link without an alignment.
std::string connectionRowText(const std::string& a, const std::string& b, const LayersLink& link,
                              const LengthText& lengths);

// What the panel needs of the program around it: the cloud list and the 3D view's selections.
class LayersPanelHost {
public:
    virtual ~LayersPanelHost() = default;
    virtual std::vector<LayersCloud> clouds() = 0;  // by slot index
    virtual int currentCloud() = 0;
    virtual std::set<std::uint64_t> selectedCloudIds() = 0;
    virtual void setSelectedCloudIds(const std::set<std::uint64_t>& ids) = 0;
    virtual void setCloudEye(int index, bool eye) = 0;     // the current cloud's eye is the 3D view's
    virtual void setCloudLocked(int index, bool locked) = 0;
    virtual void setCloudLayer(int index, std::int32_t layer) = 0;
    virtual void renameCloud(int index, const std::string& name) = 0;  // empty: the file's name again
    virtual void makeCurrentCloud(int index) = 0;
    virtual void frameCloud(int index) = 0;
    virtual bool cloudsBusy() = 0;              // a load, a save or the VR session runs
    virtual void hoverCloud(int index) = 0;     // -1 none
    // Old-to-new layer indices after the table changed; clouds follow.
    virtual void followLayerIndices(const std::vector<std::int32_t>& map) = 0;
    virtual std::vector<std::uint32_t> selectedObjects() = 0;
    virtual void selectObject(std::uint32_t id, int mode) = 0;  // 0 alone, 1 add, 2 remove
    virtual std::vector<int> selectedSurfaces() = 0;
    virtual void deselectSurface(int index) = 0;
    virtual void selectSurface(int index, bool toggle) = 0;  // toggle: Ctrl, else this surface alone
    // Registration links and the bundles they make.
    virtual std::vector<LayersLink> cloudLinks() = 0;
    virtual LayersBundles bundles() = 0;
    virtual void setCloudBundleLinked(int index, bool linked) = 0;
    // Removes the links between these cloud pairs (first, second), as they stand now.
    virtual void forgetCloudLinks(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) = 0;
    // Whether the registration can refine a bundle or run a detection now; an empty text means it can, else
    // the reason it cannot.
    virtual std::string bundleJobRefusal() = 0;
    // Opens the Refine bundle window for the bundle that holds this cloud.
    virtual void openRefineBundle(std::uint64_t /*cloudId*/) {}
    // The unload question for this cloud (asked by the project files, which take the cloud out on a yes).
    virtual void askUnloadCloud(int index) = 0;
    // The one-cloud global shift question, opened on the cloud's current shift.
    virtual void askCloudShift(int index) = 0;
    // Why the clouds cannot be aligned here (empty: they can).
    virtual std::string alignRefusal() = 0;
    // Queues the alignment of the clouds at these slots onto the one at `target` (mode 0 fine, 1 coarse).
    virtual void queueAlignment(const std::vector<int>& /*moving*/, int /*target*/, int /*mode*/) {}
    // Why the guided registration cannot start from here (empty: it can).
    virtual std::string guidedRefusal() { return alignRefusal(); }
    // Starts the guided registration on this pair: the cloud at `moving` is aligned onto the one at `reference`.
    virtual void startGuided(int /*moving*/, int /*reference*/) {}
    // The point look (size, distance sizing, round points, opacity, mixing, intensity colouring) of one cloud
    // onto others; each keeps its own visibility.
    virtual void copyPointStyle(int from, const std::vector<int>& to) = 0;
    // A contour job (making or writing them) runs.
    virtual bool contourJobRunning() = 0;
    // Frames the 3D view on a box in survey coordinates; false when no cloud is open to frame it in.
    virtual bool frameSurveyBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi) = 0;
    // Asks for a DXF file and writes the contours into it.
    virtual void contoursToDxf() = 0;
    // "Delete the contours" by the program's own rule (the set and the old contour polylines of the drawing,
    // each with its undo step); false leaves it to the panel, which deletes the set alone.
    virtual bool deleteContours() { return false; }
    // Why a cloud cannot be duplicated now (empty: it can), and the duplicate itself.
    virtual std::string duplicateRefusal(int index) = 0;
    virtual void duplicateCloud(int index) = 0;
    // The settings of "Convert to point cloud" (null: the program offers no conversion), whether one runs,
    // and the start of one for a surface.
    virtual SurfaceCloudSettings* surfaceCloudSettings() { return nullptr; }
    virtual bool surfaceToCloudRunning() { return false; }
    virtual void surfaceToCloud(int /*surfaceIndex*/) {}
    // A surface row's "Delete": one undo step; the host says what happened. False when nothing went.
    virtual bool deleteSurfaceAt(int /*surfaceIndex*/) { return false; }
    // The moving-object (mode 0) and foliage (mode 1) detection over a bundle's clouds (ids in bundle order):
    // why it cannot start now (empty: it can), the start, and while one runs its progress, text and cancel.
    virtual std::string detectionRefusal() { return bundleJobRefusal(); }
    virtual void startDetection(const std::vector<std::uint64_t>& /*ids*/, int /*mode*/) {}
    virtual bool detectionProgress(float& /*fraction*/, std::string& /*text*/) { return false; }
    virtual void cancelDetection() {}
    // Moves the selected lines, then the selected faces, then the selected 3D surfaces onto the active layer,
    // each with its own undo step and message (the panel has checked that layer is not locked).
    virtual void assignSelectionToActiveLayer() {}
};

struct VisibilitySnapshot {
    std::vector<std::pair<std::uint64_t, bool>> cloudEyes;
    std::vector<bool> layerEyes;
};

struct PanelRowRequest {
    int kind = 0;
    std::uint32_t id = 0;
    std::string value;
};

struct LayersPanelRequests {
    bool hideSelection = false, showAll = false, hideAll = false, selectAllListed = false, addLayer = false;
    bool renameCurrent = false;
    int selectionStep = 0, lockAll = 0;
    bool assignSelection = false;  // the selected lines, faces and surfaces onto the active layer
    int soloLayer = -1;
    bool showAllLayers = false;
    int deleteLayerNow = -1;
    int moveLayerFrom = -1, moveLayerTo = -1;
    std::vector<int> cloudsToMove;
    int cloudsTargetLayer = -1;
    std::vector<std::uint32_t> objectsToMove;
    int objectsTargetLayer = -1;
    std::vector<int> surfacesToMove;
    int surfacesTargetLayer = -1;
    int layerRenameIndex = -1;
    std::string layerRenameNew;
    std::vector<std::string> justLockedLayers;
    int frameCloud = -1, makeCurrentCloud = -1;
    int soloCloudIndex = -1;     // show only this cloud
    bool restoreClouds = false;  // the clouds and layers as they were before it
    std::vector<PanelRowRequest> objectRequests, surfaceRequests;
    std::vector<std::pair<int, std::string>> looseRequests;  // kind (2 delete all), layer name
    std::vector<int> contourRequests;  // 0 frame them, 1 write them to DXF, 2 delete them
};

// The figures of one kind of contours (minor or major): lines, points and the height range in metres.
struct ContourTotals {
    std::size_t lines = 0, points = 0;
    double lowest = 1e300, highest = -1e300;
};
// Minor ([0]) and major ([1]) totals of a contour set (heights with the set's origin added).
std::array<ContourTotals, 2> contourTotals(const ContourLines* contours);
// The layer a kind of contours is listed under: the one named CONTOURS (CONTOURS_MAJOR), else the first.
int contourLayer(const std::vector<Layer>& layers, int kind);
// The box over every contour vertex in survey coordinates (each vertex at its line's height); false when no
// line has a vertex.
bool contourBounds(const ContourLines& contours, std::array<double, 3>& lo, std::array<double, 3>& hi);
// The contour style window's values as stored: a width of 0 (the CAD lines' width) to 8 pixels, and the
// opacity 0.05 to 1 of a transparency in percent.
float contourWidthFromInput(float pixels);
float contourOpacityFromTransparency(float percent);

// A drawing object as one row, copied at the start of the frame.
struct ObjectRow {
    std::uint32_t id = 0, parent = 0;
    std::string name, layer;
    bool hidden = false, locked = false, byLayer = true, matches = true;
    std::uint8_t r = 255, g = 255, b = 255;
    int lines = 0, points = 0, children = 0;
};

// The object rows of the drawing, sorted by name without regard to case.
std::vector<ObjectRow> objectRows(const draw::Drawing& drawing, const std::string& filter);
// The ids at the top of the tree: objects without a parent, with a parent that names no object, and objects on
// a cycle of parents (a damaged file), which would otherwise be listed nowhere.
std::vector<std::uint32_t> objectRoots(const std::vector<ObjectRow>& rows);
// Rows listed under a root, depth first while expanded, at most 17 levels.
void collectObjectRows(const std::vector<ObjectRow>& rows, std::size_t index, int depth,
                       const std::set<std::uint32_t>& expanded, std::vector<std::pair<std::size_t, int>>& out);

// Listing and order of clouds (the filter is compared in lower case).
bool cloudListed(const LayersCloud& cloud, bool shown, bool selected, const std::string& filter, int listMode);
void sortCloudIndices(std::vector<int>& indices, const std::vector<LayersCloud>& clouds, int sortMode);

class LayersPanel {
public:
    LayersPanel(VrShared& shared, UndoHistory& history, LayersPanelHost& host);

    // Draws the panel's contents for this frame and carries out what its rows asked for.
    void draw();

    // The panel's state between frames.
    bool focused = false;
    char filter[64] = {};
    int listMode = 0, sortMode = 0;
    std::vector<VisibilitySnapshot> visibilityUndo;
    std::vector<bool> soloLayerSaved;
    std::string soloLayerName;
    // The "show only this cloud" view: the cloud it shows (0 none) and what was shown before it, by cloud id.
    std::uint64_t soloCloudId = 0;
    std::vector<std::pair<std::uint64_t, bool>> soloCloudEyes;
    std::vector<bool> soloCloudLayerEyes;
    // True while a "show only" view of clouds is in force; a view whose cloud went is dropped.
    bool soloViewActive();
    void soloCloud(int index);
    void restoreCloudsView();
    int layerRenameIndex = -1;
    char layerRenameBuffer[32] = {};
    bool layerRenameFocus = false;
    int layerDeleteAsk = -1;
    int cloudRenameIndex = -1;
    char cloudRenameBuffer[128] = {};
    bool cloudRenameFocus = false;
    std::set<std::uint32_t> expandedObjects;
    std::uint32_t objectRenameId = 0;
    char objectRenameBuffer[64] = {};
    bool objectRenameFocus = false;
    int surfaceRenameIndex = -1;
    char surfaceRenameBuffer[64] = {};
    bool surfaceRenameFocus = false;
    std::int32_t surfaceGesture = 0;  // the eye paint in progress over surface rows (0 none)
    // Registration links waiting for the user's yes: the pairs (first, second cloud id) and the question.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> linksToForget;
    bool linksToForgetAll = false;  // a whole bundle's connections (its clouds' link flags are cleared too)
    std::vector<std::uint64_t> linksToForgetMembers;
    std::string linksToForgetText;
    // The contour style window and the kind (0 minor, 1 major) it shows first.
    bool contourStyleOpen = false;
    int contourStyleFirst = 0;

    void pushVisibilitySnapshot();
    bool undoVisibility();
    // The layer guard: a sentence on the status line and true when the layer is locked.
    bool refuseLockedLayer(int layer);
    // Reads the frame's data, and carries out the frame's requests after the table (public for the tests,
    // which fill requests without drawing).
    void readFrameData();
    void carryOut(LayersPanelRequests& r);
    // The confirmation of a layer delete (drawn while one waits).
    void drawDeleteQuestion();
    // The confirmation of forgetting registration links (drawn while one waits).
    void drawForgetLinksQuestion();
    void forgetLinksNow();
    // The contours' width and transparency in the 3D view (drawn every frame while it is open).
    void drawContourStyle();
    void deleteLayerAt(int index);
    bool isLayerLocked(int layer);

private:
    VrShared& shared_;
    UndoHistory& history_;
    LayersPanelHost& host_;
    // Frame data.
    std::vector<Layer> layers_;
    std::vector<LayersCloud> clouds_;
    std::set<std::uint64_t> selected_;
    int current_ = -1;
    std::vector<ObjectRow> objects_;
    std::vector<std::uint32_t> selectedObjects_;
    std::vector<int> selectedSurfaces_;
    std::map<std::string, int> looseCounts_;
    struct SurfaceRow {
        int index = 0;
        std::string label;
        std::int32_t layer = 0;
        bool hidden = false, locked = false, faces = true, contours = false, wireframe = false;
    };
    std::vector<SurfaceRow> surfaces_;
    int hoveredLayerName_ = -1;
    std::vector<LayersLink> links_;
    LayersBundles bundles_;
    std::set<int> connectionsDrawn_;  // one connections node per bundle and frame
    std::array<ContourTotals, 2> contourTotals_;

    bool cloudShown(int index) const;
    std::vector<int> cloudRowTargets(int index) const;
    // The cloud entries of a layer in display order: (bundle index or -1, cloud index), each bundle's clouds
    // first in bundle order, then the clouds of no bundle.
    std::vector<std::pair<int, int>> layerCloudEntries(int layer) const;
    void drawCloudEntries(int layer, LayersPanelRequests& r);
    void drawBundleRow(int bundle, int layer, LayersPanelRequests& r, bool& open);
    void drawBundleMenu(int bundle);
    void drawBundleConnections(int bundle);
    std::vector<int> bundleMemberIndices(int bundle) const;
    std::string cloudNameOf(std::uint64_t id) const;
    void drawHeader(LayersPanelRequests& r);
    void drawLayerRow(int index, LayersPanelRequests& r);
    void drawCloudRow(int index, LayersPanelRequests& r);
    void drawCloudAlignItems(int index);
    void drawCopyPointStyleItems(int index);
    void drawObjectRow(const ObjectRow& row, int depth, int layer, LayersPanelRequests& r);
    void drawLooseRow(int layer, int count, LayersPanelRequests& r);
    void drawContourRow(int kind, int layer, LayersPanelRequests& r);
    void deleteContours();
    void frameContours();
    void contourStyleRow(int kind);
    void drawSurfaceRow(const SurfaceRow& row, int layer, LayersPanelRequests& r);
    void drawSurfaceCloudMenu(int index, LayersPanelRequests& r);
    void acceptLayerDrop(int layer, LayersPanelRequests& r);
    void carryOutLayerRequests(LayersPanelRequests& r);
    void carryOutObjectRequests(LayersPanelRequests& r);
    void carryOutSurfaceRequests(LayersPanelRequests& r);
    void assignSelectionToActiveLayer();
};

// The points "Convert to point cloud" would make of the surface with these settings.
double surfaceCloudEstimate(const Surface3d& surface, const SurfaceCloudSettings& settings);

// "Surface N" (index plus one) for a surface without a name.
std::string surfaceLabel(const Surface3d& surface, int index);

}  // namespace zelt::ui

#pragma once
// The services of a view that do not depend on how it projects: picking lines, points and dimensions, window
// selection, the selection commands, the object commands and the object snaps found from the drawing alone.
// A subclass gives the projection (worldToScreen, screenRay) and, for a perspective camera, clips the segments
// that cross behind the eye.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "cad/cad_view.h"
#include "scene/layer.h"

namespace zelt {

class VrShared;
class UndoHistory;
class DrawingSnapIndex;

// The object snap targets, in the order of the App's snap table (its status chips, keys and flags).
enum SnapTarget : int {
    kSnapEnd,
    kSnapMid,
    kSnapInt,
    kSnapGuide,
    kSnapOnLine,
    kSnapPlane,
    kSnapCloud,
    kSnapSurface,
    kSnapGrid,
    kSnapQuadrant,
    kSnapTangent,
    kSnapPerpendicular,
    kSnapCentre,
    kSnapNode,
    kSnapExtension,
    kSnapParallel,
    kSnapTargetCount
};
using SnapFlags = std::array<bool, kSnapTargetCount>;

// The kinds a snap reports (what drawSnapGlyph draws and labels).
enum SnapResultKind : int {
    kSnapKindEnd = 0,
    kSnapKindMid = 1,
    kSnapKindInt = 2,
    kSnapKindGuide = 3,
    kSnapKindLine = 4,
    kSnapKindPlane = 5,
    kSnapKindCloud = 6,
    kSnapKindGrid = 7,
    kSnapKindSurface = 8,
    kSnapKindQuadrant = 9,
    kSnapKindTangent = 10,
    kSnapKindPerpendicular = 11,
    kSnapKindCentre = 12,
    kSnapKindNode = 13,
    kSnapKindPolar = 14,
    kSnapKindTrack = 15,
    kSnapKindExtension = 16,
    kSnapKindParallel = 17,
    kSnapKindInsertion = 18,
};
// The label drawn beside a snap kind's marker ("END", "MID", ...); kinds out of range clamp to 0..18.
const char* snapKindLabel(int kind);

// Polar angles in degrees: multiples of the step (held to 1..180) below 360, then each extra angle and its
// opposite.
std::vector<double> polarAngles(double stepDegrees, const std::vector<double>& extraDegrees);

class ProjectedCadView : public CadView {
public:
    explicit ProjectedCadView(VrShared& shared) : shared_(shared) {}

    // Where Delete (selection command 0) and the object commands record their undo steps.
    UndoHistory* history = nullptr;
    // What the present edit moves: published lines (their entities offer no snap) and drawing points (no end,
    // node or pivot snap), so moving geometry never snaps to itself.
    std::vector<std::int32_t> excludedLines;
    std::unordered_set<std::uint32_t> excludedPoints;
    // A test may make Delete refuse.
    bool refuseDelete = false;
    // The interface's scale (the font scale the user set) that the pixel tolerances of point picks follow; 1 for a
    // view without an interface.
    virtual float interfaceScale() const { return 1.0f; }

    // The part of a segment in front of the eye, on screen; false when none of it is. Plain views project both
    // ends.
    virtual bool segmentToScreen(const glm::dvec3& a, const glm::dvec3& b, ScreenPoint& sa, ScreenPoint& sb) const;
    // Pixel distance from a screen point to a segment's visible part, with the parameter along the screen segment
    // and its ends; infinity when none of it is on screen.
    double screenDistance(const ScreenPoint& screen, const glm::dvec3& a, const glm::dvec3& b, double& t, ScreenPoint& sa,
                          ScreenPoint& sb) const;

    // The nearest line on a shown layer strictly within 8 px; a tie stays with the lower index. A line seen
    // end-on (its ends on one pixel) and one the section cuts wholly away are not picked.
    int pickLine(const ScreenPoint& screen, double& t) override;
    // The nearest line end strictly within 14 px at the interface scale: its line index and end (0 start, 1 end);
    // false, outputs untouched, when none. A joint inside a curve's tessellation is no end; the curve's own
    // points are.
    bool pickLineEnd(const ScreenPoint& screen, int& line, int& end);
    // The drawing Points of the vertex at that line end: every entity's Point within 1 mm of it at an end of a
    // line, the picked line's own first.
    std::vector<std::uint32_t> lineEndVertexPoints(int line, int end);
    // The point of the entity under the cursor nearest to where its picked line lies under the cursor, and the
    // entity's vertex at which that span starts (0 for circles and arcs); false when none.
    bool pickEntityPoint(const ScreenPoint& screen, std::uint32_t& entity, glm::dvec3& point, std::size_t* vertex = nullptr,
                         glm::dvec3* lineStart = nullptr, glm::dvec3* lineEnd = nullptr);
    std::uint32_t pickObject(const ScreenPoint&) override { return 0; }
    void selectObject(std::uint32_t, int) override {}
    // The vertices of the selected curves first, then the standalone Points on shown layers; strictly within
    // 14 px at the interface scale; 0 when none.
    std::uint32_t pickDrawingPoint(const ScreenPoint& screen) override;
    // The nearest dimension strictly within 8 px (a Point info's label within 30 px), earlier ones winning ties;
    // dimensions of objects not shown are left out.
    int pickDimension(const ScreenPoint& screen) override;
    void selectLinesInShape(const std::vector<ScreenPoint>& polygon, int mode) override;
    bool selectionCommand(int kind) override;
    using CadView::createObject;
    bool createObject(const std::string& name, int pivotMode, std::string& text) override;
    std::vector<std::uint32_t>& selectedPointIds() override { return selectedPoints_; }
    void clearSelection() override;
    std::vector<std::uint32_t> selectedObjects() override;
    bool explodeObject(std::uint32_t objectId) override;

    // The object snap nearest the cursor among the targets switched on, searched in this order, the first
    // target with a point within `aperture` pixels winning: END/CEN/NOD (with object pivots), MID, QUA, INT,
    // then TAN and PER from `drawBase` when one is given, then LIN (the nearest point on a line or curve).
    bool snapToDrawing(const ScreenPoint& screen, const SnapFlags& flags, double aperture, glm::dvec3& world, int& kind,
                       const glm::dvec3* drawBase = nullptr);
    // How many times snapToDrawing has searched the drawing (a search it answered from the last ones is not counted).
    std::uint64_t drawingSnapSearches() const { return drawingSnapSearches_; }
    // How many times the snap index made its trees afresh rather than follow the publications' runs.
    std::uint64_t snapIndexBuilds() const;
    void adoptSnapIndex(std::shared_ptr<DrawingSnapIndex> index) override;
    // The same search over every published line and every entity, not only those the snap index finds near the
    // cursor: what the index must agree with.
    bool snapToDrawingOverEveryRecord(const ScreenPoint& screen, const SnapFlags& flags, double aperture,
                                      glm::dvec3& world, int& kind, const glm::dvec3* drawBase = nullptr);

    // Polar tracking from `base`: the cursor ray meets the drawing plane (normal `normal`) through the base, and
    // its foot on the nearest ray from the base at a multiple of `stepDegrees` (clamped to 1..180), or at an
    // extra angle or its opposite, within `aperture` pixels wins (kind POLAR).
    bool snapPolar(const ScreenPoint& screen, const glm::dvec3& base, const glm::dvec3& normal, double stepDegrees,
                   const std::vector<double>& extraDegrees, double aperture, glm::dvec3& world, int& kind) const;

    // Why Delete must not run on the present selection; empty when it may.
    virtual std::string deleteRefusal();

protected:
    // Whether a segment keeps some part inside the section the view cuts the drawing by, taken once per pick
    // (before the drawing is locked); empty when nothing is cut.
    virtual std::function<bool(const glm::dvec3&, const glm::dvec3&)> sectionKeeps() const { return {}; }
    // The screen rectangle (x0, y0, x1, y1) that covers every point of a world box that projects, and every
    // visible part of a segment inside it; false when no point of it projects. Plain views project the corners:
    // a box with a corner that does not project covers the whole screen.
    virtual bool boxToScreen(const glm::dvec3& lo, const glm::dvec3& hi, double (&rect)[4]) const;
    // A hash of everything worldToScreen and screenRay depend on; 0 when the view cannot give one, and then no
    // snap search is kept.
    virtual std::uint64_t projectionStamp() const { return 0; }

    // Kind 10: the selected entities onto the active layer, one drawing undo step when any changed.
    bool moveSelectionToActiveLayer();

    VrShared& shared_;
    std::vector<std::uint32_t> selectedPoints_;

private:
    bool searchDrawingSnaps(const std::vector<LayerInfo>& layers, const ScreenPoint& screen, const SnapFlags& flags,
                            double aperture, glm::dvec3& world, int& kind, const glm::dvec3* drawBase,
                            bool everyRecord = false);
    // The last few snap searches and what they found: a command waiting for a point asks every frame with the
    // cursor still, and in a big drawing each search walks every line and entity.
    struct KeptSnap {
        std::uint64_t key = 0;
        bool found = false;
        glm::dvec3 world{0.0};
        int kind = -1;
    };
    std::array<KeptSnap, 4> keptSnaps_{};
    std::size_t nextKeptSnap_ = 0;
    std::uint64_t drawingSnapSearches_ = 0;
    // Where the lines and entities lie, kept from one publication to the next (made at the first search).
    std::shared_ptr<DrawingSnapIndex> snapIndex_;
};

}  // namespace zelt

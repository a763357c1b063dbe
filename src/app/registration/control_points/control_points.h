#pragma once
// The control points part: named survey points and where the user picked them in the clouds (the list lives in
// the shared scene state under its own mutex), loading them from a survey opened as a cloud, picking them in the
// 3D view, their markers there, the initial fit of clouds onto a reference cloud, the georeference of the whole
// block, the adjustment of a registered bundle to them, and the Control points panel. UI thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

struct ImDrawList;
struct ImVec2;

namespace zelt {

class App;
struct ControlPoint;

// A number formatted with a printf format into at most 63 characters.
std::string formatDouble(const char* format, double value);

// The clipboard text of the residual table: a header and one line per point that has a residual.
std::string controlResidualTable(const std::vector<ControlPoint>& points);

// What one frame of the panel asked for, carried out after its last card.
struct ControlPanelActions {
    bool addPoint = false;
    int removePick = -1;  // of the selected point
    int deleteRow = -1;
    bool hasTarget = false;  // a camera target chosen by a double click on a row
    glm::dvec3 target{0.0};
    std::string targetDescription;
    bool takeCoordinate = false, pickAny = false, pickActive = false, openLoad = false;
    bool fit = false, adjust = false, georef = false, copy = false;
};

struct ControlPointsPart {
    explicit ControlPointsPart(App& owner);
    ControlPointsPart(const ControlPointsPart&) = delete;
    ControlPointsPart& operator=(const ControlPointsPart&) = delete;
    App& app;

    // ---- picking and selection (list indices; -1 none) ----
    int cpSelected = -1;
    int cpPicking = -1;
    bool cpPickAny = false;
    glm::vec2 cpProbePos{-1e9f, -1e9f};
    bool cpProbeHit = false;
    int cpProbeCloud = -1;
    glm::dvec3 cpProbePoint{0.0};  // frame coordinates
    bool cpShowIn3d = true;
    std::vector<std::uint64_t> cpLoadSelection;
    std::string cpMessage;

    // ---- the panel's settings (not saved with the project) ----
    int cpReferenceCloud = -1;  // -1: the active cloud
    bool cpLevelled = true;
    bool cpSolveScale = false;
    bool cpRobust = false;
    bool cpMoveLocked = true;
    float cpSigmaH = 0.02f;
    float cpSigmaV = 0.04f;
    float cpSigmaLink = 0.01f;

    // ---- the points ----
    // The origin of the first loaded cloud (absolute coordinates of the frame's zero); false when none is loaded.
    bool firstCloudOrigin(glm::dvec3& origin) const;
    // The frame position of a pick whose cloud is open (a loaded slot with that source path); false otherwise.
    bool pickFramePosition(const std::string& cloudPath, const glm::dvec3& local, glm::dvec3& frame) const;
    // The mean frame position of the point's open picks and the largest distance of one from it (-1 with one);
    // the number of open picks (0: both outputs untouched). The caller holds the list's mutex.
    int pickCentroid(const ControlPoint& point, glm::dvec3& mean, double& spread) const;
    // The named points of the given clouds become control points; the outcome in cpMessage.
    void loadControlPoints(const std::vector<std::uint64_t>& cloudIds);
    // Every point's residual fields back to none. The caller holds the list's mutex.
    void resetResiduals();

    // ---- picking in the 3D view ----
    // The cloud point a click at (x, y) (view pixels) would pick: in any visible cloud, or only the active one.
    bool controlPickUnderCursor(float x, float y, bool anyCloud, int& cloudIndex, glm::dvec3& framePoint) const;
    // Arms picking of the selected point in any visible cloud, or puts it away again.
    void pickControlPoint();
    // Arms picking in the active cloud only, or disarms when the point is armed so.
    void pickInActiveCloud();
    // Stores a pick of the armed point at a frame point of a cloud (the last pick in that cloud is replaced).
    void storePick(int cloudIndex, const glm::dvec3& framePoint);
    // Shift+C in the view picks instead of undoing the last crop: the panel is open, a point is selected and a
    // cloud is open.
    bool controlPointSelected() const;
    // The view's hooks: while armed, the pick mode (true when it took the frame's input); the click on a marker
    // (true when a marker took the click); the markers, the hover ring and the prompt line.
    bool runPickMode(const ImVec2& imageMin, bool overToolbar);
    bool clickMarker(const glm::vec2& mouse, bool doubleClick);
    int markerClickFrame = -1;  // the UI frame whose left press a marker took: nothing else in the view sees it
    void drawInView(ImDrawList* list, const ImVec2& imageMin);
    // A camera pivot on a frame point, with the pivot marker and the status line.
    void pivotOn(const glm::dvec3& framePoint, const std::string& description);

    // ---- the workflows ----
    void initialFitControlPoints();
    void georeference();
    void adjustToControlPoints();

    // ---- the panel ----
    void drawControlPoints();
    // The panel's recorded actions in their order (the list edits, the picks, the workflows, the copy).
    void runPanelActions(const ControlPanelActions& actions);

    // Moves a cloud by a transform (new pose = transform x pose), baked, with an undo step under the label.
    bool moveCloudBy(int index, const std::array<double, 16>& transform, const std::string& label);

private:
    bool projectFrame(const glm::dvec3& frame, glm::vec2& screen, float* depth = nullptr) const;
    void drawPanelTable(ControlPanelActions& actions);
    void drawSelectedCard(ControlPanelActions& actions);
    void drawFitCard(ControlPanelActions& actions);
    void drawResidualCard(ControlPanelActions& actions);
    void drawLoadDialog(bool open);
};

}  // namespace zelt

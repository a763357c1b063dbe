#pragma once
// The "Beta tools" panel: a column of cards, one per analysis tool, where the user sets the tools' settings and
// starts them. It keeps nothing between frames: each widget edits a setting or a shared display field, and each
// start button reads its tool's job record and calls the tool's starter.
namespace zelt {

class App;

class BetaToolsPanel {
public:
    explicit BetaToolsPanel(App& app);
    BetaToolsPanel(const BetaToolsPanel&) = delete;
    BetaToolsPanel& operator=(const BetaToolsPanel&) = delete;

    // The panel's body (the panel registry begins and ends its window).
    void draw();

private:
    void drawPointSize();
    void drawDetectWater();
    void drawWaterSurface();
    void drawHeightGrid();
    void drawContours();
    void drawWaterLevel();
    void drawDetectRoads();
    void drawRoadPoints();
    void drawVegetation();
    void drawBuildings();
    void drawEdgeFinder();
    // The class check boxes of a set: a class shows when the cloud has points of it, when it is ticked, or when
    // it is one of `always`.
    void drawClassBoxes(bool* set, const char* idPrefix, const char* missingSuffix, bool vegetationDefaults);
    // The greyed line under the contour and water-level settings when the height grid is not selected.
    void drawHeightGridHint();
    // Brings the view's class counts up to date; false when the loaded cloud has no class a point.
    bool classCounts();
    App& app_;
};

}  // namespace zelt

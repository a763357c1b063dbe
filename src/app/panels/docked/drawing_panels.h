#pragma once
// The desktop panels over the drawing: Draw / Edit (guides, dimensions, DXF and the live CAD link), Properties, and the file messages they
// show. Each registers its body with the panel host.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "app/common/chrome_services.h"
#include "cad/dxf_reader.h"
#include "ui/class_histogram.h"
#include "ui/draw_edit_panel.h"
#include "ui/properties_panel.h"

namespace zelt {

class App;

struct DrawingPanels final : DrawingPanelService {
    explicit DrawingPanels(App& owner);
    ~DrawingPanels();
    DrawingPanels(const DrawingPanels&) = delete;
    DrawingPanels& operator=(const DrawingPanels&) = delete;
    App& app;

    // The Draw / Edit panel's guides, dimensions and DXF interchange cards.
    void drawDrawEdit();
    void drawCadPlacement();
    void drawCadLink();
    // What point labels' coordinates are shown relative to.
    glm::dvec3 pointLabelReference();
    void exportDxf(const std::string& path);
    void importDxf(const std::string& path);
    // The Properties panel, from this frame's snapshot of the selection.
    void drawProperties();
    // The Properties panel with nothing selected in the studio skin: the selected cloud points, the current
    // cloud and the project.
    void drawPropertiesOverview();
    // The section of the one object the selection is (drawn instead of everything else).
    void drawObjectProperties(std::uint32_t objectId, const ui::PropertiesSnapshot& snap);
    void drawSelectedPointsCard();
    void drawCloudCard();
    void drawProjectCard();
    // The current cloud's colour mode as the overview offers it (0 RGB, 1 Intensity, 2 Height, 3 Class).
    int cloudColourMode(int index);
    void setCloudColourMode(int index, int mode);
    ui::ClassHistogram classHistogram;
    ui::PropertyEditContext editContext();

    std::string fileMessage;  // the last export / import / placement message, at the foot of Draw / Edit
    bool dxfIncludeDimensions = true;
    float dxfTextHeight = 0.5f;
    bool dxfTextAsPoints = false;
    ui::PropertiesPanel properties;

    // Draw / Edit's workbench cards: pass 0 "Modify", 1 the snap rows under the tool choice, 2 "Selection ops"
    // and "Points".
    void drawWorkbenchCards(int pass);
    ui::DrawEditFacts workbenchFacts();
    ui::DrawEditHooks workbenchHooks();
    ui::DrawEditSettings workbench;
    bool objectGizmoOn() const override { return workbench.objectGizmo; }
    void clearWholeDrawing();  // the drawing and the faces, one undo step
    void placePointsAlong(bool divide, int count, double step);
    // The selected lines and polylines that meet end to end joined into polylines, or the selected polylines
    // exploded into lines; what is made becomes the selection, one undo step.
    void joinSelectedLines();
    void explodeSelectedPolylines();
    void weldSelectedEnds(float tolerance);
    // "Save to the library...": the save dialog proposing the object's name, then the object file written and
    // its message in the status line; a cancelled dialog changes nothing.
    void saveObjectToLibrary(std::uint32_t objectId) override;
    // Asks for an object file and arms its insert in the 3D view.
    void insertObjectFromLibrary() override;
    // Same layer (1), same kind (2) or connected (0): the selection grown over the shown lines and curves; how
    // many are selected then.
    std::size_t growSelection(int by) override;
};

}  // namespace zelt

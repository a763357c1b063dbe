#pragma once
// The desktop panels over the drawing: Draw / Edit (its DXF card), Properties, and the file messages they
// show. Each registers its body with the panel host.
#include <string>

#include "cad/dxf_reader.h"
#include "ui/properties_panel.h"

namespace zelt {

class App;

struct DrawingPanels {
    explicit DrawingPanels(App& owner);
    DrawingPanels(const DrawingPanels&) = delete;
    DrawingPanels& operator=(const DrawingPanels&) = delete;
    App& app;

    // The Draw / Edit panel's DXF interchange card.
    void drawDrawEdit();
    void exportDxf(const std::string& path);
    void importDxf(const std::string& path);
    // The Properties panel, from this frame's snapshot of the selection.
    void drawProperties();
    ui::PropertyEditContext editContext();

    std::string fileMessage;  // the last export / import / placement message, at the foot of Draw / Edit
    bool dxfIncludeDimensions = true;
    float dxfTextHeight = 0.25f;
    bool dxfTextAsPoints = false;
    ui::PropertiesPanel properties;
};

}  // namespace zelt

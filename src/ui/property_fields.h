#pragma once
// Fields of the Properties panel's rows. Typed fields apply once, when the user leaves
// them after a change; a value that is not a finite number is refused in the status line and the field shows
// the stored value again.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/layer.h"
#include "ui/property_rows.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

// A number field; true when the user left it after typing a finite number (in *out). A refused text goes to
// `refuse` with its sentence.
bool numberField(const char* id, double value, const char* format, double& out,
                 const std::function<void(const std::string&)>& refuse, float width = -1.0f);
// Three number fields in one row; true when one of them was left with a new finite value.
bool xyzFields(const char* id, const glm::dvec3& value, const char* format, glm::dvec3& out,
               const std::function<void(const std::string&)>& refuse);
// A text field of at most capacity - 1 characters (up to 4095); `lines` above 0 makes it a multi-line field as
// wide as the panel and that many text lines tall. True when left after a change.
bool textField(const char* id, const std::string& value, std::size_t capacity, std::string& out, float lines = 0);
// A labelled row of text that cannot be edited.
void readOnlyRow(const char* label, const std::string& text);
// The same row whose text is also an item of its own, so the UI automation reads it like any label.
void readOnlyItemRow(const char* label, const std::string& text);
// A section's heading in the panel's heading colour.
void sectionHeading(const char* text);
// Where a refused value's sentence goes: the status line.
std::function<void(const std::string&)> statusRefusal(VrShared& shared);

// One slot per panel for a colour being picked: the row's id and the colour, applied when the user lets go.
struct PendingColour {
    unsigned id = 0;
    float rgb[3] = {0, 0, 0};
};

// "Layer" combo: the picked name, or empty (nothing picked, the same name, or a locked layer refused).
std::string layerComboRow(const char* id, const std::string& current, const std::vector<LayerInfo>& layers,
                          VrShared& shared);
// "Colour": 0 nothing, 1 the By layer box was clicked (newByLayer), 2 a colour was picked (rgb).
int colourByLayerRow(const char* id, int byLayerState, std::array<std::uint8_t, 3>& rgb, bool& newByLayer,
                     PendingColour& pending);

}  // namespace zelt::ui

#pragma once
// The keyboard side of the 3D view's draw tools: the typed coordinate grammar (=x,y[,z], @dx,dy[,dz],
// @d<a[<e]), the X / Y / Z axis lock, the number keys that choose a tool, Enter, Backspace, Tab and Esc. The
// tools themselves (placing a point, finishing a tool, dimensions) are reached through DrawToolServices.
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "app/drafting/draw_tool_state.h"

namespace zelt {

// The tools panel's label of a draw tool.
const char* drawToolLabel(int tool);

inline constexpr std::size_t kDrawTypedMax = 48;

// A typed coordinate: "=" absolute, "@" relative to `base` (null: none), "@d<a<e" polar (degrees). False with a
// one-line reason in `error`; values that are not finite numbers are refused.
bool parseViewCoordinate(std::string_view text, const glm::dvec3* base, glm::dvec3& out, std::string* error);

class DrawToolServices {
public:
    virtual ~DrawToolServices() = default;
    // Feeds a point to the active tool (and records it as the last placed point).
    virtual void drawToolPoint(DrawToolState& state, const glm::dvec3& point, bool constrain) = 0;
    virtual void finishDrawTool(DrawToolState& state) = 0;
    virtual void addToolDimension(const glm::dvec3& first, const glm::dvec3& second, const glm::dvec3& offset) = 0;
    virtual bool dimensionOffsetDirection(const DrawToolState& state, glm::dvec3& direction) = 0;
    virtual void setStatus(const std::string& text) = 0;
};

// One frame's keys for the draw tools (the typed characters in order).
struct DrawToolKeys {
    bool x = false, y = false, z = false;
    bool ctrl = false;
    std::u32string characters;
    bool backspace = false, tab = false, enter = false, escape = false;
};

// The keys of one frame, in the order the tools read them.
void runDrawToolKeys(DrawToolState& state, const DrawToolKeys& keys, DrawToolServices& services);

}  // namespace zelt

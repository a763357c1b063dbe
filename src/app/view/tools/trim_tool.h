#pragma once
// The view's Trim: the first selected line or curve is cut where the second one meets it, its pieces are shown
// (the one under the mouse green, the others red, both dashed), and a click keeps the piece clicked as one undo
// step. Esc, a right-click or any change of the drawing while it waits cancels it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

namespace zelt {

class App;

struct TrimState {
    bool running = false;
    std::uint32_t entity = 0, cutter = 0;
    std::vector<std::vector<glm::dvec3>> pieces;
    int hovered = -1;
    std::uint64_t generation = 0;  // the drawing's generation when it began
};

// The piece whose screen polyline passes nearest the mouse, closer than `aperture` pixels (the earlier one of
// two as near), -1 when none; `project` gives a world point's position in view pixels (false when it does not
// project).
int pieceNear(const std::vector<std::vector<glm::dvec3>>& pieces, const ImVec2& mouse, double aperture,
              const std::function<bool(const glm::dvec3&, ImVec2&)>& project);

struct ViewTrimTool {
    explicit ViewTrimTool(App& owner);
    App& app;
    TrimState state;

    // Starts on the selection (the entity to trim first, then the cutting one); the status line says why not.
    bool start();
    void cancel(const char* why);
    // The piece under the mouse, the click that keeps it and the ways out; true when it used the input.
    bool runInput(const ImVec2& imageMin, bool hovered);
    void draw(ImDrawList* list, const ImVec2& imageMin) const;
    // Makes the entity into that piece in one edit transaction and one undo step.
    bool keepPiece(int piece);
};

}  // namespace zelt

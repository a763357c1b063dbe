#pragma once
// What the view's object tools answer for the work parts: the selected faces, Create Face, the drawing
// selection, the trim's pending pick, the last pivot pick and the Point cloud edit panel's rows of point tools.
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace zelt {

class ObjectToolService {
public:
    // The faces whose every edge is a selected line: the list itself, which callers may change.
    virtual std::vector<std::int32_t>& faceSelection() = 0;
    // Create Face from the selected lines.
    virtual void createFace() = 0;
    virtual void clearDrawingSelection() = 0;
    virtual bool trimRunning() const = 0;
    // Ends the trim's pending pick without a word.
    virtual void cancelTrim() = 0;
    // The last double-click that moved the orbit pivot onto a cloud point: its count, the point (cloud-relative)
    // into `at`.
    virtual std::uint64_t pivotPick(glm::vec3& at) const = 0;
    // The rows of the point tools (object select, auto plane, points inside lines).
    virtual void drawPointToolRows() = 0;

protected:
    ~ObjectToolService() = default;
};

}  // namespace zelt

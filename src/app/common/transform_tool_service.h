#pragma once
// What the view's transform tool answers for the work parts: whether a move runs, starting and ending one, and
// the numbers of repeatable operations.
#include <glm/vec3.hpp>

#include <cstdint>

namespace zelt {

class TransformToolService {
public:
    // A move or a two-point transform runs.
    virtual bool busy() const = 0;
    virtual bool grabMoveRunning() const = 0;
    // The running move ends, kept (true) or taken back.
    virtual void endPointMove(bool commit) = 0;
    // A grab or an extrude starts under the cursor (view pixels); false when refused.
    virtual bool beginGrabOrExtrudeAt(bool extrude, float x, float y) = 0;
    // The running move held to a normal from where the cursor is.
    virtual void moveAlongNormal(const glm::dvec3& normal, float x, float y) = 0;
    // Where the running move's centre stands now.
    virtual glm::dvec3 moveCentre() const = 0;
    // The undo snapshot taken again after the moved points changed.
    virtual void syncMoveSnapshot() = 0;
    virtual std::uint64_t takeOperationNumber() = 0;

protected:
    ~TransformToolService() = default;
};

}  // namespace zelt

#pragma once
// What the command host answers for the lower parts: the drawing view the commands pick and select in, one
// logical undo or redo, the live CAD link and what the drawing view shows of the 3D surfaces now.
namespace zelt {

class CadLink;
class CadView;
struct SurfaceViewFilter;

class CommandService {
public:
    virtual CadView* commandView() = 0;
    // One logical undo (true) or redo (false); false when refused (the host has said why).
    virtual bool undoOrRedo(bool undo) = 0;
    // Null without a live link.
    virtual CadLink* liveCadLink() = 0;
    // The layers, hidden objects and clip slabs the drawing view honours.
    virtual SurfaceViewFilter surfaceViewFilter() = 0;

protected:
    ~CommandService() = default;
};

}  // namespace zelt

#pragma once
// What the command host answers for the lower parts: whether a command runs, the drawing view the commands pick
// and select in, one logical undo or redo, the live CAD link and what the drawing view shows of the 3D surfaces now.
namespace zelt {

class CadLink;
class CadView;
struct SurfaceViewFilter;

class CommandService {
public:
    // A command of the command line runs (it holds the keys and the view's clicks).
    virtual bool commandRunning() const = 0;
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

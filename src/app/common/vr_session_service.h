#pragma once
// What the VR bridge answers for the lower parts: whether the desktop side of a VR session runs, and the panels'
// colouring settings it keeps and publishes to the headset.
namespace zelt {

struct PointColouring;

class VrSessionService {
public:
    virtual bool sessionRunning() const = 0;
    virtual PointColouring& pointColouring() = 0;

protected:
    ~VrSessionService() = default;
};

}  // namespace zelt

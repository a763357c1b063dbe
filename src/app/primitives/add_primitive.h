#pragma once
// The Add command for the primitive meshes: builds one at the 3D cursor (or where it is told), makes it an
// object named after it (in the mesh edit mode: joins the edited mesh) in one undo step, and keeps what
// Adjust Last Operation needs to build it again with other sizes.
#include "scene/last_operation.h"

namespace zelt {

class App;

struct PrimitiveCommands {
    explicit PrimitiveCommands(App& owner);
    PrimitiveCommands(const PrimitiveCommands&) = delete;
    PrimitiveCommands& operator=(const PrimitiveCommands&) = delete;
    App& app;

    LastPrimitive lastPrimitive;

    // Without a placement: centred on the 3D cursor when placed, else the view's orbit centre with a cloud,
    // else the origin, with the work plane's axes. Always true.
    bool addPrimitive(const PrimitiveSpec& spec, const PrimitivePlacement* placement = nullptr);

    // Where a primitive added now would sit.
    PrimitivePlacement defaultPlacement();
};

}  // namespace zelt

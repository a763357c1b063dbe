// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/primitives/add_primitive.h"

namespace zelt {

template PartPtr<PrimitiveCommands> makePart(App&);
template void PartDelete::operator()(PrimitiveCommands*) const;

}  // namespace zelt

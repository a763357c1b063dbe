// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/exchange/mesh_exchange.h"

namespace zelt {

template PartPtr<MeshExchange> makePart(App&);
template void PartDelete::operator()(MeshExchange*) const;

}  // namespace zelt

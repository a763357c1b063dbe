// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/exchange/mesh_exchange.h"

namespace zelt {

ZELT_APP_OWNS(MeshExchange);

}  // namespace zelt

// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/primitives/add_primitive.h"

namespace zelt {

ZELT_APP_OWNS(PrimitiveCommands);

}  // namespace zelt

// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"

namespace zelt {

ZELT_APP_OWNS(CommandHost);

}  // namespace zelt

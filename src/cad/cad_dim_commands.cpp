// The dimension placement commands: their rows come after the modify commands.
#include "cad/cad_console.h"

namespace zelt {

void cadRegisterDim(std::vector<CadCmdDef>&) {}

}  // namespace zelt

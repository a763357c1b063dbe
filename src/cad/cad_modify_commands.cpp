// The modify command family (ERASE, MOVE, COPY, ...): its rows come after the draw commands.
#include "cad/cad_console.h"

namespace zelt {

void cadRegisterModify(std::vector<CadCmdDef>&) {}

}  // namespace zelt

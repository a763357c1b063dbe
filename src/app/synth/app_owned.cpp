// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/synth/synthetic_data.h"

namespace zelt {

ZELT_APP_OWNS(SyntheticDataPart);

}  // namespace zelt

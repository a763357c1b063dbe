// The shared objects App holds beside its parts (the cloud loader, the VR state, the analysis engines and
// settings): made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "analysis/analysis_settings.h"
#include "analysis/scan_cleanup_engines.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"

namespace zelt {

ZELT_APP_OWNS(Loader);
ZELT_APP_OWNS(VrShared);
ZELT_APP_OWNS(ScanCleanupEngines);
ZELT_APP_OWNS(AnalysisSettings);

}  // namespace zelt

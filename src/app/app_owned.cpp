// The shared objects App holds beside its parts (the cloud loader, the VR state, the analysis engines and
// settings): made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "analysis/analysis_settings.h"
#include "analysis/scan_cleanup_engines.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"

namespace zelt {

template PartPtr<Loader> makePart(App&);
template void PartDelete::operator()(Loader*) const;
template PartPtr<VrShared> makePart(App&);
template void PartDelete::operator()(VrShared*) const;
template PartPtr<ScanCleanupEngines> makePart(App&);
template void PartDelete::operator()(ScanCleanupEngines*) const;
template PartPtr<AnalysisSettings> makePart(App&);
template void PartDelete::operator()(AnalysisSettings*) const;

}  // namespace zelt

// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/clouds/files.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/clouds/recap/export_part.h"
#include "app/clouds/scan_grids.h"

namespace zelt {

CloudList::CloudList(App& owner) : app(owner), recentThumbs(recentThumbnailGpu(owner)) {}

template PartPtr<CloudList> makePart(App&);
template void PartDelete::operator()(CloudList*) const;
template PartPtr<ScanGridPart> makePart(App&);
template void PartDelete::operator()(ScanGridPart*) const;
template PartPtr<CloudFiles> makePart(App&);
template void PartDelete::operator()(CloudFiles*) const;
template PartPtr<RecapExport> makePart(App&);
template void PartDelete::operator()(RecapExport*) const;
template PartPtr<FullDetailPart> makePart(App&);
template void PartDelete::operator()(FullDetailPart*) const;

}  // namespace zelt

// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/clouds/cloud_sampler.h"
#include "app/clouds/files/files.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/clouds/recap/export_part.h"
#include "app/clouds/scan_grids.h"

namespace zelt {

CloudList::CloudList(App& owner) : app(owner), recentThumbs(recentThumbnailGpu(owner)) {}

ZELT_APP_OWNS(CloudList);
ZELT_APP_OWNS(CloudSampler);
ZELT_APP_OWNS(ScanGridPart);
ZELT_APP_OWNS(CloudFiles);
ZELT_APP_OWNS(RecapExport);
ZELT_APP_OWNS(FullDetailPart);

}  // namespace zelt

// The construction guides shared with the VR session: the session appends to the shared list, the desktop's
// list takes those and is published back, so both sides show the same guides.
#include "app/app.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"

namespace zelt {

void VrBridge::exchangeGuides()
{
    std::vector<GuideLine>& guides = app.view.guides;
    std::lock_guard lock(app.shared.guideMutex);
    std::vector<GuideRecord>& shared = app.shared.guides;
    for (std::size_t i = std::min(app.shared.guidesPublished, shared.size()); i < shared.size(); ++i)
        guides.push_back({shared[i].a, shared[i].b});
    bool same = shared.size() == guides.size();
    for (std::size_t i = 0; same && i < guides.size(); ++i)
        same = shared[i].a == guides[i].a && shared[i].b == guides[i].b;
    if (!same) {
        shared.clear();
        for (const GuideLine& g : guides) shared.push_back({g.a, g.b});
    }
    app.shared.guidesPublished = shared.size();
}

}  // namespace zelt

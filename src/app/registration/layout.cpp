// The project's links that wait for their clouds.
#include "app/registration/part.h"

#include <cmath>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"

namespace zelt {

// Turns each waiting link between two source paths into one between cloud ids once both clouds are
// loaded. The others stay in the list, so a later call can resolve them.
void RegistrationPart::pendingCloudLinks()
{
    CloudList& list = app.cloudList;
    std::vector<PendingCloudLink>& pending = list.stateLineTables.pendingCloudLinks;
    auto lastLoaded = [&](const std::string& path) {
        // Searching from the back makes the last cloud of a path count; if that one has no octree,
        // the link waits.
        for (std::size_t i = list.clouds.size(); i-- > 0;)
            if (list.clouds[i].sourcePath == path) return list.clouds[i].octree ? int(i) : -1;
        return -1;
    };
    for (std::size_t i = 0; i < pending.size();) {
        const int a = lastLoaded(pending[i].sourcePathA), b = lastLoaded(pending[i].sourcePathB);
        if (a < 0 || b < 0) {
            ++i;
            continue;
        }
        const CloudLink link{list.clouds[std::size_t(a)].id, list.clouds[std::size_t(b)].id, pending[i].relPose,
                             pending[i].quality0, pending[i].quality1};
        bool written = false;
        for (CloudLink& l : list.cloudLinks)
            if ((l.cloudA == link.cloudA && l.cloudB == link.cloudB) || (l.cloudA == link.cloudB && l.cloudB == link.cloudA)) {
                l = link;
                written = true;
            }
        if (!written) list.cloudLinks.push_back(link);
        // The index is not advanced here, because the next entry slides into the erased place.
        pending.erase(pending.begin() + std::ptrdiff_t(i));
    }
}

}  // namespace zelt

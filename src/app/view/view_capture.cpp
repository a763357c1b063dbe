#include "app/view/view_capture.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "scene/vr_shared.h"

namespace zelt {

CurrentCloudLayerEye::CurrentCloudLayerEye(App& app) : app_(app), shown_(app.view.cloudDisplay.shown)
{
    CloudList& list = app.cloudList;
    const int current = list.selectedCloud;
    if (current >= 0 && std::size_t(current) < list.clouds.size() &&
        !list.layerVisibleOf(list.clouds[std::size_t(current)].layer))
        app.view.cloudDisplay.shown = false;
}

CurrentCloudLayerEye::~CurrentCloudLayerEye() { app_.view.cloudDisplay.shown = shown_; }

bool captureShownView(App& app, int scale, std::vector<std::uint8_t>& pixels, int& width, int& height,
                      std::string& error)
{
    CurrentCloudLayerEye eye(app);
    return app.view.capture(app.shared, app.current, scale, pixels, width, height, error);
}

}  // namespace zelt

/*
 * Takes the picture through app.view.capture while a CurrentCloudLayerEye is alive; being a named
 * local, it lasts until the call has returned.
 */
#include "app/view/view_capture.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/clouds/layer_eye.h"
#include "app/view/shell.h"

namespace zelt {

bool captureShownView(App& app, int scale, std::vector<std::uint8_t>& pixels, int& width, int& height,
                      std::string& error)
{
    CurrentCloudLayerEye eye(app);
    return app.view.capture(app.shared, app.cloudList.current, scale, pixels, width, height, error);
}

}  // namespace zelt

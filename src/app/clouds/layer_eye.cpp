/*
 * Switches the view's cloud display off while the object lives if the selected cloud's layer is
 * hidden.
 */
#include "app/clouds/layer_eye.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "render/view_display.h"

namespace zelt {

CurrentCloudLayerEye::CurrentCloudLayerEye(App& app) : app_(app), shown_(app.document.picture.cloudDisplay().shown)
{
    CloudList& list = app.cloudList;
    const int current = list.selectedCloud;
    if (current >= 0 && std::size_t(current) < list.clouds.size() &&
        !list.layerVisibleOf(list.clouds[std::size_t(current)].layer))
        app.document.picture.cloudDisplay().shown = false;
}

// Restores the value saved before the constructor's change, overwriting whatever was set to shown
// in between.
CurrentCloudLayerEye::~CurrentCloudLayerEye() { app_.document.picture.cloudDisplay().shown = shown_; }

}  // namespace zelt

// The desktop panels bound to the App: the Layers panel's requests through the App's cloud list and undo
// history.
#include "app/app.h"
#include "platform/paths.h"
#include "scene/layer_table.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// The override is global to the process, so the destructor clears it with an empty path even when
// an ASSERT leaves the test early.
class SettingsDirGuard {
public:
    explicit SettingsDirGuard(const std::filesystem::path& dir) { platform::overrideSettingsDir(dir); }
    ~SettingsDirGuard() { platform::overrideSettingsDir({}); }
};

TEST(DeskPanels, ALayerRenameThroughTheAppIsOneUndoStepAndCloudsStayOnTheLayer)
{
    test::TempDir dir;
    // Declared between the directory and the App: destruction runs backwards, so the App goes
    // while the override still holds, and the directory goes last.
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    app->commands.bindCommandHooks();
    appendNewLayer(app->shared);
    CloudSlot slot;
    slot.octree = std::make_shared<LoadedOctree>();
    // The slot names its layer by index, so a rename, its undo and its redo must all leave this
    // number alone.
    slot.layer = 1;
    slot.id = 7;
    app->cloudList.clouds.push_back(slot);
    ui::LayersPanel& panel = app->deskPanels.layers;
    panel.readFrameData();
    ui::LayersPanelRequests r;
    r.layerRenameIndex = 1;
    r.layerRenameNew = "Walls";
    panel.carryOut(r);
    ASSERT_EQ(layerName(app->shared.layers[1]), "Walls");
    // True undoes and false redoes; one undo must bring back the whole old name.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(layerName(app->shared.layers[1]), "Layer 1");
    EXPECT_EQ(app->cloudList.clouds[0].layer, 1);
    ASSERT_TRUE(app->commands.undoRedo(false));
    EXPECT_EQ(layerName(app->shared.layers[1]), "Walls");
    EXPECT_EQ(app->cloudList.clouds[0].layer, 1);
}

}  // namespace
}  // namespace zelt

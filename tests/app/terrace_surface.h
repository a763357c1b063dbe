#pragma once
// The start of the window tests of a 3D surface: a project holding one surface, "Terrace" (four points, two
// triangles), opened in the program with the Layers panel in front and the surface's row listed.
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace zelt::test {

// The pack names `clouds` too, when given.
inline void writeTerracePack(const std::filesystem::path& pack, const std::vector<std::string>& clouds = {})
{
    VrShared scene;
    Surface3d s;
    s.name = "Terrace";
    s.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0.5}, {0, 4, 0.5}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    scene.surfaces.push_back(s);
    ASSERT_EQ(writeProjectPack(pack, scene, clouds), "");
}

// `focus` is the spot in the middle of the screen (the 3D view's place, with no cloud) where the window takes
// the keys; `row` the surface's row in the Layers panel.
inline void startOnTerrace(const TempDir& dir, AppProcess& app, Ui& ui, Rect& focus, Rect& row)
{
    const auto pack = dir / "terrace.zelta";
    ASSERT_NO_FATAL_FAILURE(writeTerracePack(pack));
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    ASSERT_TRUE(ui.connect());
    focus = Rect{790, 440, 20, 20, {}};
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname"));
    ASSERT_TRUE(ui.waitFor("Terrace", &row, 0, true)) << "the surface is listed: " << ui.last;
}

}  // namespace zelt::test

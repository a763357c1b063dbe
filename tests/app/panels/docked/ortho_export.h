#pragma once
// The open cloud's orthophoto exported from the View 3D panel's "Renders & orthophotos" card through the file
// dialog, as a user exports it: for the window tests and the benchmarks that time the export from outside.
#include "app/automation_client.h"

#include <filesystem>
#include <string>
#include <thread>

namespace zelt::test {

// The export to `path` asked for: the card's button (the PNG's or the BigTIFF's) pressed and the path given to
// the file dialog; false when a step did not show (the test's deadline included).
inline bool startOrthophoto(platform::PipeConnection& c, const std::filesystem::path& path, const std::string& button)
{
    int tab[4], item[4];
    // The card an earlier export left open is used as it stands.
    bool opened = findShownItem(c, button, item);
    // A tab click in the first frames after start-up can be taken back by the restored layout: click until the
    // panel's first card shows.
    int camera[4];
    for (int attempt = 0; !opened && attempt < 5 && !findShownItem(c, "Camera", camera); ++attempt) {
        if (!clickShownItem(c, "View 3D")) return false;
        shownWithinFrames(c, "Camera", camera, 20);
    }
    if (!opened && !findShownItem(c, "Camera", camera)) return false;
    // The card is the panel's last: scroll the panel down to it, open it, and scroll to its buttons.
    if (!findShownItem(c, "View 3D", tab)) return false;
    const int panelX = tab[0] + 40, panelY = tab[1] + 200;
    // A click that lands while the panel still scrolls can miss the header: click until the card is open.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (!scrollToShownItem(c, "Renders & orthophotos", panelX, panelY, item) ||
            !clickShownItem(c, "Renders & orthophotos"))
            return false;
        opened = scrollToShownItem(c, button, panelX, panelY, item);
    }
    if (!opened) return false;
    // So can a click on the button while the card still settles: click until the save dialog shows.
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
        if (attempt > 0 && findShownItem(c, "##fd_path", item)) break;  // it came up late
        if (!scrollToShownItem(c, button, panelX, panelY, item) || !clickShownItem(c, button)) return false;
        dialog = shownWithinFrames(c, "##fd_path", item, 60);
    }
    return (dialog || findShownItem(c, "##fd_path", item)) && answerFileDialog(c, path.string(), "Save##fd_ok");
}

inline bool startOrthophotoPng(platform::PipeConnection& c, const std::filesystem::path& png)
{
    return startOrthophoto(c, png, "Export orthophoto PNG...");
}

// A button of the card (open, as the export left it) scrolled into sight and clicked.
inline bool clickInRendersCard(platform::PipeConnection& c, const std::string& label)
{
    int tab[4], item[4];
    if (!findShownItem(c, "View 3D", tab)) return false;
    return scrollToShownItem(c, label, tab[0] + 40, tab[1] + 200, item) && clickShownItem(c, label);
}

// Exported as `path` by the card's button, waited for until its world file (`worldExtension`) is there; false
// when a step did not show (the test's deadline included).
inline bool exportOrthophoto(platform::PipeConnection& c, const std::filesystem::path& path, const std::string& button,
                             const char* worldExtension)
{
    if (!startOrthophoto(c, path, button)) return false;
    std::filesystem::path world = path;
    world.replace_extension(worldExtension);
    while (!std::filesystem::exists(world) && !pastTestDeadline())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(path);
}

inline bool exportOrthophotoPng(platform::PipeConnection& c, const std::filesystem::path& png)
{
    return exportOrthophoto(c, png, "Export orthophoto PNG...", ".pgw");
}

inline bool exportOrthophotoBigTiff(platform::PipeConnection& c, const std::filesystem::path& tif)
{
    return exportOrthophoto(c, tif, "Export BigTIFF (any size)...", ".tfw");
}

}  // namespace zelt::test

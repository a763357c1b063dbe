#pragma once
// The six-line world file that georeferences an image: pixel size, two rotations, minus the pixel size, and
// the centre of the top-left pixel.
#include <filesystem>
#include <string>

namespace zelt {

// The image path with its extension replaced: ".pgw" for png, ".tfw" for tif/tiff, ".wld" otherwise; a path
// without a dot gets ".wld" appended.
std::string worldFilePath(const std::string& imagePath);
std::string worldFileText(double metresPerPixel, double westX, double northY);

// Where the world file puts an image: the pixel size and the image's west and north edges.
struct WorldFilePlace {
    double metresPerPixel = 0, westX = 0, northY = 0;
    std::string wkt;  // the coordinate system for the ".prj" beside it; empty: the source states none
    // What the written line adds when it writes no ".prj" for a reason to say ("": nothing).
    std::string systemNote = {};
};
// Moves a complete image (a synced temporary) over `imagePath` and, given a place, its world file beside it as
// one change, with the ".prj" of a place that names a system: all are new, or all are as they were and the temporaries are gone. "cannot write <world file>"
// or the move's error on failure.
bool replaceImageAndWorldFile(const std::filesystem::path& imageTemp, const std::string& imagePath,
                              const WorldFilePlace* place, std::string& error);

}  // namespace zelt

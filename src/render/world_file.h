#pragma once
// The six-line world file that georeferences an image: pixel size, two rotations, minus the pixel size, and
// the centre of the top-left pixel.
#include <string>

namespace zelt {

// The image path with its extension replaced: ".pgw" for png, ".tfw" for tif/tiff, ".wld" otherwise; a path
// without a dot gets ".wld" appended.
std::string worldFilePath(const std::string& imagePath);
std::string worldFileText(double metresPerPixel, double westX, double northY);
// Replaces the world file in one step; "cannot write <world file>" on failure, leaving no half-written file.
bool writeWorldFile(const std::string& imagePath, double metresPerPixel, double westX, double northY,
                    std::string& error);

}  // namespace zelt

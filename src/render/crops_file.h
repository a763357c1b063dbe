#pragma once
// The crops of a cloud as the text file "crops.txt" in its octree folder (and as the same text in a project
// pack): a fixed header, then one line per crop, oldest first.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "render/crop_record.h"

namespace zelt {

std::string formatCropsFile(const std::vector<CropRecord>& crops);
// Empties crops, then fills it. True when the format line was found (even with no crop lines); a bad format line
// gives no crops at all, a bad crop line loses only that crop.
bool parseCrops(std::string_view text, std::vector<CropRecord>& crops);
// False when the folder is empty or its "crops.txt" cannot be read.
bool readCropsFile(const std::filesystem::path& octreeFolder, std::vector<CropRecord>& crops);
// An empty list removes the file. A failed write leaves an earlier file as it was.
bool writeCropsFile(const std::filesystem::path& octreeFolder, const std::vector<CropRecord>& crops,
                    std::string* error = nullptr);

}  // namespace zelt

#pragma once
// Octree folders of cloud files and the process-wide registry that redirects them into work folders.
#include <filesystem>
#include <string>

namespace zelt {

// Two paths name the same folder when their keys are equal: the path made lexically normal, in generic form
// (forward slashes). Letter case counts, as it does on the file systems the program runs on.
std::string pathKey(const std::filesystem::path& path);

// Redirects requests for a cloud's usual octree folder to a folder inside a work folder (replacing an
// earlier entry), and drops that redirection.
void mapCloudToOctree(const std::filesystem::path& usualFolder, const std::filesystem::path& workFolder);
void unmapCloudOctree(const std::filesystem::path& usualFolder);

// The registered work folder for an octree folder, or the folder itself.
std::filesystem::path octreeBaseDir(const std::filesystem::path& octreeFolder);

// The octree folder of a cloud file: the folder holding the path when that is an ".octree" folder (the path
// names one of its files); otherwise the path with its extension replaced by ".octree", redirected by the
// registry.
std::filesystem::path octreePathFor(const std::filesystem::path& cloudPath);

// The octree folder a cloud source leads to, or an empty path when the source is an octree already or is
// not a cloud: ".las" and ".laz" directly; converted formats (E57, PLY, PTS, PTX, text, ReCap) through the
// LAS file their converter names beside them (the format table's derived name).
std::filesystem::path octreeDirForSource(const std::filesystem::path& sourcePath);

}  // namespace zelt

#pragma once
// Stateless helpers every part uses for files from outside: the kind of a picked file by its name, whether a
// cloud already has a usable, current octree folder, and copying a cloud's point-names sidecar into it.
// Callable from any thread.
#include <filesystem>
#include <string>

namespace zelt::ui {

// One fixed text per kind ("octree", "project", "point cloud (LAS)" ... "not recognised").
const char* fileKindName(const std::filesystem::path& path);

// The extensions of text clouds in the format table, exactly; the caller lower-cases the extension first.
bool isTextCloudExt(const std::string& extensionWithDot);

// The integer after the first "\"version\"" key and its colon in an octree's metadata.json, else 0.
int octreeMetadataVersion(const std::filesystem::path& metadataJson);

// True when a usable and current octree folder exists for a cloud file, an octree folder or a file inside
// one. folder (when given) receives the folder tested. A file-system failure other than not-found gives false
// with a sentence in error (never an exception: callers may run on the UI thread).
bool octreeFolderFor(const std::filesystem::path& cloudPath, std::filesystem::path* folder, std::string& error);

// Copies "<cloud without extension>.names" into the octree folder as "names.txt" when it exists; a failed copy
// leaves the points without names and is not reported.
void copyNamesSidecar(const std::filesystem::path& cloudPath, const std::filesystem::path& octreeFolder);

}  // namespace zelt::ui

#pragma once
// Moving the project document between memory and disk, the thumbnail's Base64 text, and the cloud and pack
// paths stored in the document: relative for writing, resolved for reading, and the check that keeps a
// received project from reaching other computers by itself.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.h"

namespace zelt::pack {
class PackFile;
}

namespace zelt {

class VrShared;
struct ProjectSaveInputs;

// Writes the document through a temporary file (target + ".tmp~") that is synced and then renamed over the
// target, and syncs the folder: a failure at any step leaves the old file as it was. The error sentence
// names the path and the system's reason.
bool writeProjectFile(const std::string& path, std::string_view text, std::string& error);
// Builds the document with saveProjectJson (path as the project path) and writes it as above.
bool saveProjectJsonFile(const std::string& path, VrShared& scene, const ProjectSaveInputs& inputs,
                         std::string& error);

// The document text of a pack (its document blob; the opened pack is handed out when asked) or of a plain
// file (every byte, unchanged).
bool readProjectText(const std::string& path, std::string& text, std::shared_ptr<pack::PackFile>* packOut,
                     std::string& error);
// The thumbnail bytes of a pack or of a plain document ("thumb"); true whenever the file could be opened.
bool readProjectThumbnail(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

std::filesystem::path projectFolder(const std::string& projectPath);
// The path relative to the project folder with forward slashes, or the path as it is.
std::string relativeCloudPath(const std::filesystem::path& folder, const std::string& path);
// A stored relative path joined to the folder and made lexically normal; rooted texts as they are.
std::filesystem::path resolveCloudPath(const std::filesystem::path& folder, const std::string& relative);
// The resolved relative path when it exists, else the absolute text when not empty, else the resolved one.
std::filesystem::path chooseCloudPath(const std::filesystem::path& folder, const std::string& relative,
                                      const std::string& absolute);
bool packHasCloud(const std::shared_ptr<pack::PackFile>& pack, const std::string& name);

// True when a stored path must not be opened without asking the user: it names another computer (\\host\share,
// //host/share, a URL). Relative paths, ".." steps included, resolve on the project's own machine.
bool pathNeedsConsent(const std::filesystem::path& folder, const std::string& relative, const std::string& absolute);

}  // namespace zelt

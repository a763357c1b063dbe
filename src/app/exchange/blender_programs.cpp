#include "app/exchange/blender_programs.h"

#include <algorithm>
#include <fstream>

#include "cloud/octree_paths.h"
#include "platform/environment.h"
#include "platform/outside_programs.h"
#include "platform/paths.h"

namespace zelt {

namespace fs = std::filesystem;

std::string blenderLinkFolder() { return utf8Of(platform::userSubDir("BlenderLink")); }

bool makeLinkFolder(const fs::path& folder) { return !folder.empty() && platform::makeOwnerOnlyFolder(folder); }

bool folderOpenToOthers(const fs::path& folder) { return platform::writableByOthers(folder); }

std::string findBlenderExe()
{
    std::vector<std::string> candidates;
    std::error_code ec;
    for (const char* variable : {"ProgramFiles", "ProgramW6432"}) {
        const std::optional<std::string> base = platform::environmentValue(variable, 260);
        if (!base) continue;
        const fs::path foundation = pathFromUtf8(*base) / "Blender Foundation";
        for (fs::directory_iterator it(foundation, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path exe = it->path() / "blender.exe";
            if (fs::exists(exe, ec)) candidates.push_back(utf8Of(exe));
        }
        ec.clear();
    }
    if (!candidates.empty()) {
        std::sort(candidates.begin(), candidates.end());
        return candidates.back();
    }
    const std::optional<std::string> command = platform::fileTypeOpenCommand("blendfile");
    if (!command || command->empty()) return {};
    std::string path;
    if ((*command)[0] == '"') {
        const std::size_t end = command->find('"', 1);
        path = command->substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else {
        path = command->substr(0, command->find(' '));
    }
    const fs::path program = pathFromUtf8(path);
    if (path.empty() || !fs::exists(program, ec)) return {};
    if (program.filename() == "blender-launcher.exe" && fs::exists(program.parent_path() / "blender.exe", ec))
        return utf8Of(program.parent_path() / "blender.exe");
    return path;
}

namespace {

bool writeAddon(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::string_view text = zeltaLinkAddon();
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out.flush());
}

}  // namespace

bool installBlenderAddon(const std::string& linkFolder, std::string& message)
{
    std::vector<std::string> versions;
    std::error_code ec;
    if (const std::optional<std::string> appData = platform::environmentValue("APPDATA", 260)) {
        const fs::path root = pathFromUtf8(*appData) / "Blender Foundation" / "Blender";
        if (fs::is_directory(root, ec)) {
            std::vector<fs::path> folders;
            for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_directory(ec)) folders.push_back(it->path());
            std::sort(folders.begin(), folders.end());
            for (const fs::path& version : folders) {
                const fs::path addons = version / "scripts" / "addons";
                fs::create_directories(addons, ec);
                if (writeAddon(addons / "zelta_link.py")) versions.push_back(utf8Of(version.filename()));
            }
        }
    }
    const fs::path copy = pathFromUtf8(linkFolder) / "zelta_link.py";
    makeLinkFolder(pathFromUtf8(linkFolder));
    writeAddon(copy);
    if (versions.empty()) {
        message = "No Blender settings folder found: in Blender, Edit > Preferences > Add-ons > Install from Disk: " +
                  utf8Of(copy);
        return false;
    }
    std::string names;
    for (const std::string& v : versions) names += (names.empty() ? "" : ", ") + v;
    message = "Installed for Blender " + names +
              ". In Blender: Edit > Preferences > Add-ons, tick \"ZELTA link\" (Start Blender here ticks it for that "
              "session). Also at " + utf8Of(copy);
    return true;
}

int startBlenderProcess(const std::vector<std::string>& argv, const std::string& folder, int& errorCode)
{
    return platform::startDetachedProgram(argv, pathFromUtf8(folder), errorCode);
}

}  // namespace zelt

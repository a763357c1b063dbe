#include "app/exchange/blender_programs.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "core/thread_start.h"
#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/outside_programs.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"

namespace zelt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFlatpakBlender = "org.blender.Blender";

}  // namespace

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
    if (!command || command->empty()) return findBlenderIn(systemBlenderPlaces());
    std::string path;
    if ((*command)[0] == '"') {
        const std::size_t end = command->find('"', 1);
        path = command->substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else {
        path = command->substr(0, command->find(' '));
    }
    const fs::path program = pathFromUtf8(path);
    if (!path.empty() && fs::exists(program, ec)) {
        if (program.filename() == "blender-launcher.exe" && fs::exists(program.parent_path() / "blender.exe", ec))
            return utf8Of(program.parent_path() / "blender.exe");
        return path;
    }
    return findBlenderIn(systemBlenderPlaces());
}

BlenderPlaces systemBlenderPlaces()
{
    BlenderPlaces places;
    places.programFolders = {"/usr/bin", "/snap/bin"};
    // The user's own flatpak installation first, as flatpak itself prefers it.
    if (const std::optional<std::string> data = platform::environmentValue("XDG_DATA_HOME", 4096))
        places.flatpakExports.push_back(pathFromUtf8(*data) / "flatpak/exports/bin");
    else if (const std::optional<std::string> home = platform::environmentValue("HOME", 4096))
        places.flatpakExports.push_back(pathFromUtf8(*home) / ".local/share/flatpak/exports/bin");
    places.flatpakExports.push_back("/var/lib/flatpak/exports/bin");
    return places;
}

std::string findBlenderIn(const BlenderPlaces& places)
{
    const fs::path onPath = platform::findExecutable("blender");
    if (!onPath.empty()) return utf8Of(onPath);
    std::error_code ec;
    for (const fs::path& folder : places.programFolders)
        if (fs::is_regular_file(folder / "blender", ec)) return utf8Of(folder / "blender");
    for (const fs::path& folder : places.flatpakExports)
        if (fs::is_regular_file(folder / kFlatpakBlender, ec)) return utf8Of(folder / kFlatpakBlender);
    return {};
}

namespace {

// A flatpak's launcher: ".../flatpak/exports/bin/<application id>".
bool isFlatpakLauncher(const fs::path& program)
{
    const fs::path bin = program.parent_path();
    return bin.filename() == "bin" && bin.parent_path().filename() == "exports" &&
           bin.parent_path().parent_path().filename() == "flatpak";
}

std::string flatpakProgram()
{
    const fs::path flatpak = platform::findExecutable("flatpak");
    return flatpak.empty() ? std::string("/usr/bin/flatpak") : utf8Of(flatpak);
}

}  // namespace

std::vector<std::string> blenderCommand(const std::string& blenderExe)
{
    const fs::path program = pathFromUtf8(blenderExe);
    if (isFlatpakLauncher(program)) return {flatpakProgram(), "run", utf8Of(program.filename())};
    return {blenderExe};
}

std::vector<std::string> blenderStartCommand(const std::string& blenderExe, const std::string& linkFolder)
{
    const fs::path program = pathFromUtf8(blenderExe);
    if (!isFlatpakLauncher(program)) return {blenderExe, "--addons", "zelta_link"};
    std::vector<std::string> argv = {flatpakProgram(), "run"};
    // The add-on's default folder is LOCALAPPDATA's "ZELTA/BlenderLink": named so, the link folder is found
    // from inside the flatpak, whose own data folder is elsewhere.
    const fs::path folder = pathFromUtf8(linkFolder);
    if (folder.filename() == "BlenderLink" && folder.parent_path().filename() == "ZELTA")
        argv.push_back("--env=LOCALAPPDATA=" + utf8Of(folder.parent_path().parent_path()));
    argv.push_back(utf8Of(program.filename()));
    argv.push_back("--addons");
    argv.push_back("zelta_link");
    return argv;
}

BlenderVersion parseBlenderVersion(const std::string& output)
{
    BlenderVersion v;
    const std::size_t at = output.find("Blender ");
    if (at == std::string::npos) return v;
    const char* p = output.data() + at + 8;
    const char* end = output.data() + output.size();
    int parts[3] = {0, 0, 0};
    int count = 0;
    while (count < 3 && p < end) {
        const auto [next, ec] = std::from_chars(p, end, parts[count]);
        if (ec != std::errc() || next == p) break;
        ++count;
        p = next;
        if (p < end && *p == '.') ++p;
        else break;
    }
    if (count < 2) return v;
    v.major = parts[0], v.minor = parts[1], v.patch = parts[2];
    v.text = std::to_string(v.major) + "." + std::to_string(v.minor) + (count == 3 ? "." + std::to_string(v.patch) : "");
    return v;
}

BlenderVersion readBlenderVersion(const std::string& blenderExe)
{
    platform::ChildRun run;
    run.argv = blenderCommand(blenderExe);
    run.argv.push_back("--version");
    run.timeoutMs = 30000;  // a flatpak's first run sets up its sandbox
    run.outputLimit = 1 << 16;
    platform::ChildResult result;
    std::string error;
    if (!platform::runProcess(run, result, error) || result.timedOut) return {};
    return parseBlenderVersion(result.output);
}

namespace {

// Reads started once per program file and kept for the run; never destroyed, so a read still under way when
// the program ends has its state to finish into.
struct VersionReads {
    std::mutex mutex;
    std::map<std::string, std::shared_future<BlenderVersion>> reads;
};

VersionReads& versionReads()
{
    static VersionReads* reads = new VersionReads;
    return *reads;
}

std::string versionKey(const std::string& blenderExe)
{
    std::error_code ec;
    const auto stamp = fs::last_write_time(pathFromUtf8(blenderExe), ec);
    return blenderExe + '\n' + (ec ? std::string() : std::to_string(stamp.time_since_epoch().count()));
}

std::shared_future<BlenderVersion> versionRead(const std::string& blenderExe)
{
    VersionReads& r = versionReads();
    const std::string key = versionKey(blenderExe);
    std::lock_guard lock(r.mutex);
    auto it = r.reads.find(key);
    if (it != r.reads.end()) return it->second;
    auto answer = std::make_shared<std::promise<BlenderVersion>>();
    std::shared_future<BlenderVersion> read = answer->get_future().share();
    try {
        // The reader is let go: the answer it leaves is kept for the run, and a read still under way when the
        // program ends holds its own copy of what it needs.
        startThread([answer, blenderExe] {
            BlenderVersion version;
            try {
                version = readBlenderVersion(blenderExe);
            } catch (const std::exception&) {
                // Unknown, as for a program that does not answer: the start goes ahead as without the check.
            }
            answer->set_value(std::move(version));
        }).detach();
    } catch (const std::exception&) {
        // No thread to spare: unknown this time, which lets the start go ahead as before the check; not kept,
        // so the next ask reads it.
        answer->set_value({});
        return read;
    }
    r.reads.emplace(key, read);
    return read;
}

}  // namespace

void beginBlenderVersionRead(const std::string& blenderExe)
{
    if (!blenderExe.empty()) versionRead(blenderExe);
}

std::optional<BlenderVersion> blenderVersionIfRead(const std::string& blenderExe)
{
    if (blenderExe.empty()) return BlenderVersion{};
    const std::shared_future<BlenderVersion> read = versionRead(blenderExe);
    if (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return read.get();
}

namespace {

// The add-on in one step: a file that cannot be written whole leaves what was there.
bool writeAddon(const fs::path& path, std::string& error)
{
    platform::AtomicFileWriter file(path, ".tmp");
    return file.open(error) && file.write(zeltaLinkAddon(), error) && file.commit(error);
}

// Writes the add-on into "scripts/addons" of every version folder of that settings folder (one per Blender
// version, named by it); each version that got it is listed by its name and the suffix.
void installIntoVersions(const fs::path& root, const std::string& suffix, std::vector<std::string>& versions)
{
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& version : folders) {
        const fs::path addons = version / "scripts" / "addons";
        fs::create_directories(addons, ec);
        std::string error;
        if (writeAddon(addons / "zelta_link.py", error)) versions.push_back(utf8Of(version.filename()) + suffix);
    }
}

}  // namespace

bool installBlenderAddon(const std::string& linkFolder, std::string& message)
{
    std::vector<std::string> versions;
    if (const std::optional<std::string> appData = platform::environmentValue("APPDATA", 260))
        installIntoVersions(pathFromUtf8(*appData) / "Blender Foundation" / "Blender", "", versions);
    // This system's Blender keeps a settings folder per version in the user's config folder; a flatpak's Blender
    // keeps its own inside the flatpak's folder.
    const std::optional<std::string> home = platform::environmentValue("HOME", 4096);
    if (const std::optional<std::string> config = platform::environmentValue("XDG_CONFIG_HOME", 4096))
        installIntoVersions(pathFromUtf8(*config) / "blender", "", versions);
    else if (home)
        installIntoVersions(pathFromUtf8(*home) / ".config" / "blender", "", versions);
    if (home)
        installIntoVersions(pathFromUtf8(*home) / ".var" / "app" / kFlatpakBlender / "config" / "blender",
                            " (flatpak)", versions);

    const fs::path copy = pathFromUtf8(linkFolder) / "zelta_link.py";
    std::string copyError;
    const bool copied = makeLinkFolder(pathFromUtf8(linkFolder))
                            ? writeAddon(copy, copyError)
                            : (copyError = "the link folder could not be made", false);
    // Only a copy that was written is offered: a failed one is named with the reason instead.
    const std::string notCopied = "the copy for the link folder could not be written to " + utf8Of(copy) + " (" +
                                  copyError + ")";
    if (versions.empty()) {
        message = copied ? "No Blender settings folder found: in Blender, Edit > Preferences > Add-ons > Install from "
                           "Disk: " + utf8Of(copy)
                         : "No Blender settings folder found, and " + notCopied;
        return false;
    }
    std::string names;
    for (const std::string& v : versions) names += (names.empty() ? "" : ", ") + v;
    message = "Installed for Blender " + names +
              ". In Blender: Edit > Preferences > Add-ons, tick \"ZELTA link\" (Start Blender here ticks it for that "
              "session). " + (copied ? "Also at " + utf8Of(copy) : "But " + notCopied);
    return true;
}

int startBlenderProcess(const std::vector<std::string>& argv, const std::string& folder, int& errorCode)
{
    return platform::startDetachedProgram(argv, pathFromUtf8(folder), errorCode);
}

}  // namespace zelt

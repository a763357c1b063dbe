/*
 * Decides where autosave copies go, keeps the lists that name them, and finds the copies worth
 * offering after a session has left its marker behind. A copy is recognised by its name first,
 * then by lying in the autosave folder or by a mark inside the pack's document. A marker file
 * names the copy of one process; collecting the offers reads the markers of processes that no
 * longer run, removes them and compares file times with the project. Index and marker are replaced
 * atomically.
 */
#include "project/autosave_files.h"

#include "platform/utf8_path.h"
#include "core/text_case.h"
#include "cloud/pack/pack_reader.h"
#include "platform/atomic_file.h"
#include "project/autosave_text.h"
#include "project/json_find.h"

#include <algorithm>
#include <filesystem>

namespace zelt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = "_autosave";

bool endsWithSuffix(const std::string& stem)
{
    // The name needs at least one character before the nine of the suffix, so "_autosave" alone
    // does not count.
    return stem.size() > 9 && stem.compare(stem.size() - 9, 9, kSuffix) == 0;
}

}  // namespace

std::string autosavePathBeside(const std::string& projectPath, const std::string& fallback)
{
    if (projectPath.empty()) return fallback;
    const fs::path project = pathFromUtf8(projectPath);
    std::string stem = utf8Of(project.stem());
    // The suffix is cut before it is added again. For plan.zelta the copy is plan_autosave.zelta;
    // when that is itself the open project, the check below moves the copy to
    // plan_autosave_autosave.zelta.
    if (endsWithSuffix(stem)) stem.resize(stem.size() - 9);
    std::string path = utf8Of(project.parent_path() / pathFromUtf8(stem + kSuffix + ".zelta"));
    // The copy must never be written into the project itself.
    if (samePath(path, projectPath)) path = utf8Of(project.parent_path() / pathFromUtf8(stem + kSuffix + kSuffix + ".zelta"));
    return path;
}

std::string untitledAutosavePath(const std::string& autosaveFolder, int processId, std::int64_t startTime)
{
    return utf8Of(pathFromUtf8(autosaveFolder) /
                  pathFromUtf8("Untitled-" + std::to_string(processId) + "-" + std::to_string(startTime) + kSuffix + ".zelta"));
}

bool hasAutosaveName(const std::string& path)
{
    const fs::path p = pathFromUtf8(path);
    return lowerExtension(p) == ".zelta" && endsWithSuffix(utf8Of(p.stem()));
}

bool writeAutosaveIndex(const std::string& indexPath, const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& p : paths) text += p + "\n";
    std::string error;
    return platform::replaceFileAtomically(pathFromUtf8(indexPath), text, error, platform::processTempSuffix());
}

// A path already in the list, as samePath judges it, returns true without a write, so repeated
// calls add no duplicates.
bool addToAutosaveIndex(const std::string& indexPath, const std::string& autosavePath)
{
    std::vector<std::string> lines = readLines(indexPath);
    for (const std::string& line : lines)
        if (samePath(line, autosavePath)) return true;
    std::error_code ec;
    fs::create_directories(pathFromUtf8(indexPath).parent_path(), ec);
    lines.push_back(autosavePath);
    return writeAutosaveIndex(indexPath, lines);
}

bool packMarksAutosave(const pack::PackFile& pack)
{
    // The writer puts the mark right after the version: the first few kilobytes hold it.
    const pack::BlobRef& ref = pack.toc.document;
    const std::uint64_t length = std::min<std::uint64_t>(ref.contentSize(), 4096);
    std::string head(std::size_t(length), '\0');
    if (length == 0 || !pack.readBlobRange(ref, 0, head.data(), length)) return false;
    std::string closed;
    // The head may end in the middle of the JSON, so a closed copy is searched when one can be
    // made. scope is a view into head or closed, and both must outlive it.
    const std::string_view scope = jsonCloseCutText(head, closed) ? std::string_view(closed) : std::string_view(head);
    std::string_view value;
    return jsonMemberValue(scope, "autosave", value) && value == "1";
}

bool packMarksAutosave(const std::string& path)
{
    if (!pack::isPackFile(path)) return false;
    const auto opened = pack::PackFile::open(path);
    return opened && packMarksAutosave(*opened);
}

bool isAutosaveFile(const std::string& path, const std::string& autosaveFolder, std::string& project,
                    const pack::PackFile* opened)
{
    project.clear();
    if (!hasAutosaveName(path)) return false;
    const fs::path p = pathFromUtf8(path);
    // A copy in the autosave folder is tied to no project, so project stays empty and the file is
    // not opened; anywhere else the mark must confirm the name.
    if (samePath(utf8Of(p.parent_path()), autosaveFolder)) return true;
    if (!(opened ? packMarksAutosave(*opened) : packMarksAutosave(path))) return false;
    const std::string stem = utf8Of(p.stem());
    // Cutting the suffix leads back to the project: plan_autosave.zelta gives plan.zelta in the
    // same folder.
    project = utf8Of(p.parent_path() / pathFromUtf8(stem.substr(0, stem.size() - 9) + ".zelta"));
    return true;
}

std::string sessionMarkerName(int processId) { return "session_" + std::to_string(processId) + ".txt"; }

bool writeSessionMarker(const std::string& markerPath, const std::string& autosavePath)
{
    std::string error;
    return platform::replaceFileAtomically(pathFromUtf8(markerPath), "file " + autosavePath + "\n", error,
                                           platform::processTempSuffix());
}

std::vector<AutosaveOffer> collectRecoveryOffers(const std::string& autosaveFolder, int ownProcessId,
                                                 const std::function<bool(int)>& processRuns)
{
    std::vector<fs::path> markers;
    std::error_code ec;
    for (fs::directory_iterator it(pathFromUtf8(autosaveFolder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8Of(it->path().filename());
        if (name.size() < 8 || name.compare(0, 8, "session_") != 0 || it->path().extension() != ".txt") continue;
        // Only digits after the prefix are read, and the bound stops the loop before id can
        // overflow. No digits give 0, which is passed over.
        long long id = 0;
        for (std::size_t i = 8; i < name.size() && name[i] >= '0' && name[i] <= '9' && id < 1000000000000ll; ++i)
            id = id * 10 + (name[i] - '0');
        if (id == 0 || id == ownProcessId) continue;
        if (id <= 0x7fffffff && processRuns && processRuns(int(id))) continue;  // a session that still runs
        // Collected first and removed below, so the folder is not changed while it is being
        // walked.
        markers.push_back(it->path());
    }
    std::vector<AutosaveOffer> offers;
    for (const fs::path& marker : markers) {
        std::string autosave;
        for (const std::string& line : readLines(utf8Of(marker)))
            if (line.compare(0, 5, "file ") == 0) autosave = line.substr(5);
        // The marker goes whether or not an offer follows.
        fs::remove(marker, ec);
        std::string project;
        if (autosave.empty() || !fs::is_regular_file(pathFromUtf8(autosave), ec) ||
            !isAutosaveFile(autosave, autosaveFolder, project))
            continue;
        const std::int64_t t = fileTimeUnix(autosave);
        // The project wins when it is at most two seconds older than the copy: with the copy at
        // 102, a project from 100 skips it, while one from 99 still gives an offer.
        if (!project.empty() && fs::exists(pathFromUtf8(project), ec) && fileTimeUnix(project) + 2 >= t) continue;
        bool known = false;
        for (const AutosaveOffer& o : offers) known = known || samePath(o.autosavePath, autosave);
        if (!known) offers.push_back({autosave, project, t});
    }
    return offers;
}

}  // namespace zelt

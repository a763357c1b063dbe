#include "cloud/recap/recap_stash.h"
#include "core/refusal.h"

#include <system_error>

#include "cloud/recap/recap_import.h"
#include "cloud/recap/recap_project.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace zelt::recap {
namespace {

namespace fs = std::filesystem;

// Something is there, a dangling link included.
bool present(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The system's own words out of a platform error sentence "... (system error N: text).".
std::string systemReason(const std::string& error)
{
    const auto at = error.find("(system error ");
    if (at == std::string::npos) return error;
    const auto colon = error.find(": ", at);
    const auto close = error.rfind(')');
    if (colon == std::string::npos || close == std::string::npos || close < colon) return error;
    return error.substr(colon + 2, close - colon - 2);
}

bool move(const fs::path& from, const fs::path& to, std::string* why = nullptr)
{
    std::string error;
    const bool ok = platform::renameFile(from, to, error);
    if (!ok && why) *why = systemReason(error);
    return ok;
}

}  // namespace

fs::path stashPathOf(const fs::path& item)
{
    fs::path p = item;
    p += ".replaced";
    return p;
}

void removeEntry(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return;
    if (st.type() == fs::file_type::directory) fs::remove_all(path, ec);  // links inside go as links
    else fs::remove(path, ec);
}

bool projectExists(const fs::path& rcp)
{
    std::error_code ec;
    return present(rcp) || fs::is_directory(supportFolder(rcp), ec);
}

void projectFootprint(const fs::path& rcp, std::uint64_t* files, std::uint64_t* bytes)
{
    std::uint64_t n = 0, total = 0;
    std::error_code ec;
    const auto count = [&](const fs::path& p) {
        ++n;
        std::error_code sizeEc;
        const auto size = fs::file_size(p, sizeEc);
        if (!sizeEc) total += size;
    };
    if (fs::symlink_status(rcp, ec).type() == fs::file_type::regular) count(rcp);
    const fs::path support = supportFolder(rcp);
    if (fs::symlink_status(support, ec).type() == fs::file_type::directory) {
        // Unreadable folders inside are skipped.
        for (fs::recursive_directory_iterator it(support, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            if (it->symlink_status(ec).type() == fs::file_type::regular) count(it->path());
    }
    if (files) *files = n;
    if (bytes) *bytes = total;
}

bool ReplaceStash::setAside(const fs::path& rcp, std::string* err)
{
    *this = ReplaceStash{};
    const fs::path support = supportFolder(rcp);
    const fs::path supportStashPath = stashPathOf(support), projectStashPath = stashPathOf(rcp);
    std::error_code ec;
    const bool haveSupport = fs::is_directory(support, ec);
    const bool haveProject = present(rcp);
    for (const fs::path& stale : {supportStashPath, projectStashPath})
        if ((stale == supportStashPath ? haveSupport : haveProject) && present(stale))
            return refuse(err, "an earlier export did not finish: restore or delete \"" + stale.filename().string() +
                                   "\" first. Nothing was changed.");
    std::string why;
    if (haveSupport) {
        if (!move(support, supportStashPath, &why))
            return refuse(err,
                          "could not set aside the \"" + support.filename().string() + "\" folder (" + why +
                              ") -- close the project in ReCap / detach it in AutoCAD first. Nothing was changed.");
        this->support = utf8Of(support);
        supportStash = utf8Of(supportStashPath);
    }
    if (haveProject) {
        if (!move(rcp, projectStashPath, &why)) {
            if (haveSupport) move(supportStashPath, support);
            *this = ReplaceStash{};
            return refuse(err, "could not set aside " + rcp.filename().string() + " (" + why +
                                   ") -- is it open in ReCap? Nothing was changed.");
        }
        project = utf8Of(rcp);
        projectStash = utf8Of(projectStashPath);
    }
    return true;
}

void ReplaceStash::restore()
{
    if (!supportStash.empty()) {
        removeEntry(pathFromUtf8(support));
        move(pathFromUtf8(supportStash), pathFromUtf8(support));
    }
    if (!projectStash.empty()) {
        removeEntry(pathFromUtf8(project));
        move(pathFromUtf8(projectStash), pathFromUtf8(project));
    }
}

void ReplaceStash::discard()
{
    if (!supportStash.empty()) removeEntry(pathFromUtf8(supportStash));
    if (!projectStash.empty()) removeEntry(pathFromUtf8(projectStash));
}

bool exportProject(const fs::path& rcp, const std::string& name, ReplaceStash& stash, const ScanWriter& writeScan,
                   std::string* err)
{
    const fs::path support = supportFolder(rcp);
    const fs::path scan = support / (name + ".rcs");
    const bool hadSupport = present(support), hadScan = present(scan), hadProject = present(rcp);
    const auto failed = [&](std::string text) {
        // Whatever this export created goes; the stash then brings the old project back.
        if (!hadProject) removeEntry(rcp);
        if (!hadSupport) removeEntry(support);
        else if (!hadScan) removeEntry(scan);
        stash.restore();
        stash = ReplaceStash{};
        return refuse(err, std::move(text));
    };
    std::error_code ec;
    fs::create_directories(support, ec);
    if (ec) return failed("cannot create the folder \"" + support.filename().string() + "\"");
    RcsInfo info;
    std::string why;
    if (!writeScan(scan, info, &why)) return failed(why);
    if (!writeProjectFiles(rcp, name, info, &why)) return failed(why);
    stash.discard();
    stash = ReplaceStash{};
    return true;
}

}  // namespace zelt::recap

/*
 * Saves project text through a temporary file, reads the text or thumbnail back from either a pack
 * or a plain document, and converts cloud paths between their stored and usable forms. Both
 * readers ask pack::isPackFile first and otherwise read the file whole. On the path side,
 * relativeCloudPath prepares a path for storing, and chooseCloudPath later turns it back through
 * resolveCloudPath and tests the disk. Reading and writing report failure as false with a sentence
 * in error; the path functions fall back to an unchanged or empty path instead.
 */
#include "project/project_file.h"

#include <cctype>
#include <system_error>

#include "cloud/pack/pack_reader.h"
#include "platform/json_file.h"
#include "platform/atomic_file.h"
#include "project/project_document.h"

namespace zelt {

bool writeProjectFile(const std::string& path, std::string_view text, std::string& error)
{
    platform::AtomicFileWriter writer(path, ".tmp~");
    std::string why;
    if (!writer.open(why) || !writer.write(text, why)) {
        writer.discard();
        error = "cannot write " + path + ": " + why;
        return false;
    }
    if (!writer.commit(why)) {
        error = "cannot replace " + path + ": " + why;
        return false;
    }
    return true;
}

bool saveProjectJsonFile(const std::string& path, VrShared& scene, const ProjectSaveInputs& inputs,
                         std::string& error)
{
    ProjectSaveInputs in = inputs;
    in.projectPath = path;
    std::string text;
    saveProjectJson(text, scene, in);
    return writeProjectFile(path, text, error);
}

namespace {

// Blanks only, or the first bytes of a pack's magic: what is left of a file cut before it held anything.
bool tooShortForProject(std::string_view bytes)
{
    // Zero bytes match as an empty prefix, so an empty file is too short. The size test also keeps
    // the view inside the magic's array.
    if (bytes.size() < sizeof pack::kPackMagic && std::string_view(pack::kPackMagic, bytes.size()) == bytes)
        return true;
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

bool readProjectText(const std::string& path, std::string& text, std::shared_ptr<pack::PackFile>* packOut,
                     std::string& error)
{
    if (pack::isPackFile(path)) {
        std::shared_ptr<pack::PackFile> pk = pack::PackFile::open(path, &error);
        if (!pk) return false;
        // The blob goes into a local first, so text and packOut keep their old values when the
        // read fails.
        std::string doc;
        if (!pk->readBlob(pk->toc.document, doc, &error)) return false;
        text = std::move(doc);
        if (packOut) *packOut = pk;
        return true;
    }
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        error = "cannot open " + path;
        return false;
    }
    if (tooShortForProject(bytes)) {
        error = path + pack::kTooShortText;
        return false;
    }
    text = std::move(bytes);
    return true;
}

bool readProjectThumbnail(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    if (pack::isPackFile(path)) {
        std::shared_ptr<pack::PackFile> pk = pack::PackFile::open(path, &error);
        if (!pk) return false;
        std::string blob;
        if (pk->toc.thumbnail.contentSize() > 0) {
            // A thumbnail blob that cannot be read counts as no thumbnail: the reason is dropped,
            // bytes stays empty and the result is still true.
            std::string ignored;
            if (pk->readBlob(pk->toc.thumbnail, blob, &ignored)) bytes.assign(blob.begin(), blob.end());
        }
        return true;
    }
    std::string text;
    if (!readWholeFile(path, text)) {
        error = "cannot open " + path;
        return false;
    }
    const std::string key = "\"thumb\"";
    // Searches the raw text without parsing it, so the key counts at any depth and the first one
    // followed by a colon and a closed string wins. A "thumb" that is itself a value is passed
    // over for want of a colon; "thumb" : "QUJD" yields the three bytes of ABC.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        std::size_t p = at + key.size();
        auto skipWs = [&] {
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
        };
        skipWs();
        if (p >= text.size() || text[p] != ':') continue;
        ++p;
        skipWs();
        if (p >= text.size() || text[p] != '"') continue;
        std::size_t end = text.find('"', p + 1);
        if (end == std::string::npos) continue;
        bytes = base64Decode(std::string_view(text).substr(p + 1, end - p - 1));
        break;
    }
    return true;
}

std::filesystem::path projectFolder(const std::string& projectPath)
{
    std::filesystem::path folder = std::filesystem::path(projectPath).parent_path();
    if (folder.empty()) {
        // A bare name such as a.json has no parent, so the working directory stands in. If that
        // fails, folder is empty and relativeCloudPath returns its path unchanged.
        std::error_code ec;
        folder = std::filesystem::current_path(ec);
    }
    return folder;
}

namespace {

bool isRooted(const std::string& text)
{
    if (text.empty()) return false;
    if (text[0] == '/' || text[0] == '\\') return true;
    // A drive letter counts even without a separator, as in C:scan.laz. The cast is needed because
    // isalpha is undefined for negative char values.
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

bool namesOtherComputer(const std::string& text)
{
    if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/')) return true;
    return text.find("://") != std::string::npos;
}

}  // namespace

std::string relativeCloudPath(const std::filesystem::path& folder, const std::string& path)
{
    if (path.empty()) return {};
    std::filesystem::path p(path);
    if (!p.is_absolute() || folder.empty() || namesOtherComputer(path)) return path;
    std::error_code ec;
    // Both sides are canonicalised so that links and ".." steps do not hide a common parent:
    // folder /data/site and path /data/scans/a.laz give ../scans/a.laz. Where no relative form
    // exists, as between Windows drives, rel is empty and the path is kept.
    std::filesystem::path a = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return path;
    std::filesystem::path b = std::filesystem::weakly_canonical(p, ec);
    if (ec) return path;
    std::filesystem::path rel = b.lexically_relative(a);
    if (rel.empty()) return path;
    std::string s = rel.generic_string();
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    return s;
}

std::filesystem::path resolveCloudPath(const std::filesystem::path& folder, const std::string& relative)
{
    if (relative.empty()) return {};
    if (isRooted(relative)) return std::filesystem::path(relative);
    std::string s = relative;
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    return (folder / s).lexically_normal();
}

std::filesystem::path chooseCloudPath(const std::filesystem::path& folder, const std::string& relative,
                                      const std::string& absolute)
{
    std::filesystem::path resolved = resolveCloudPath(folder, relative);
    std::error_code ec;
    // The relative path is tried first, so a project moved together with its clouds finds the
    // moved copies. An error from exists counts as not found.
    if (!resolved.empty() && std::filesystem::exists(resolved, ec)) return resolved;
    if (!absolute.empty()) return std::filesystem::path(absolute);
    return resolved;
}

bool packHasCloud(const std::shared_ptr<pack::PackFile>& pk, const std::string& name)
{
    return pk && !name.empty() && pk->toc.findCloud(name) != nullptr;
}

bool pathNeedsConsent(const std::filesystem::path& folder, const std::string& relative, const std::string& absolute)
{
    // A relative path resolves against the project's own folder and so stays on the machine that holds it;
    // only a name of another computer can reach out.
    (void)folder;
    // Both texts are tested because chooseCloudPath can return either of them.
    return namesOtherComputer(relative) || namesOtherComputer(absolute);
}

}  // namespace zelt

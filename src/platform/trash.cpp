#include "platform/trash.h"

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_error.h"
#include "platform/paths.h"

#include <cerrno>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelt::platform {
namespace {

bool makeFolder(const std::filesystem::path& dir, std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = fileErrorText("Could not make the Trash folder " + dir.string() + ".", ec.value());
        return false;
    }
    ::chmod(dir.c_str(), 0700);
    return true;
}

std::string deletionDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string candidateName(const std::filesystem::path& original, unsigned n)
{
    if (n == 1) return original.filename().string();
    std::string stem = original.stem().string(), ext = original.extension().string();
    if (stem.empty()) stem = original.filename().string(), ext.clear();
    return stem + "." + std::to_string(n) + ext;
}

}  // namespace

std::filesystem::path trashFolder()
{
    // Bounded like the other folder variables; the Trash follows XDG alone, not LOCALAPPDATA.
    if (auto xdg = environmentValue("XDG_DATA_HOME", 4096)) return std::filesystem::path(*xdg) / "Trash";
    std::filesystem::path home;
    if (auto h = environmentValue("HOME", 4096)) {
        home = *h;
    } else if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home / ".local" / "share" / "Trash";
}

std::string trashInfoPathText(const std::filesystem::path& absolutePath)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : absolutePath.string()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool moveToTrash(const std::filesystem::path& path, std::string& error, std::filesystem::path* trashedAs)
{
    std::error_code ec;
    std::filesystem::path original = std::filesystem::absolute(path, ec).lexically_normal();
    struct stat st {};
    if (ec || ::lstat(original.c_str(), &st) != 0) {
        error = fileErrorText("Could not move " + path.string() + " to the Trash.", ec ? ec.value() : errno);
        return false;
    }
    if (!original.has_filename()) original = original.parent_path();
    const std::filesystem::path trash = trashFolder();
    const std::filesystem::path files = trash / "files", info = trash / "info";
    if (!makeFolder(files, error) || !makeFolder(info, error)) return false;

    // The info file is made first with O_EXCL: it reserves the name against another program trashing a file
    // of the same name at the same moment.
    const std::string infoText = "[Trash Info]\nPath=" + trashInfoPathText(original) +
                                 "\nDeletionDate=" + deletionDate() + "\n";
    std::filesystem::path infoPath, target;
    File infoFile;
    for (unsigned n = 1;; ++n) {
        if (n > 10000) {
            error = "Could not move " + path.string() + " to the Trash: no free name was found there.";
            return false;
        }
        std::string name = candidateName(original, n);
        infoPath = info / (name + ".trashinfo");
        target = files / name;
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) continue;
        std::string openError;
        if (infoFile.open(infoPath, FileMode::CreateNew, openError)) break;
        if (!std::filesystem::exists(std::filesystem::symlink_status(infoPath, ec))) {
            error = openError;
            return false;
        }
    }
    if (!infoFile.write(infoText, error) || !infoFile.close(error)) {
        infoFile.close();
        ::unlink(infoPath.c_str());
        return false;
    }

    std::string renameError;
    if (!renameFile(original, target, renameError)) {
        bool otherDevice = renameError.find(systemErrorSuffix(EXDEV)) != std::string::npos;
        if (!otherDevice) {
            ::unlink(infoPath.c_str());
            error = "Could not move " + path.string() + " to the Trash: " + renameError;
            return false;
        }
        // Another file system: copy in, and only remove the original once the copy is whole.
        std::filesystem::copy(original, target,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              ec);
        if (ec) {
            std::error_code ignore;
            std::filesystem::remove_all(target, ignore);
            ::unlink(infoPath.c_str());
            error = fileErrorText("Could not copy " + path.string() + " into the Trash.", ec.value());
            return false;
        }
        std::filesystem::remove_all(original, ec);
        if (ec) {
            // The whole copy stays in the Trash, so nothing is lost whatever part of the original is left.
            error = fileErrorText(path.string() + " was copied into the Trash but could not be removed from its place.",
                                  ec.value());
            return false;
        }
    }
    if (trashedAs) *trashedAs = target;
    return true;
}

}  // namespace zelt::platform

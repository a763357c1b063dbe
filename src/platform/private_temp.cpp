#include "platform/private_temp.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_error.h"
#include "platform/file_faults.h"

namespace zelt::platform {
namespace {

std::mutex gRootMutex;
std::filesystem::path gRoot;

bool ownPrivateFolder(const std::filesystem::path& p, std::string& error)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = fileErrorText("Cannot check the temporary folder " + p.string() + ".", errno);
            return false;
        }
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
            error = fileErrorText("Cannot create the temporary folder " + p.string() + ".", errno);
            return false;
        }
        if (::lstat(p.c_str(), &st) != 0) {
            error = fileErrorText("Cannot check the temporary folder " + p.string() + ".", errno);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        error = "The temporary folder " + p.string() +
                " is not a private folder of this user (a link, another owner or open to others); remove it.";
        return false;
    }
    return true;
}

}  // namespace

void overridePrivateTempRoot(const std::filesystem::path& root)
{
    std::lock_guard lock(gRootMutex);
    gRoot = root;
}

bool privateTempDir(std::filesystem::path& dir, std::string& error)
{
    std::filesystem::path root;
    {
        std::lock_guard lock(gRootMutex);
        root = gRoot;
    }
    const std::string uid = std::to_string(::geteuid());
    if (!root.empty()) {
        dir = root / ("zelta-" + uid);
    } else {
        const std::filesystem::path run = "/run/user/" + uid;
        struct stat st {};
        if (::lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            dir = run / "zelta";
        else
            dir = std::filesystem::path("/tmp") / ("zelta-" + uid);
    }
    return ownPrivateFolder(dir, error);
}

bool writePrivateTempFile(const std::string& name, std::string_view bytes, std::filesystem::path* path,
                          std::string& error)
{
    std::filesystem::path dir;
    if (!privateTempDir(dir, error)) return false;
    const std::filesystem::path target = dir / name;
    std::random_device rd;
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = dir / (name + "." + std::to_string(rd()) + ".tmp");
        if (int e = injectedFileFailure(FileOp::Open)) {
            errno = e;
            break;
        }
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = fileErrorText("Cannot create a temporary file in " + dir.string() + ".", errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        int e = injectedFileFailure(FileOp::Write);
        ssize_t n = e ? -1 : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (e) errno = e;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = fileErrorText("Cannot write " + temp.string() + ".", errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += std::size_t(n);
    }
    ::close(fd);
    int e = injectedFileFailure(FileOp::Rename);
    if (e || ::rename(temp.c_str(), target.c_str()) != 0) {
        if (e) errno = e;
        error = fileErrorText("Cannot replace " + target.string() + ".", errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (path) *path = target;
    return true;
}

}  // namespace zelt::platform

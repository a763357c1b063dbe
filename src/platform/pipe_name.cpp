#include "platform/pipe_name.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zelt::platform {
namespace {

bool nameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

}  // namespace

std::string pipeBareName(std::string_view pipeName)
{
    if (pipeName.substr(0, kPipePrefix.size()) == kPipePrefix) pipeName.remove_prefix(kPipePrefix.size());
    if (pipeName.empty() || pipeName.front() == '.') return {};
    for (char c : pipeName)
        if (!nameByte(c)) return {};
    return std::string(pipeName);
}

std::string pipeSocketFolder(unsigned uid, std::string_view runRoot, std::string_view tmpRoot)
{
    const std::string id = std::to_string(uid);
    std::string runDir = std::string(runRoot) + "/" + id;
    struct stat st {};
    // lstat: a symlink at /run/user/<uid> does not count, whoever owns its target; nor does a folder others
    // can enter.
    if (::lstat(runDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 0777) == 0700)
        return runDir + "/zelta";
    return std::string(tmpRoot) + "/zelta-" + id;
}

std::string pipeSocketPathFor(std::string_view pipeName, unsigned uid, std::string_view runRoot,
                              std::string_view tmpRoot)
{
    std::string name = pipeBareName(pipeName);
    if (name.empty()) return {};
    std::string path = pipeSocketFolder(uid, runRoot, tmpRoot) + "/" + name;
    return path.size() <= kMaxSocketPathBytes ? path : std::string();
}

std::string pipeSocketPath(std::string_view pipeName)
{
    return pipeSocketPathFor(pipeName, static_cast<unsigned>(::geteuid()));
}

}  // namespace zelt::platform

#include "platform/outside_programs.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace zelt::platform {

namespace {

std::mutex gProbeMutex;
std::function<std::optional<std::string>(const std::string&)> gProbe;

}  // namespace

std::optional<std::string> fileTypeOpenCommand(const std::string& fileType)
{
    std::lock_guard lock(gProbeMutex);
    if (!gProbe) return std::nullopt;
    std::optional<std::string> command = gProbe(fileType);
    if (command && command->size() > 2048) command->resize(2048);
    return command;
}

void setFileTypeOpenCommandProbe(std::function<std::optional<std::string>(const std::string&)> probe)
{
    std::lock_guard lock(gProbeMutex);
    gProbe = std::move(probe);
}

int startDetachedProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder, int& errorCode)
{
    errorCode = 0;
    if (argv.empty()) {
        errorCode = ENOENT;
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errorCode = rc;
        return -1;
    }
    return pid;
}

bool makeOwnerOnlyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
    return std::filesystem::is_directory(folder, ec);
}

bool writableByOthers(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace zelt::platform

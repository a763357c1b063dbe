#include "platform/atomic_file.h"

#include "platform/child_process.h"
#include "platform/file_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zelt::platform {

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::string tempSuffix)
    : target_(std::move(target)), temp_(target_.string() + tempSuffix)
{
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::open(std::string& error)
{
    committed_ = false;
    ::unlink(temp_.c_str());
    if (!file_.open(temp_, FileMode::CreateNew, error)) return false;
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) ::fchmod(file_.fd(), st.st_mode & 07777);
    return true;
}

bool AtomicFileWriter::commit(std::string& error)
{
    if (!file_.isOpen()) {
        error = "Could not save " + target_.string() + ": its temporary file is not open.";
        return false;
    }
    if (!file_.sync(error) || !file_.close(error) || !renameFile(temp_, target_, error)) {
        discard();
        return false;
    }
    committed_ = true;
    return syncFolder(target_.parent_path(), error);
}

bool AtomicFileWriter::commitUnsynced(std::string& error)
{
    if (!file_.isOpen() || !file_.close(error) || !renameFile(temp_, target_, error)) {
        if (error.empty()) error = "Could not save " + target_.string() + ": its temporary file is not open.";
        discard();
        return false;
    }
    committed_ = true;
    return true;
}

bool AtomicFileWriter::finish(std::string& error)
{
    if (file_.sync(error) && file_.close(error)) return true;
    discard();
    return false;
}

void AtomicFileWriter::discard()
{
    file_.close();
    if (!committed_) ::unlink(temp_.c_str());
}

namespace {

std::string keptName(const std::filesystem::path& target, long pid)
{
    return target.string() + "." + std::to_string(pid) + ".old";
}

// The process id in a kept name of the target ("NAME.<pid>.old"), or 0 when the name is not one.
long keptNamePid(std::string_view name, std::string_view targetName)
{
    constexpr std::string_view kEnd = ".old";
    if (name.size() <= targetName.size() + 1 + kEnd.size() || name.substr(0, targetName.size()) != targetName ||
        name[targetName.size()] != '.' || name.substr(name.size() - kEnd.size()) != kEnd)
        return 0;
    const std::size_t from = targetName.size() + 1;
    const std::string_view digits = name.substr(from, name.size() - from - kEnd.size());
    if (digits.size() > 9 || digits[0] == '0') return 0;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Kept names of the target that a process killed between keeping and removing left behind: those of a process
// that still runs may still be in use and stay, as does every other name.
void removeLeftKeptTargets(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string targetName = target.filename().string();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long pid = keptNamePid(it->path().filename().native(), targetName);
        if (pid > 0 && pid != long(::getpid()) && !processAlive(int(pid))) ::unlink(it->path().c_str());
    }
}

// Keeps a target about to be replaced under a second name (kept), when there is one (existed). On a file
// system without hard links nothing is kept and the move goes unguarded.
bool keepOldTarget(const std::filesystem::path& target, std::filesystem::path& kept, bool& existed, std::string& error)
{
    kept.clear();
    removeLeftKeptTargets(target);
    struct stat st {};
    existed = ::lstat(target.c_str(), &st) == 0;
    if (!existed) return true;
    const std::filesystem::path name = keptName(target, long(::getpid()));
    ::unlink(name.c_str());
    if (::link(target.c_str(), name.c_str()) == 0) {
        kept = name;
        return true;
    }
    if (errno == EPERM || errno == EXDEV || errno == EOPNOTSUPP || errno == EMLINK) return true;
    error = fileErrorText("Could not keep " + target.string() + " while replacing it.", errno);
    return false;
}

}  // namespace

bool moveFilesTogether(const std::vector<FileMove>& moves, std::string& error)
{
    std::vector<std::filesystem::path> kept(moves.size());
    std::vector<char> existed(moves.size(), 0);
    std::size_t moved = 0;
    for (; moved < moves.size(); ++moved) {
        bool targetExisted = false;
        if (!keepOldTarget(moves[moved].to, kept[moved], targetExisted, error)) break;
        existed[moved] = targetExisted;
        if (!renameFile(moves[moved].from, moves[moved].to, error)) {
            if (!kept[moved].empty()) ::unlink(kept[moved].c_str());
            break;
        }
    }
    const bool ok = moved == moves.size();
    if (!ok) {
        // Undo the moves made: kept old content goes back under its name, a target that did not exist before
        // goes away.
        for (std::size_t i = 0; i < moved; ++i) {
            if (!kept[i].empty()) ::rename(kept[i].c_str(), moves[i].to.c_str());
            else if (!existed[i]) ::unlink(moves[i].to.c_str());
        }
        for (std::size_t i = moved; i < moves.size(); ++i) ::unlink(moves[i].from.c_str());
    } else {
        for (const std::filesystem::path& k : kept)
            if (!k.empty()) ::unlink(k.c_str());
    }
    std::string syncError;
    for (const FileMove& m : moves) syncFolder(m.to.parent_path(), syncError);
    return ok;
}

std::string processTempSuffix()
{
    return "." + std::to_string(::getpid()) + ".tmp";
}

bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                           const std::string& tempSuffix)
{
    AtomicFileWriter writer(target, tempSuffix);
    return writer.open(error) && writer.write(bytes, error) && writer.commit(error);
}

bool replaceOwnerOnlyFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error)
{
    AtomicFileWriter writer(target);
    if (!writer.open(error)) return false;
    ::fchmod(writer.file().fd(), 0600);  // before any byte is written
    return writer.write(bytes, error) && writer.commit(error);
}

}  // namespace zelt::platform

#include "platform/atomic_file.h"

#include "platform/file_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// Keeps a target about to be replaced under a second name (kept), when there is one (existed). On a file
// system without hard links nothing is kept and the move goes unguarded.
bool keepOldTarget(const std::filesystem::path& target, std::filesystem::path& kept, bool& existed, std::string& error)
{
    kept.clear();
    struct stat st {};
    existed = ::lstat(target.c_str(), &st) == 0;
    if (!existed) return true;
    const std::filesystem::path name = target.string() + "." + std::to_string(::getpid()) + ".old";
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

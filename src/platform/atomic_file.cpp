#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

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

void AtomicFileWriter::discard()
{
    file_.close();
    if (!committed_) ::unlink(temp_.c_str());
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

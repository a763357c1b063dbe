#include "platform/file_lock.h"

#include "platform/file_error.h"
#include "platform/file_faults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace zelt::platform {

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept
{
    if (this != &other) {
        unlock();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool ExclusiveFileLock::tryLock(const std::filesystem::path& path, std::string& error, bool* heldElsewhere)
{
    unlock();
    if (heldElsewhere) *heldElsewhere = false;
    int injected = injectedFileFailure(FileOp::Open);
    int fd = injected ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = fileErrorText("Could not open " + path.string() + " to lock it.", injected ? injected : errno);
        return false;
    }
    int rc;
    int err = injectedFileFailure(FileOp::Lock);
    if (err) {
        rc = -1;
    } else {
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        err = errno;
    }
    if (rc != 0) {
        ::close(fd);
        bool busy = err == EWOULDBLOCK;
        if (heldElsewhere) *heldElsewhere = busy;
        error = busy ? fileErrorText(path.string() + " is in use by another writer.", err)
                     : fileErrorText("Could not lock " + path.string() + ".", err);
        return false;
    }
    fd_ = fd;
    return true;
}

void ExclusiveFileLock::unlock()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));  // closing the last descriptor releases the lock
}

}  // namespace zelt::platform

#include "platform/local_pipe.h"

#include "platform/file_error.h"
#include "platform/pipe_name.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zelt::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so a stop flag is seen within this many milliseconds.
constexpr int kStopSliceMs = 50;

struct Deadline {
    explicit Deadline(int ms) : unlimited(ms < 0), end(Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)) {}
    // Milliseconds for the next poll: at most one slice, 0 when the time is up.
    int slice() const
    {
        if (unlimited) return kStopSliceMs;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(left < kStopSliceMs ? left : kStopSliceMs);
    }
    bool over() const { return !unlimited && Clock::now() >= end; }
    bool unlimited;
    Clock::time_point end;
};

enum class Wait { Ready, TimedOut, Stopped, Failed };

Wait waitFor(int fd, short events, const Deadline& deadline, const std::atomic<bool>* stop)
{
    for (;;) {
        if (stop && stop->load(std::memory_order_acquire)) return Wait::Stopped;
        struct pollfd p {fd, events, 0};
        int rc = ::poll(&p, 1, deadline.slice());
        if (rc > 0) return Wait::Ready;  // errors and hang-ups also show in the read or write that follows
        if (rc < 0 && errno != EINTR) return Wait::Failed;
        if (deadline.over()) return Wait::TimedOut;
    }
}

bool fillAddress(const std::string& path, sockaddr_un& addr, std::string& error)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() > kMaxSocketPathBytes) {
        error = "The pipe path \"" + path + "\" is empty or too long for a local socket.";
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// connect() on a non-blocking local socket completes at once or fails at once (EAGAIN: the backlog is full).
int tryConnect(const sockaddr_un& addr, int& err)
{
    int fd = newSocket();
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    err = errno;
    ::close(fd);
    return -1;
}

}  // namespace

bool pipePeerUid(int fd, unsigned& uid)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    uid = cred.uid;
    return true;
}

bool ensurePrivateFolder(const std::string& folder, unsigned uid, std::string& error)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = fileErrorText("Could not make the pipe folder " + folder + ".", errno);
        return false;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        error = (err == ELOOP || err == ENOTDIR)
                    ? "The pipe folder " + folder + " is a link or a file, not a folder of its own; pipes are not "
                      "opened there."
                    : fileErrorText("Could not open the pipe folder " + folder + ".", err);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = fileErrorText("Could not inspect the pipe folder " + folder + ".", errno);
    } else if (st.st_uid != uid) {
        error = "The pipe folder " + folder + " belongs to another user (user id " + std::to_string(st.st_uid) +
                "); pipes are not opened there.";
        ok = false;
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        error = fileErrorText("Could not close the pipe folder " + folder + " to other users.", errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

PipeConnection::PipeConnection(PipeConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peerClosed_(other.peerClosed_)
{
}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        peerClosed_ = other.peerClosed_;
    }
    return *this;
}

void PipeConnection::close()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    peerClosed_ = false;
}

bool PipeConnection::readExactly(void* data, std::size_t size, int timeoutMs, std::string& error,
                                 const std::atomic<bool>* stop)
{
    Deadline deadline(timeoutMs);
    auto* out = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::recv(fd_, out + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            peerClosed_ = got == 0;
            error = got == 0 ? "The other end closed the pipe." : "The pipe closed in the middle of a message.";
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = fileErrorText("Could not read from the pipe.", errno);
            return false;
        }
        switch (waitFor(fd_, POLLIN, deadline, stop)) {
        case Wait::Ready: break;
        case Wait::Stopped: error = "Reading from the pipe was stopped."; return false;
        case Wait::TimedOut:
            error = "Nothing came through the pipe within " + std::to_string(timeoutMs) + " ms.";
            return false;
        case Wait::Failed: error = fileErrorText("Could not wait for the pipe.", errno); return false;
        }
    }
    return true;
}

bool PipeConnection::writeExactly(const void* data, std::size_t size, int timeoutMs, std::string& error,
                                  const std::atomic<bool>* stop)
{
    Deadline deadline(timeoutMs);
    auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL: a peer that went away gives EPIPE here instead of killing the process with SIGPIPE.
        ssize_t n = ::send(fd_, in + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = fileErrorText("Could not write to the pipe.", errno);
            return false;
        }
        switch (waitFor(fd_, POLLOUT, deadline, stop)) {
        case Wait::Ready: break;
        case Wait::Stopped: error = "Writing to the pipe was stopped."; return false;
        case Wait::TimedOut:
            error = "The other end did not take the message within " + std::to_string(timeoutMs) + " ms.";
            return false;
        case Wait::Failed: error = fileErrorText("Could not wait for the pipe.", errno); return false;
        }
    }
    return true;
}

bool PipeConnection::readMessage(std::string& body, std::uint32_t maxBytes, int timeoutMs, std::string& error,
                                 const std::atomic<bool>* stop)
{
    body.clear();
    peerClosed_ = false;
    if (fd_ < 0) {
        error = "The pipe is not connected.";
        return false;
    }
    Deadline deadline(timeoutMs);
    unsigned char head[4];
    if (!readExactly(head, 4, timeoutMs, error, stop)) return false;
    std::uint32_t n = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
                      std::uint32_t(head[3]) << 24;
    if (n == 0) {
        error = "An empty message came through the pipe; it was refused.";
        return false;
    }
    if (n > maxBytes) {
        error = "A message of " + std::to_string(n) + " bytes came through the pipe, over the limit of " +
                std::to_string(maxBytes) + " bytes; it was refused.";
        return false;
    }
    body.resize(n);
    int left = -1;
    if (!deadline.unlimited) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.end - Clock::now()).count();
        left = ms < 0 ? 0 : static_cast<int>(ms);
    }
    if (!readExactly(body.data(), n, left, error, stop)) {
        peerClosed_ = false;  // it closed mid-message, which is a broken message, not a clean end
        body.clear();
        return false;
    }
    return true;
}

bool PipeConnection::writeMessage(std::string_view body, int timeoutMs, std::string& error,
                                  const std::atomic<bool>* stop)
{
    if (fd_ < 0) {
        error = "The pipe is not connected.";
        return false;
    }
    if (body.size() > 0xffffffffu) {
        error = "A message of " + std::to_string(body.size()) + " bytes is too long for the pipe.";
        return false;
    }
    auto n = static_cast<std::uint32_t>(body.size());
    unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    // Header and body share one time limit; the body (replies may carry images of many MiB) is not copied.
    Deadline deadline(timeoutMs);
    if (!writeExactly(head, 4, timeoutMs, error, stop)) return false;
    int left = -1;
    if (!deadline.unlimited) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.end - Clock::now()).count();
        left = ms < 0 ? 0 : static_cast<int>(ms);
    }
    return writeExactly(body.data(), body.size(), left, error, stop);
}

bool PipeServer::listen(std::string_view pipeName, std::string& error)
{
    std::string path = pipeSocketPath(pipeName);
    if (path.empty()) {
        error = "The pipe name \"" + std::string(pipeName) +
                "\" is not usable here (only letters, digits, '-', '_' and '.' are).";
        return false;
    }
    return listenAt(path, error);
}

bool PipeServer::listenAt(const std::string& socketPath, std::string& error)
{
    close();
    if (peerUid_ == ~0u) peerUid_ = static_cast<unsigned>(::geteuid());
    sockaddr_un addr;
    if (!fillAddress(socketPath, addr, error)) return false;
    if (!ensurePrivateFolder(folderOf(socketPath), static_cast<unsigned>(::geteuid()), error)) return false;

    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = "The pipe path " + socketPath + " is taken by something that is not a pipe.";
            return false;
        }
        int err = 0;
        int probe = tryConnect(addr, err);
        if (probe >= 0 || err == EAGAIN) {
            if (probe >= 0) ::close(probe);
            error = "The pipe " + socketPath + " is in use by another running program.";
            return false;
        }
        ::unlink(socketPath.c_str());  // left behind by a program that ended
    }

    int fd = newSocket();
    if (fd < 0) {
        error = fileErrorText("Could not make a socket for the pipe " + socketPath + ".", errno);
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        int err = errno;
        ::close(fd);
        error = fileErrorText("Could not listen on the pipe " + socketPath + ".", err);
        return false;
    }
    if (::lstat(socketPath.c_str(), &st) == 0) inode_ = st.st_ino;
    fd_ = fd;
    path_ = socketPath;
    return true;
}

PipeServer::Accept PipeServer::accept(PipeConnection& out, int timeoutMs, std::string& error,
                                      const std::atomic<bool>* stop)
{
    out.close();
    if (fd_ < 0) {
        error = "The pipe is not listening.";
        return Accept::Failed;
    }
    Deadline deadline(timeoutMs);
    for (;;) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            unsigned uid = ~0u;
            if (!pipePeerUid(fd, uid) || uid != peerUid_) {
                ::close(fd);
                error = "A client of another user (user id " + std::to_string(static_cast<int>(uid)) +
                        ") was refused on the pipe " + path_ + ".";
                return Accept::Refused;
            }
            out = PipeConnection(fd);
            return Accept::Connected;
        }
        // A client that gave up before being accepted is no failure of the server.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = fileErrorText("Could not accept a client on the pipe " + path_ + ".", errno);
            return Accept::Failed;
        }
        switch (waitFor(fd_, POLLIN, deadline, stop)) {
        case Wait::Ready: break;
        case Wait::Stopped: return Accept::Stopped;
        case Wait::TimedOut: return Accept::TimedOut;
        case Wait::Failed:
            error = fileErrorText("Could not wait for clients on the pipe " + path_ + ".", errno);
            return Accept::Failed;
        }
    }
}

void PipeServer::close()
{
    if (fd_ < 0) return;
    ::close(std::exchange(fd_, -1));
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
    path_.clear();
    inode_ = 0;
}

bool connectPipe(std::string_view pipeName, int timeoutMs, PipeConnection& out, std::string& error)
{
    std::string path = pipeSocketPath(pipeName);
    if (path.empty()) {
        error = "The pipe name \"" + std::string(pipeName) + "\" is not usable here.";
        return false;
    }
    return connectPipeAt(path, timeoutMs, out, error);
}

bool connectPipeAt(const std::string& socketPath, int timeoutMs, PipeConnection& out, std::string& error)
{
    out.close();
    sockaddr_un addr;
    if (!fillAddress(socketPath, addr, error)) return false;
    Deadline deadline(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int err = 0;
        int fd = tryConnect(addr, err);
        if (fd >= 0) {
            unsigned uid = ~0u;
            if (!pipePeerUid(fd, uid) || uid != static_cast<unsigned>(::geteuid())) {
                ::close(fd);
                error = "The program on the pipe " + socketPath + " runs as another user (user id " +
                        std::to_string(static_cast<int>(uid)) + "); it was not trusted.";
                return false;
            }
            out = PipeConnection(fd);
            return true;
        }
        // No server yet (ENOENT, ECONNREFUSED) or a full backlog (EAGAIN): try again until the time is up.
        bool retry = err == ENOENT || err == ECONNREFUSED || err == EAGAIN;
        if (!retry || deadline.over()) {
            error = fileErrorText("Could not connect to the pipe " + socketPath + ".", err);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline.slice() < 25 ? deadline.slice() : 25));
    }
}

}  // namespace zelt::platform

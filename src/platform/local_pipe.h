#pragma once
// Named pipes as Unix domain sockets (the path rule is in pipe_name.h). The socket folder is the user's own
// and closed to others (0700); both ends accept only a peer of their own user (SO_PEERCRED). Messages are
// framed as a 4-byte little-endian byte count, then the bytes; the reader gives the size limit. Every wait has
// a time limit and can be cut short by a stop flag, so a silent peer never holds a pipe thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt::platform {

// Makes the folder when it is missing (0700; its parent must exist), then insists that it is a real folder
// (not a symlink) owned by uid; a folder of the user that is open to others is closed to 0700.
bool ensurePrivateFolder(const std::string& folder, unsigned uid, std::string& error);

class PipeConnection {
public:
    PipeConnection() = default;
    explicit PipeConnection(int fd) : fd_(fd) {}
    ~PipeConnection() { close(); }
    PipeConnection(PipeConnection&& other) noexcept;
    PipeConnection& operator=(PipeConnection&& other) noexcept;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    // One message into body. A length of 0 or above maxBytes is refused with a sentence (the connection should
    // then be closed: the rest of the stream cannot be trusted). The whole message must arrive within
    // timeoutMs (negative: no limit); a set stop flag ends the wait. When the peer closes the connection
    // between messages, the result is false and peerClosed() is true.
    bool readMessage(std::string& body, std::uint32_t maxBytes, int timeoutMs, std::string& error,
                     const std::atomic<bool>* stop = nullptr);
    // The frame of body; all of it must be taken by the peer within timeoutMs.
    bool writeMessage(std::string_view body, int timeoutMs, std::string& error,
                      const std::atomic<bool>* stop = nullptr);
    bool peerClosed() const { return peerClosed_; }

    // Raw bytes with the same waits (for framing of one's own, and for tests of broken peers).
    bool readExactly(void* data, std::size_t size, int timeoutMs, std::string& error,
                     const std::atomic<bool>* stop = nullptr);
    bool writeExactly(const void* data, std::size_t size, int timeoutMs, std::string& error,
                      const std::atomic<bool>* stop = nullptr);

private:
    int fd_ = -1;
    bool peerClosed_ = false;
};

class PipeServer {
public:
    PipeServer() = default;
    ~PipeServer() { close(); }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Listens on the pipe name's socket (pipe_name.h), making and checking its folder. A socket left behind by
    // an ended program is replaced; one that a running program answers on is not ("in use").
    bool listen(std::string_view pipeName, std::string& error);
    // The same at an explicit socket path (its folder is made and checked the same way).
    bool listenAt(const std::string& socketPath, std::string& error);

    enum class Accept { Connected, TimedOut, Stopped, Refused, Failed };
    // Waits up to timeoutMs (negative: no limit) for a client. A client of another user is disconnected at
    // once and reported as Refused with a sentence; the caller goes on accepting.
    Accept accept(PipeConnection& out, int timeoutMs, std::string& error, const std::atomic<bool>* stop = nullptr);

    // Stops listening and removes the socket, unless another server has replaced it meanwhile.
    void close();
    bool listening() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // The user a client must run as; this process's effective user unless a test says otherwise.
    void setRequiredPeerUid(unsigned uid) { peerUid_ = uid; }

private:
    int fd_ = -1;
    std::string path_;
    unsigned long inode_ = 0;
    unsigned peerUid_ = ~0u;
};

// Connects to the pipe name's socket, retrying while no server listens yet, for up to timeoutMs. The server
// must run as this user; any other is refused with a sentence.
bool connectPipe(std::string_view pipeName, int timeoutMs, PipeConnection& out, std::string& error);
bool connectPipeAt(const std::string& socketPath, int timeoutMs, PipeConnection& out, std::string& error);

// The user id of the connected peer, or false when the system cannot tell.
bool pipePeerUid(int fd, unsigned& uid);

}  // namespace zelt::platform

#include "platform/udp_socket.h"

#include "platform/file_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace zelt::platform {

bool parseIpv4(std::string_view text, std::uint32_t& address)
{
    // inet_pton accepts exactly four decimal parts, with no leading zeros quirks of inet_aton.
    std::string s(text);
    in_addr a{};
    if (s.empty() || ::inet_pton(AF_INET, s.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

std::string ipv4Text(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::string Ipv4Endpoint::text() const { return ipv4Text(address) + ":" + std::to_string(port); }

bool UdpSocket::open(std::uint16_t port, std::string_view bindAddress, std::string& error, bool* addressInUse,
                     int* systemError)
{
    close();
    if (addressInUse) *addressInUse = false;
    if (systemError) *systemError = 0;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = fileErrorText("Could not make a UDP socket.", errno);
        return false;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    std::uint32_t host = 0;
    addr.sin_addr.s_addr = parseIpv4(bindAddress, host) ? htonl(host) : htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        ::close(fd);
        if (addressInUse) *addressInUse = err == EADDRINUSE;
        if (systemError) *systemError = err;
        error = fileErrorText("Could not open UDP port " + std::to_string(port) + ".", err);
        return false;
    }
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = fileErrorText("Could not make a wake-up event for the UDP socket.", errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    wake_ = wake;
    return true;
}

void UdpSocket::close()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (wake_ >= 0) ::close(std::exchange(wake_, -1));
}

void UdpSocket::interrupt()
{
    if (wake_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    ::shutdown(fd_, SHUT_RDWR);
}

std::uint16_t UdpSocket::localPort() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

bool UdpSocket::waitReadable(int timeoutMs) const
{
    if (fd_ < 0) return false;
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) <= 0 || (p[1].revents & POLLIN)) return false;
    return (p[0].revents & POLLIN) != 0;
}

bool UdpSocket::receive(std::string& bytes, Ipv4Endpoint& from, std::string& error)
{
    error.clear();
    bytes.resize(65536);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ssize_t n;
    do {
        n = ::recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        bytes.clear();
        // Nothing there, or an ICMP report about an earlier send: neither concerns the next datagram.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED)
            error = fileErrorText("Could not receive from the UDP socket.", errno);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(n));
    from.address = ntohl(addr.sin_addr.s_addr);
    from.port = ntohs(addr.sin_port);
    return true;
}

bool UdpSocket::sendTo(const void* data, std::size_t size, const Ipv4Endpoint& to, std::string& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(to.port);
    addr.sin_addr.s_addr = htonl(to.address);
    ssize_t n;
    do {
        n = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || static_cast<std::size_t>(n) != size) {
        error = fileErrorText("Could not send to " + to.text() + ".", n < 0 ? errno : EMSGSIZE);
        return false;
    }
    return true;
}

}  // namespace zelt::platform

#pragma once
// An IPv4 UDP socket with broadcast allowed, for the phone link: bound to a port on one address or on all,
// polled with a short wait by a receive thread, sending replies to the last sender. Another thread ends that
// wait with interrupt(); the socket is closed only once the receive thread has been joined, so its descriptor
// number cannot be reused under a thread still polling it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt::platform {

struct Ipv4Endpoint {
    std::uint32_t address = 0;  // host byte order
    std::uint16_t port = 0;
    std::string text() const;   // "192.168.1.20:47820"
    bool operator==(const Ipv4Endpoint&) const = default;
};

// Dotted IPv4 text ("192.168.1.20") into an address in host order; anything else is refused.
bool parseIpv4(std::string_view text, std::uint32_t& address);
std::string ipv4Text(std::uint32_t address);

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to the port on bindAddress (dotted IPv4; empty or unparsable: all interfaces). A port held by
    // another socket sets addressInUse; systemError receives the errno of a failed bind.
    bool open(std::uint16_t port, std::string_view bindAddress, std::string& error, bool* addressInUse = nullptr,
              int* systemError = nullptr);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    std::uint16_t localPort() const;

    // Waits up to timeoutMs for a datagram; true when one is ready, false at once after interrupt().
    bool waitReadable(int timeoutMs) const;
    // Wakes a waitReadable of another thread and makes every later one return false; the socket stays open.
    void interrupt();
    // One datagram without waiting; false when none is there (or on an error, with error set).
    bool receive(std::string& bytes, Ipv4Endpoint& from, std::string& error);
    bool sendTo(const void* data, std::size_t size, const Ipv4Endpoint& to, std::string& error);

private:
    int fd_ = -1;
    int wake_ = -1;  // eventfd that interrupt() signals
};

}  // namespace zelt::platform

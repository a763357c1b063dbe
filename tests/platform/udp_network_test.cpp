#include "platform/network_adapters.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zp = zelt::platform;

TEST(Ipv4Text, ParsesDottedAddressesOnly)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t address;
    } cases[] = {
        {"192.168.1.20", true, 0xC0A80114u}, {"0.0.0.0", true, 0}, {"255.255.255.255", true, 0xFFFFFFFFu},
        {"256.1.1.1", false, 0}, {"1.2.3", false, 0}, {"1.2.3.4 ", false, 0}, {"", false, 0},
        {"localhost", false, 0}, {"0x7f.0.0.1", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t a = 0;
        EXPECT_EQ(zp::parseIpv4(c.text, a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a, c.address) << c.text;
            EXPECT_EQ(zp::ipv4Text(a), c.text);
        }
    }
    EXPECT_EQ((zp::Ipv4Endpoint{0x7F000001u, 47820}.text()), "127.0.0.1:47820");
}

TEST(UdpSocket, DatagramsGoBothWaysAndABusyPortIsTold)
{
    zp::UdpSocket a, b;
    std::string error;
    ASSERT_TRUE(a.open(0, "127.0.0.1", error)) << error;
    ASSERT_TRUE(b.open(0, "", error)) << error;
    ASSERT_NE(a.localPort(), 0);

    std::string bytes;
    zp::Ipv4Endpoint from;
    EXPECT_FALSE(a.receive(bytes, from, error));  // nothing yet, and that is no error
    EXPECT_TRUE(error.empty()) << error;

    ASSERT_TRUE(b.sendTo("ZTPH", 4, {0x7F000001u, a.localPort()}, error)) << error;
    ASSERT_TRUE(a.waitReadable(2000));
    ASSERT_TRUE(a.receive(bytes, from, error)) << error;
    EXPECT_EQ(bytes, "ZTPH");
    EXPECT_EQ(from.port, b.localPort());
    // The reply goes to whoever sent last.
    ASSERT_TRUE(a.sendTo("ok", 2, from, error)) << error;
    ASSERT_TRUE(b.waitReadable(2000));
    ASSERT_TRUE(b.receive(bytes, from, error));
    EXPECT_EQ(bytes, "ok");

    zp::UdpSocket c;
    bool inUse = false;
    EXPECT_FALSE(c.open(a.localPort(), "127.0.0.1", error, &inUse));
    EXPECT_TRUE(inUse);
    EXPECT_NE(error.find("(system error 98:"), std::string::npos) << error;
}

TEST(NetworkAdapters, ListsNoLoopbackOrLinkLocalAddresses)
{
    for (const auto& a : zp::listIpv4Adapters()) {
        EXPECT_NE(a.address >> 24, 127u) << a.name;
        EXPECT_NE(a.address >> 16, (169u << 8) | 254u) << a.name;
        EXPECT_FALSE(a.name.empty());
    }
}

TEST(UdpSocket, InterruptEndsAWaitOfAnotherThreadAtOnce)
{
    zp::UdpSocket a;
    std::string error;
    ASSERT_TRUE(a.open(0, "127.0.0.1", error)) << error;
    auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] { EXPECT_FALSE(a.waitReadable(5000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a.interrupt();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_FALSE(a.waitReadable(1000));  // every later wait returns at once too
    EXPECT_TRUE(a.isOpen());
}

/*
 * Reads one length-prefixed request, and lets a waiting client take over only before the first
 * byte has arrived.
 */
#include "links/pipe_request.h"

#include <utility>

namespace zelt::links {

PipeRead readPipeRequest(platform::PipeServer& server, platform::PipeConnection& conn, std::string& body,
                         std::uint32_t maxBytes, int restWaitMs, const std::atomic<bool>& stop)
{
    unsigned char head[4];
    std::string error;
    for (;;) {
        if (stop.load()) return PipeRead::Closed;
        if (conn.readExactly(head, 1, 1000, error, &stop)) break;
        // The loop goes on only for an error text containing "within"; that message's wording
        // therefore matters here.
        if (conn.peerClosed() || error.find("within") == std::string::npos) return PipeRead::Closed;
        platform::PipeConnection next;
        if (server.accept(next, 0, error, &stop) == platform::PipeServer::Accept::Connected) {
            conn = std::move(next);
            return PipeRead::Switched;
        }
    }
    if (!conn.readExactly(head + 1, 3, restWaitMs, error, &stop)) return PipeRead::Closed;
    // Lowest byte first: 2, 1, 0, 0 means 258. The limit is checked before the body is resized.
    const std::uint32_t n = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
                            std::uint32_t(head[3]) << 24;
    if (n == 0 || n > maxBytes) return PipeRead::Closed;
    body.resize(n);
    return conn.readExactly(body.data(), n, restWaitMs, error, &stop) ? PipeRead::Body : PipeRead::Closed;
}

}  // namespace zelt::links

#pragma once
// One request frame read by a pipe server that serves one client at a time. Between requests the wait is cut into
// seconds, so that a silent client gives way to one that is waiting; once a request has begun, the rest of it has a
// time limit of its own (a sender's length and bytes may come apart on a busy machine: a request cut there would
// break the framing and end the client's connection).
#include "platform/local_pipe.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zelt::links {

enum class PipeRead { Body, Closed, Switched };

// Body: the request is in body. Switched: conn is now the waiting client. Closed: the client left, the framing
// broke (a length of 0 or above maxBytes, a request not whole within restWaitMs) or stop was set.
PipeRead readPipeRequest(platform::PipeServer& server, platform::PipeConnection& conn, std::string& body,
                         std::uint32_t maxBytes, int restWaitMs, const std::atomic<bool>& stop);

}  // namespace zelt::links

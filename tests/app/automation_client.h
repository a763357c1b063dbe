#pragma once
// The test side of the UI-automation pipe: one request, one reply, with the limits the program uses.
#include <string>

#include "platform/local_pipe.h"

namespace zelt::test {

inline std::string askAutomation(platform::PipeConnection& c, const std::string& request)
{
    std::string error, reply;
    if (!c.writeMessage(request, 5000, error)) return "write failed: " + error;
    if (!c.readMessage(reply, 1 << 26, 10000, error)) return "read failed: " + error;
    return reply;
}

}  // namespace zelt::test

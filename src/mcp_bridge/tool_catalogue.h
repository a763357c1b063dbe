#pragma once
// The thirteen tools an assistant can call, as the JSON array that "tools/list" returns: constant data, the
// contract with the program's tool dispatcher (every tool and argument name is spelled the same there).
#include <string_view>

namespace zelt::mcp {

std::string_view toolCatalogue();

}  // namespace zelt::mcp

/*
 * Runs the bridge on the process's standard streams, returning its exit code.
 */
#include "mcp_bridge/bridge.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return zelt::mcp::mcpBridgeMain(argc, argv, std::cin, std::cout);
}

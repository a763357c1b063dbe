// The stand-in for Blender's side of the link folder (blender_peer.py), run as a tool: its JSON answer to one
// command, checked for an error field.
#pragma once

#include "core/json_value.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelt::test {

inline JsonValue blenderPeer(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{kPython, (sourceDir() / "tests/app/exchange/blender_peer.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_TRUE(runTool(argv, out)) << out;
    JsonValue v;
    EXPECT_TRUE(JsonValue::parse(out, v)) << out;
    EXPECT_TRUE(v.get("error").asString().empty()) << out;
    return v;
}

}  // namespace zelt::test

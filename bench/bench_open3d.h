#pragma once
// The Open3D side of the benchmarks that run a kernel beside it: one of the comparison scripts of
// tests/model/data under /usr/bin/python3, its figures read from the JSON it prints.
#include <string>
#include <vector>

#include "core/json_value.h"
#include "platform/child_process.h"

namespace zelt::bench {

// False when Python or Open3D did not run, or the script printed nothing readable.
inline bool runOpen3dScript(const std::string& script, const std::vector<std::string>& args, JsonValue& out)
{
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", std::string(ZELT_SOURCE_DIR) + "/tests/model/data/" + script};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.timeoutMs = 600000;
    platform::ChildResult child;
    std::string error;
    return platform::runProcess(run, child, error) && child.succeeded() && JsonValue::parse(child.output, out);
}

}  // namespace zelt::bench

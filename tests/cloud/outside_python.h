#pragma once
// Runs one of the reference scripts of tests/cloud/data/outside with /usr/bin/python3; a script exits with 77
// when its Python modules are missing, and the test then skips with the message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/test_paths.h"

namespace zelt::test {

// Fills output; false when the script could not run (the test fails) or skip is set (modules missing).
inline bool runOutsideScript(const std::string& name, const std::vector<std::string>& args, const std::string& input,
                             std::string& output, bool& skip)
{
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", (sourceDir() / "tests/cloud/data/outside" / name).string()};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.input = input;
    run.timeoutMs = 300000;
    platform::ChildResult result;
    std::string error;
    skip = false;
    if (!platform::runProcess(run, result, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (result.exitCode == 77) {
        skip = true;
        return false;
    }
    if (!result.succeeded()) {
        ADD_FAILURE() << name << ": " << result.errors;
        return false;
    }
    output = result.output;
    return true;
}

}  // namespace zelt::test

// Runs the script into `output`, skipping the test with `what` when its modules are missing.
#define ZELT_RUN_OUTSIDE(name, args, input, output, what)                              \
    do {                                                                               \
        bool skip_ = false;                                                            \
        if (!::zelt::test::runOutsideScript(name, args, input, output, skip_)) {       \
            if (skip_) GTEST_SKIP() << what << " is not installed for /usr/bin/python3"; \
            return;                                                                    \
        }                                                                              \
    } while (0)

#include "ui/outside_programs.h"

#include "platform/child_process.h"

namespace zelt::ui {

std::string keepCapturedTail(std::string text)
{
    if (text.size() > kCapturedLimit) text.erase(0, text.size() - kCapturedKeep);
    return text;
}

bool runCaptured(const std::vector<std::string>& argv, int timeoutMs, const std::atomic<bool>* cancel,
                 CapturedRun& run, std::string& error)
{
    run = {};
    if (argv.empty() || argv.front().empty()) {
        error = "No program to run was given.";
        return false;
    }
    platform::ChildRun child;
    child.argv = argv;
    child.timeoutMs = timeoutMs;
    child.cancel = cancel;
    platform::ChildResult result;
    if (!platform::runProcess(child, result, error)) return false;
    run.text = keepCapturedTail(result.output + result.errors);
    run.exitCode = result.signal ? 128 + result.signal : result.exitCode;
    run.timedOut = result.timedOut;
    run.cancelled = result.cancelled;
    return true;
}

std::filesystem::path locateRecapIndexer()
{
    return platform::findExecutable("decap");
}

}  // namespace zelt::ui

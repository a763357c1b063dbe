#pragma once
// Ending the process at once with an exit code: standard output and error are flushed, then the process ends
// without running destructors or exit handlers (objects that live until the end are never torn down, and
// threads still running cannot trip over half-destroyed state).

namespace zelt::platform {

[[noreturn]] void exitProcess(int code);

}  // namespace zelt::platform

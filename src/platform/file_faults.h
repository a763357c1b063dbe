#pragma once
// A process-wide seam for provoking file failures in tests: the platform's file routines ask it before each
// open, read, write, sync, rename and lock, and fail with the chosen errno when it says so. Tests run as root,
// so permissions cannot produce these failures; a full disk or a failing device cannot be produced at all.
#include <cstdint>

namespace zelt::platform {

enum class FileOp : std::uint8_t { Open, Read, Write, Sync, Rename, Lock };
inline constexpr int kFileOpCount = 6;

// From now on, the nth call (1 = the next one) of the operation fails with errorNumber, and so do the
// (times - 1) calls after it; times 0 means every call from the nth on. A later call for the same operation
// replaces the earlier plan.
void injectFileFailure(FileOp op, unsigned nth, int errorNumber, unsigned times = 1);
// Forgets every plan; the routines behave normally again.
void clearFileFailures();
// How many calls of the operation the routines made since the last inject/clear (for tests that look for the
// Nth write of a routine).
unsigned fileOpCalls(FileOp op);

// Clears the plans when it goes out of scope, so a failing test cannot leave them armed.
class FileFailureScope {
public:
    FileFailureScope() { clearFileFailures(); }
    FileFailureScope(FileOp op, unsigned nth, int errorNumber, unsigned times = 1)
    {
        clearFileFailures();
        injectFileFailure(op, nth, errorNumber, times);
    }
    ~FileFailureScope() { clearFileFailures(); }
    FileFailureScope(const FileFailureScope&) = delete;
    FileFailureScope& operator=(const FileFailureScope&) = delete;
};

// Used by the file routines: 0 to go ahead, else the errno the call must fail with.
int injectedFileFailure(FileOp op);

}  // namespace zelt::platform

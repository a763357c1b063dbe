#pragma once
// Background work that should yield to the interface: a thread lowers its own scheduling priority, and the
// threads it starts afterwards inherit it.
namespace zelt::platform {

// Raises the calling thread's nice value by `steps` (0..19); false when the system refused.
bool lowerThisThreadPriority(int steps);

}  // namespace zelt::platform

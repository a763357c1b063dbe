#pragma once
// The processors this process may run on: its CPU affinity (`taskset`, a cgroup's cpuset), not the machine's
// cores, so that a worker pool sized from it does not oversubscribe a program held to a few of them.
namespace zelt::platform {

// How many processors the calling thread may run on (the threads it starts inherit its set); the machine's
// hardware thread count where the system does not tell, 0 when that is unknown too.
unsigned cpusThisProcessMayRunOn();

}  // namespace zelt::platform

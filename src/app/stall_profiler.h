#pragma once
// The stall profiler lives in the platform layer; this name is kept for the shell's includes.
#include "platform/stall_profiler.h"

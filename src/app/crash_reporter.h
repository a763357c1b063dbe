#pragma once
// The crash reporter lives in the platform layer; this name is kept for the shell's includes.
#include "platform/crash_reporter.h"

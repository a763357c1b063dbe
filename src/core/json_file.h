#pragma once
// The whole-file routines live in the platform layer (they sync files to disk); this name is kept for the
// code that includes it from here.
#include "platform/json_file.h"

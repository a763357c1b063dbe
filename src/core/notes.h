#pragma once
// The notes ring lives in the platform layer (it names threads by their system id); this name is kept for
// the code that includes it from here.
#include "platform/notes.h"

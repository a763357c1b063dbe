#pragma once
// The toast line: a short message floating in front of the head until its time is up.
#include "vr/session_record.h"

namespace zelt {

// The toast's background half width for a text of `bytes` bytes.
float toastHalfWidth(std::size_t bytes);
// Refills the toast's text and background buffers and its placement (counts 0 while no toast shows).
void buildToastLine(VrSession& session);

}  // namespace zelt

#pragma once
// The project's contour set as one text value of the project document: a small binary record (header, line table,
// millimetre point differences), compressed with zstd and written as Base64.
#include <memory>
#include <string>
#include <string_view>

#include "scene/contour_lines.h"

namespace zelt {

// The blob text; empty only when the compressor failed.
std::string writeContourBlob(const ContourLines& set);

// A new set, or none with the reason in `error` (when given) for a damaged, cut or newer text.
std::shared_ptr<ContourLines> readContourBlob(std::string_view text, std::string* error);

}  // namespace zelt

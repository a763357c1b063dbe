#pragma once
// What the modifier stack reads of an object of the drawing: the signature of its geometry (what a result was
// built from), its placement as the text a result keeps, and its frame as the kernels see it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/modifier.h"
#include "scene/drawing.h"

namespace zelt {

// The hash-combine step the signatures are made of.
std::uint64_t combineHash(std::uint64_t v, std::uint64_t x);

// Changes when the object's placement, its entities, its points (by 1e-7 or more) or the faces wholly on its
// points change; 0 for a missing object. The caller holds the state and faces locks.
std::uint64_t objectGeometrySignature(const draw::Drawing& drawing, const std::vector<Face>& faces,
                                      std::uint32_t objectId);
// The same over the list `faces` would be with the faces `leftOut` takes taken out and `more` put behind them,
// without that list being made (a result's faces about to replace its older ones).
std::uint64_t objectGeometrySignature(const draw::Drawing& drawing, const std::vector<Face>& faces,
                                      const std::function<bool(const Face&)>& leftOut, const std::vector<Face>& more,
                                      std::uint32_t objectId);

// Pivot, rotation (degrees) and scale as nine "%.9g" numbers separated by blanks.
std::string formatPlacement(const draw::Object& object);
// Reads the nine numbers into the record; false when fewer than nine could be read.
bool parsePlacement(std::string_view text, draw::Object& object);

// The pivot and the object's unit axes; the scale plays no part.
ModifierFrame objectModifierFrame(const draw::Object& object);

// The other object of a boolean: its "obj" truncated; 0 for none or a value that is no id.
std::uint32_t booleanPartnerId(const Modifier& modifier);

// The unsigned decimal number at the start of an attribute's text (blanks and a sign skipped); 0 for none.
std::uint32_t leadingObjectId(std::string_view text);

}  // namespace zelt

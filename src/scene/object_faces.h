#pragma once
// The faces that go with an object's geometry: its own, and those whose corners all lie on the points it and the
// objects below it hold (or their entities use). Found from the drawing before that geometry is taken out, so that
// a drawing made apart from the face list can hand the test to where the list is kept.
#include <cstdint>
#include <vector>

#include "core/flat_key_table.h"
#include "scene/drawing.h"
#include "scene/face.h"

namespace zelt::draw {

struct ObjectFaces {
    std::uint32_t objectId = 0;
    FlatKeyTable<> points;
    bool operator()(const Face& f) const;
};

// `entityIds` and `pointIds`, when given, receive the object's entities and the points named (each once).
ObjectFaces objectFaces(const Drawing& drawing, std::uint32_t objectId, std::vector<std::uint32_t>* entityIds = nullptr,
                        std::vector<std::uint32_t>* pointIds = nullptr);

}  // namespace zelt::draw

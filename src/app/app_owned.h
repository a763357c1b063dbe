#pragma once
// How App makes and deletes what it owns (app.h declares both). A unit beside the parts' headers includes this and
// instantiates the two for each of its parts with ZELT_APP_OWNS(Part); nothing else calls them.
#include "app/app.h"

#include <type_traits>

namespace zelt {

template <class T>
void PartDelete::operator()(T* part) const
{
    delete part;
}

template <class T>
PartPtr<T> makePart(App& app)
{
    // A part is bound to the App that owns it; the shared objects beside the parts take nothing.
    if constexpr (std::is_constructible_v<T, App&>)
        return PartPtr<T>(new T(app));
    else
        return PartPtr<T>(new T());
}

}  // namespace zelt

// Instantiates makePart and PartDelete for one part (inside namespace zelt, where the part is complete).
#define ZELT_APP_OWNS(Part)                \
    template PartPtr<Part> makePart(App&); \
    template void PartDelete::operator()(Part*) const

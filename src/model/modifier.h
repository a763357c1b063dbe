#pragma once
// One entry of an object's modifier stack and the one-line text the stack is kept in:
// "mirror on=1 merge=0.001 x=1 y=0 z=0;array on=0 dx=1 ...".
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "model/cloud_sample.h"

namespace zelt {

struct MeshGeom;
struct ModifierFrame;

// The kinds in the order the program lists them.
inline constexpr const char* kModifierKinds[] = {"mirror",   "array",      "solidify", "subsurf",
                                                 "decimate", "shrinkwrap", "boolean"};

struct Modifier {
    std::string kind;  // any text is kept; an unknown kind does nothing
    bool on = true;
    std::map<std::string, double> params;  // ordered by key, byte-wise

    // The stored value of exactly that key, else the fallback (also for a stored value that is not finite).
    double param(std::string_view key, double fallback) const;
    // A flag is set when non-zero.
    bool flag(std::string_view key, bool fallback) const { return param(key, fallback ? 1.0 : 0.0) != 0.0; }
    // "Mirror", "Array", ... and "?" for an unknown kind.
    const char* displayName() const;

    // One step of a stack on the working mesh (world coordinates). False, with the mesh unchanged and the
    // reason in *message, when it cannot be done: a boolean without another mesh with faces, a shrinkwrap
    // without cloud points; and refused (*refused set) when it would take more than the machine can give: a
    // step that multiplies faces (mirror, array, solidify, subdivision, boolean) whose result would pass
    // kModifierFaceBudget or kModifierByteBudget, a shrinkwrap whose search would pass its cell budget, a step
    // that ran out of memory (a shrinkwrap is refused from the clouds' outline before their sample is made when
    // even the first steps of its search pass the budget). A disabled or unknown modifier does nothing and
    // succeeds. The clouds' sampler and outline may be empty.
    bool apply(MeshGeom& mesh, const ModifierFrame& frame, const MeshGeom* other, const gen::CloudSource& clouds,
               std::string* message, bool* refused = nullptr) const;
};

// A step that would leave more faces (or loose edges) than this fails: stacks come from files, and an array of
// 1000 under four levels of subdivision would ask for hundreds of millions.
inline constexpr std::size_t kModifierFaceBudget = 5'000'000;
// Nor may it leave a mesh of more bytes than this (faces of many corners).
inline constexpr double kModifierByteBudget = 2.0 * 1024 * 1024 * 1024;

// That kind, on, with exactly its default parameters; an unknown kind gets none.
Modifier newModifier(std::string_view kind);

// The stack in order, first applied first. Outside text: unknown kinds are kept, unreadable numbers read 0.
std::vector<Modifier> parseModifierStack(std::string_view text);
std::string modifierStackText(const std::vector<Modifier>& stack);

// An object's frame as the kernels see it: its pivot and its three unit axes (no scale).
struct ModifierFrame {
    glm::dvec3 origin{0.0};
    glm::dvec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

}  // namespace zelt

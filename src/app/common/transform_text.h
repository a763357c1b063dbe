#pragma once
// The texts of the 3D view's keyboard transforms: the typed value (a small arithmetic expression) and what it
// reads as, the typed-character rule, and the prompt lines of the grab and of the two-point Move / Copy.
#include "core/length_text.h"

#include <string>

namespace zelt {

enum class TypedValueResult { Read, Unreadable, NotFinite };

// "2*1.5", "3/4+1", "(1+2)^2", "-2^2" (-4), "1,5" (1.5). Trailing operators and open brackets are forgiven, so a
// value still being typed reads; an empty text reads 0. A division by 0 or a result that overflows is NotFinite.
TypedValueResult evalTypedValue(const std::string& text, double& value);

// One typed character into the running transform's text (at most 24 characters, "," kept as "."); a "-" on
// an empty text flips the sign instead. False when the character is not one a value is typed with.
bool typeTransformChar(std::string& text, int& sign, unsigned int c);

// The grab's prompt line: kind words, offset, the lock part by the lock (-1 none, 0..6) and the snap kind; its
// lengths in the project's unit.
std::string grabPromptLine(bool extrude, bool vertexMode, const double offset[3], int lock, int snapKind,
                           const std::string& typed, int typedSign, const LengthText& lengths);

// The line naming a grab's or scale's lock (0..2 an axis, 3 the normal, 4..6 a plane) in the orientation in use.
std::string lockLine(int lock, int orientation, bool secondary);

// The two-point tool's prompt: with a target once the first point is set, else the click request.
std::string twoPointPrompt(bool copy, bool firstSet, bool hasTarget, const double vector[3], int axisLock,
                           const LengthText& lengths);

}  // namespace zelt

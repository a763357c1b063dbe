#pragma once
// The built-in GLSL 450 sources, compiled into the program. Each text begins with a line feed and then
// "#version 450". Names are the files of the shaders folder ("point.vert", "post.frag", ...).
#include <string_view>

namespace zelt {

// The source of a built-in shader, or an empty view for an unknown name.
std::string_view builtinShaderSource(std::string_view name);

}  // namespace zelt

#include "render/world_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "cloud/octree_paths.h"
#include "core/text_case.h"
#include "platform/atomic_file.h"

namespace zelt {
namespace {

void appendNine(std::string& out, double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 9);
    out.append(buf, r.ptr);
    out += '\n';
}

}  // namespace

std::string worldFilePath(const std::string& imagePath)
{
    // Only a dot in the file name starts an extension, not one in a folder name.
    const std::size_t slash = imagePath.find_last_of('/');
    const std::size_t dot = imagePath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return imagePath + ".wld";
    const std::string ext = lowerAscii(std::string_view(imagePath).substr(dot + 1));
    const char* world = ext == "png" ? ".pgw" : (ext == "tif" || ext == "tiff") ? ".tfw" : ".wld";
    return imagePath.substr(0, dot) + world;
}

std::string worldFileText(double metresPerPixel, double westX, double northY)
{
    std::string s;
    appendNine(s, metresPerPixel);
    s += "0.0\n0.0\n-";
    appendNine(s, metresPerPixel);
    appendNine(s, westX + metresPerPixel * 0.5);
    appendNine(s, northY - metresPerPixel * 0.5);
    return s;
}

bool writeWorldFile(const std::string& imagePath, double metresPerPixel, double westX, double northY,
                    std::string& error)
{
    const std::string path = worldFilePath(imagePath);
    std::string fileError;
    if (!platform::replaceFileAtomically(pathFromUtf8(path), worldFileText(metresPerPixel, westX, northY),
                                         fileError)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace zelt

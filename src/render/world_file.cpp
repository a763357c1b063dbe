#include "render/world_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <vector>

#include "cloud/formats/las_crs.h"
#include "core/text_case.h"
#include "platform/atomic_file.h"
#include "platform/utf8_path.h"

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

bool replaceImageAndWorldFile(const std::filesystem::path& imageTemp, const std::string& imagePath,
                              const WorldFilePlace* place, std::string& error)
{
    std::vector<platform::FileMove> moves{{imageTemp, pathFromUtf8(imagePath)}};
    const std::string worldPath = worldFilePath(imagePath);
    platform::AtomicFileWriter world(pathFromUtf8(worldPath), platform::processTempSuffix());
    if (place) {
        std::string fileError;
        if (!world.open(fileError) || !world.write(worldFileText(place->metresPerPixel, place->westX, place->northY), fileError) ||
            !world.finish(fileError)) {
            std::error_code ec;
            std::filesystem::remove(imageTemp, ec);
            error = "cannot write " + worldPath;
            return false;
        }
        moves.push_back({world.tempPath(), world.target()});
    }
    const std::filesystem::path prjPath = prjSidecarPath(pathFromUtf8(imagePath));
    platform::AtomicFileWriter prj(prjPath, platform::processTempSuffix());
    if (place && !place->wkt.empty()) {
        std::string fileError;
        if (!prj.open(fileError) || !prj.write(place->wkt, fileError) || !prj.finish(fileError)) {
            std::error_code ec;
            std::filesystem::remove(imageTemp, ec);
            error = "cannot write " + utf8Of(prjPath);
            return false;
        }
        moves.push_back({prj.tempPath(), prj.target()});
    }
    if (!platform::moveFilesTogether(moves, error)) return false;
    if (place && place->wkt.empty()) {
        // A system left by an earlier export is not this image's.
        std::error_code ec;
        std::filesystem::remove(prjPath, ec);
    }
    return true;
}

}  // namespace zelt

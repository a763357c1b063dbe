#pragma once
// Project packs the window tests open: the scene a test builds, saved as the program saves it, naming its clouds.
#include "cloud/pack/pack_reader.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_files.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zelt::test {

// Writes the pack; the save's error text when it fails, so a test can assert it is empty. autosave: the
// document carries the mark the program's autosave copies have.
inline std::string writeProjectPack(const std::filesystem::path& pack, VrShared& scene,
                                    const std::vector<std::string>& clouds = {}, bool autosave = false)
{
    ProjectSaveInputs in;
    in.projectPath = pack.string();
    in.cloudPaths = &clouds;
    in.autosave = autosave;
    PackSaveRequest request;
    request.path = pack.string();
    saveProjectJson(request.document, scene, in);
    PackSaveResult result;
    PackSaveProgress progress;
    if (!packSaveWorker(request, result, progress)) return result.error.empty() ? "the pack was not saved" : result.error;
    return {};
}

// A second save of `later` written into the pack in place, as Save project updates it, and then cut off: the
// file ends where its first save ended, as after a copy that stopped short. The error text when a step failed.
inline std::string cutLastSave(const std::filesystem::path& pack, VrShared& later)
{
    std::error_code ec;
    const std::uintmax_t firstSave = std::filesystem::file_size(pack, ec);
    if (ec) return "the pack is not there";
    ProjectSaveInputs in;
    in.projectPath = pack.string();
    PackSaveRequest request;
    request.path = pack.string();
    request.fresh = false;
    std::string error;
    request.oldPack = pack::PackFile::open(request.path, &error);
    if (!request.oldPack) return error;
    saveProjectJson(request.document, later, in);
    PackSaveResult result;
    PackSaveProgress progress;
    if (!packSaveWorker(request, result, progress))
        return result.error.empty() ? "the save was not written" : result.error;
    request.oldPack.reset();
    std::filesystem::resize_file(pack, firstSave, ec);
    return ec ? ec.message() : std::string();
}

// One bit of the pack's document flipped in the first line's first point id, so that it names the line itself
// (2 becomes 3); false when the document holds no such line.
inline bool flipLinePointBit(const std::filesystem::path& pack)
{
    std::string bytes = readFile(pack);
    const std::size_t at = bytes.find("\"pts\":[2,");
    if (at == std::string::npos) return false;
    bytes[at + 7] ^= 0x01;
    writeFile(pack, bytes);
    return true;
}

// An empty project pack, marked as an autosave copy or not.
inline std::string writeEmptyPack(const std::filesystem::path& pack, bool autosave)
{
    VrShared scene;
    return writeProjectPack(pack, scene, {}, autosave);
}

// A 2 m square of four lines on layer "0" from the origin, and the face they bound, added to the scene.
inline void addSquareWithFace(VrShared& scene)
{
    const std::vector<glm::dvec3> corners = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    scene.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        for (const glm::dvec3& c : corners) ids.push_back(d.createPoint(c, "0"));
        for (std::size_t i = 0; i < ids.size(); ++i) d.addLine(ids[i], ids[(i + 1) % ids.size()], "0");
        return true;
    });
    Face face;
    face.vertices = corners;
    face.layer[0] = '0';
    scene.faces.push_back(face);
}

// A cube of `points` points written as `las` and a pack that only names it (as packs written outside the program
// do); the error text when either was not written.
inline std::string writeCubeAndNamingPack(const std::filesystem::path& las, std::uint64_t points,
                                          const std::filesystem::path& pack)
{
    std::string error;
    if (!writeCubeLas(las, points, &error)) return error.empty() ? "the cube was not written" : error;
    VrShared scene;
    return writeProjectPack(pack, scene, {las.string()});
}

}  // namespace zelt::test

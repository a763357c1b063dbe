/*
 * Turns octree points into sink records: open fixes the file's offset, addPoints moves each batch
 * from its own origin to that offset, and finish commits the sink and writes the coordinate system
 * beside the result. Failures while adding are not reported by addPoints; the sink remembers them
 * and finish words them. stateSystem settles the one system that finish writes, so it has to be
 * called before finish.
 */
#include "cloud/formats/las_writer_stream.h"

#include <cstring>

#include "cloud/formats/las_crs.h"

namespace zelt {

LasStreamWriter::LasStreamWriter() : sink_("ZELTA") {}

LasStreamWriter::~LasStreamWriter() = default;

bool LasStreamWriter::open(const std::filesystem::path& path, const double offset[3], bool withNormals,
                           std::string* error)
{
    std::string why;
    if (!sink_.open(path, withNormals, &why, true)) {
        // The sink's sentence is recognised by the word "normals", so its sidecar message must
        // keep that word.
        if (error) *error = why.find("normals") != std::string::npos ? why : "cannot open the file for writing";
        return false;
    }
    for (int a = 0; a < 3; ++a) offset_[a] = offset[a];
    path_ = path;
    system_ = CoordinateSystem{};
    systemStated_ = false;
    sink_.setOffset(offset[0], offset[1], offset[2]);
    return true;
}

void LasStreamWriter::addPoints(const OctPoint* points, std::size_t n, const double origin[3],
                                const std::uint8_t* classes, const std::uint8_t* rgb, const OctNormal* normals)
{
    if (!sink_.isOpen() || !points) return;
    // The large values are subtracted once, as doubles: with origin 500100 and offset 500000, a
    // point at 2.5 becomes 102.5.
    const double d[3] = {origin[0] - offset_[0], origin[1] - offset_[1], origin[2] - offset_[2]};
    const bool same = d[0] == 0 && d[1] == 0 && d[2] == 0;
    for (std::size_t i = 0; i < n; ++i) {
        const OctPoint& p = points[i];
        LasPointIn in;
        in.x = same ? double(p.x) : double(p.x) + d[0];
        in.y = same ? double(p.y) : double(p.y) + d[1];
        in.z = same ? double(p.z) : double(p.z) + d[2];
        // Times 257 repeats the byte in both halves and maps 255 to 65535.
        in.intensity = static_cast<std::uint16_t>(p.a * 257u);
        in.classification = classes ? classes[i] : 1;
        const std::uint8_t r = rgb ? rgb[3 * i] : p.r, g = rgb ? rgb[3 * i + 1] : p.g, b = rgb ? rgb[3 * i + 2] : p.b;
        in.red = static_cast<std::uint16_t>(r * 257u);
        in.green = static_cast<std::uint16_t>(g * 257u);
        in.blue = static_cast<std::uint16_t>(b * 257u);
        if (normals) std::memcpy(&in.normal, &normals[i], 4);
        sink_.addRelative(in);
    }
}

void LasStreamWriter::stateSystem(const CoordinateSystem& system)
{
    // System A and then B leave an empty one; a third call with A differs from that too, so the
    // result stays empty.
    if (systemStated_ && system.wkt != system_.wkt) system_ = CoordinateSystem{};  // no one system holds them all
    else if (!systemStated_) system_ = system;
    systemStated_ = true;
}

bool LasStreamWriter::finish(std::string* error)
{
    auto fail = [&](std::string msg) {
        if (error) *error = std::move(msg);
        return false;
    };
    std::string why;
    switch (sink_.commit()) {
    case LasFileSink::Commit::ok:
        // The LAS file is already in place here and stays there even when this step fails.
        if (!writePrjSidecar(path_, system_, why)) return fail("cannot write its coordinate system: " + why);
        return true;
    case LasFileSink::Commit::neverOpened: return fail("the file was never opened");
    case LasFileSink::Commit::noPoints: return fail("no visible points to save");
    case LasFileSink::Commit::tooMany: return fail("more than 4,294,967,295 points: too many for a LAS 1.2 file");
    case LasFileSink::Commit::overflow:
        return fail("the cloud spans more than " + lasReachText(system_.horizontal) +
                    " from its origin: its coordinates do not fit");
    case LasFileSink::Commit::writeFailed: return fail("write failed (disk full?)" + sink_.lastError());
    case LasFileSink::Commit::renameFailed: return fail("could not move the written LAS file into place");
    }
    return false;
}

}  // namespace zelt

/*
 * Carries a conversion from naming its output to reporting its end. The path functions derive the
 * octree folder and the sidecars from the LAS path alone, so moving a LAS means deriving both sets
 * of names and renaming pairwise. A Conversion must be prepared before its sink is opened, since
 * the sink writes to the prepared target; points are then added, the sink is committed, and the
 * caller ends with success or failure. Steps that can fail return false after storing the reason.
 */
#include "cloud/formats/converter.h"

#include "cloud/formats/cloud_formats.h"
#include "cloud/octree/octree_paths.h"

#include <cstdio>
#include <system_error>

namespace zelt {
namespace fs = std::filesystem;

fs::path convertedLasBeside(const fs::path& source, std::string_view suffix)
{
    // Only the last extension goes, and the suffix is appended rather than put in place of
    // another: "a.b.e57" with ".e57.las" gives "a.b.e57.las", keeping the ".b".
    fs::path name = source.stem();
    name += std::string(suffix);
    return source.parent_path() / name;
}

fs::path lasInOctreeFolder(const fs::path& lasPath)
{
    // For "site.e57.las" the folder is "site.e57.octree" and the file keeps its full name inside
    // it.
    fs::path folder = lasPath;
    folder.replace_extension(kOctreeFolderExtension);
    return octreeBaseDir(folder) / lasPath.filename();
}

fs::path stationListPath(const fs::path& lasPath)
{
    // Appended to the whole name, unlike the point names: "site.e57.las" has
    // "site.e57.las.station.txt" but "site.e57.names".
    fs::path p = lasPath;
    p += ".station.txt";
    return p;
}

fs::path pointNamesPath(const fs::path& lasPath)
{
    fs::path p = lasPath;
    p.replace_extension(".names");
    return p;
}

bool moveLasIntoOctreeFolder(const fs::path& lasPath)
{
    std::error_code ec;
    if (!fs::is_regular_file(lasPath, ec)) return false;
    const fs::path target = lasInOctreeFolder(lasPath);
    // Looks at the link itself, so even a symbolic link whose target is gone counts as occupying
    // the place and stops the move.
    if (fs::exists(fs::symlink_status(target, ec))) return false;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return false;
    if (!replaceFile(lasPath, target)) return false;
    // Sidecars follow only once the LAS has moved. A sidecar that cannot be moved does not change
    // the result, so true speaks for the LAS alone.
    const fs::path sidecarsFrom[3] = {stationListPath(lasPath), normalsSidecarPath(lasPath), pointNamesPath(lasPath)};
    const fs::path sidecarsTo[3] = {stationListPath(target), normalsSidecarPath(target), pointNamesPath(target)};
    for (int i = 0; i < 3; ++i)
        if (fs::exists(sidecarsFrom[i], ec)) replaceFile(sidecarsFrom[i], sidecarsTo[i]);
    return true;
}

fs::path cachedCloudPathFor(const fs::path& lasBeside)
{
    std::error_code ec;
    const fs::path inside = lasInOctreeFolder(lasBeside);
    if (fs::exists(inside, ec)) return inside;
    if (fs::exists(lasBeside, ec)) return lasBeside;
    return inside;
}

bool convertedLasIsCurrent(const fs::path& target, const fs::path& source)
{
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) return false;
    const auto targetTime = fs::last_write_time(target, ec);
    if (ec) return false;
    const auto sourceTime = fs::last_write_time(source, ec);
    // An unreadable source time, for instance when the source is gone, keeps the existing
    // conversion usable.
    if (ec) return true;
    return targetTime >= sourceTime;
}

ConversionTarget prepareConversion(const fs::path& source, const fs::path& lasBeside)
{
    // Must come before the reuse test, which looks only inside the octree folder; otherwise a
    // usable LAS beside the source would be converted again. Having nothing to move is normal, so
    // the result is not checked.
    moveLasIntoOctreeFolder(lasBeside);
    ConversionTarget t;
    t.target = lasInOctreeFolder(lasBeside);
    std::error_code ec;
    fs::create_directories(t.target.parent_path(), ec);
    t.reusable = convertedLasIsCurrent(t.target, source);
    return t;
}

std::string commitFailureText(const LasFileSink& sink, LasFileSink::Commit result, const char* noPointsText,
                              LengthUnit unit)
{
    switch (result) {
    case LasFileSink::Commit::ok: return {};
    case LasFileSink::Commit::neverOpened: return "the file was never opened";
    case LasFileSink::Commit::noPoints: return noPointsText;
    case LasFileSink::Commit::tooMany: return kTooLargeForLas;
    case LasFileSink::Commit::overflow:
        return "the cloud spans more than " + lasReachText(unit) +
               " from its first point: its coordinates do not fit a LAS file";
    case LasFileSink::Commit::writeFailed: return std::string(kWriteFailed) + sink.lastError();
    case LasFileSink::Commit::renameFailed: return kRenameFailed;
    }
    return kWriteFailed;
}

void Conversion::prepare(const fs::path& source, const fs::path& lasBeside)
{
    target_ = prepareConversion(source, lasBeside);
}

bool Conversion::openSink(LasFileSink& sink, const char* cannotWrite)
{
    // fail always returns false, so the expression stores the reason and yields false in one step;
    // commit below uses the same form.
    return sink.open(target_.target, false, nullptr) || fail(cannotWrite);
}

bool Conversion::commit(LasFileSink& sink, const char* noPointsText)
{
    const auto result = sink.commit();
    return result == LasFileSink::Commit::ok || fail(commitFailureText(sink, result, noPointsText, unit_));
}

bool Conversion::fail(const std::string& reason)
{
    if (text_) *text_ = reason;
    return false;
}

bool Conversion::succeed(const std::string& notice)
{
    // The caller's path is set only here, so a failed conversion leaves it as it was. An empty
    // notice likewise leaves the text unchanged.
    lasOut_ = target_.target;
    if (text_ && !notice.empty()) *text_ = notice;
    return true;
}

std::string overflowText(std::string_view where, LengthUnit unit)
{
    return "the point at " + std::string(where) + " lies more than " + lasReachText(unit) +
           " from the first point: its coordinates do not fit a LAS file";
}

LasPointIn lasPointOf(const ConvPoint& p)
{
    LasPointIn in;
    in.x = p.x;
    in.y = p.y;
    in.z = p.z;
    // 257 maps 0..255 onto the full 16 bits: 255 gives 65535 and 128 gives 32896. The inputs must
    // stay within 255, because 256 would give 65792 and wrap to 256.
    in.intensity = static_cast<std::uint16_t>(p.intensity * 257u);
    in.red = static_cast<std::uint16_t>(p.red * 257u);
    in.green = static_cast<std::uint16_t>(p.green * 257u);
    in.blue = static_cast<std::uint16_t>(p.blue * 257u);
    return in;
}

// A skipped point counts as success, so the converter's loop goes on; only overflow and a full
// sink stop it, and only they write to text.
bool addConvPoint(LasFileSink& sink, const ConvPoint& p, const char* unit, std::uint64_t number, std::string& text)
{
    switch (sink.add(lasPointOf(p))) {
    case LasFileSink::Add::added:
    case LasFileSink::Add::skipped: return true;
    case LasFileSink::Add::overflow: text = overflowText(std::string(unit) + " " + std::to_string(number)); return false;
    case LasFileSink::Add::full: text = kTooLargeForLas; return false;
    }
    return true;
}

std::string skippedPointsNotice(std::uint64_t skipped)
{
    // The empty string lets joinNotices drop this part without leaving a stray separator.
    if (skipped == 0) return {};
    return std::to_string(skipped) + " point(s) with a coordinate that is not a finite number were skipped";
}

std::string joinNotices(const std::string& a, const std::string& b)
{
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "; " + b;
}

void ConvertProgress::operator()(double fraction) const
{
    if (!fn_) return;
    // Written as a negated test so that NaN, such as 0/0 from an empty total, also becomes 0;
    // "fraction < 0" would let it through.
    if (!(fraction >= 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    fn_(static_cast<float>(fraction), phase_);
}

}  // namespace zelt

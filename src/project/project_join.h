#pragma once
// The pieces of joining a project that need no App: where a joined cloud's octree lives and the centre its
// metadata names, the centre of a joined drawing, the shift proposed for a far project and the join's report.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/length_text.h"

namespace zelt {

struct JoinStore;

using Centre3 = std::array<double, 3>;

// Projects farther apart than this are joined only after the user has answered the shift question.
inline constexpr double kJoinQuestionDistance = 10000.0;

// The octree folder of a cloud source: the folder of a "metadata.json", an ".octree" path itself, the octree of
// the converted LAS for converted formats, else the octree folder of the path.
std::filesystem::path cloudOctreeFolder(const std::string& sourcePath);
// The mean of "cloudMin" and "cloudMax" of an octree's metadata text; none when either is missing.
std::optional<Centre3> centreFromOctreeMetadata(const std::string& text);
// The centre of the store's line records, faces and surfaces; none when they are empty.
std::optional<Centre3> joinedDrawingCentre(const JoinStore& store);
// The shift proposed for joining a project at `delta` (open centre minus joined centre): each axis rounded to
// a whole multiple of 10 m.
Centre3 roundedJoinShift(const Centre3& delta);
// The shift question's first line: "NAME is 12.0 km from the project that is open.", the distance in the
// project's unit (miles in feet).
std::string joinDistanceQuestion(const std::string& fileName, double distance, const LengthText& lengths);
// "Joined NAME: N drawn items, M clouds opening, ..." as the status line says it.
std::string joinReport(const std::string& fileName, std::size_t drawnItems, int cloudsOpening, bool shifted,
                       bool someWereOpen);

}  // namespace zelt

#pragma once
// The two values a load takes from "metadata.json": the cloud origin and the sampling grid resolution.
#include <string>

namespace zelt {

// Writes `origin` (three doubles) only when "cloudMin" is found with three readable numbers, and
// `gridResolution` (may be null) only when "gridResolution" holds an integer from 8 to 512. Returns whether
// the origin was found.
bool readOctreeMetadata(const std::string& text, double* origin, int* gridResolution);

}  // namespace zelt

namespace zelt {

// The WKT of the optional "coordinateSystem" key (a JSON string on its own line); empty when the key is missing
// or unreadable, as in the folders of sources that state no system and of older builds.
std::string readOctreeCoordinateSystem(const std::string& text);

// The optional "lengthUnit" key of a source that states its unit without a system: its name and metres; false,
// leaving both as they are, when the key is missing or unreadable.
bool readOctreeLengthUnit(const std::string& text, std::string& name, double& metres);

// The optional "coordinateNote" key: the sentence on the source's coordinate system records that could not be
// read as they stand; empty when the key is missing or unreadable.
std::string readOctreeCoordinateNote(const std::string& text);

}  // namespace zelt

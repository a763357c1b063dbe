#pragma once
// Section profiles: the selected line segments as one ordered open chain, every selected surface cut along it
// into runs of (station, elevation) points (stations are plan distances along the chain from its first
// point), and the runs as CSV.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

struct SectionSegment {
    glm::dvec3 a{0.0}, b{0.0};
};

struct SectionSurface {
    std::string name;   // "Surface " and its 1-based position in the surface list
    std::string layer;  // "0" when it has none
    std::array<std::uint8_t, 4> rgba{255, 255, 255, 255};
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
};

using SectionRun = std::vector<std::pair<double, double>>;  // (station, elevation), stations increasing

struct SectionProfile {
    std::string name, layer;
    std::array<std::uint8_t, 4> rgba{255, 255, 255, 255};
    std::vector<SectionRun> runs;  // sorted by their first station
};

bool checkSectionChain(const std::vector<SectionSegment>& segments, std::vector<glm::dvec3>& chain,
                       std::string* error = nullptr);
bool cutSectionProfile(const std::vector<SectionSurface>& surfaces, const std::vector<glm::dvec3>& chain,
                       std::vector<SectionProfile>& profiles, std::string* error = nullptr);
// "surface,layer,run,station_m,elevation_m"; names and layers as CSV fields. The file is replaced whole.
bool writeSectionProfileCsv(const std::string& path, const std::vector<SectionProfile>& profiles,
                            std::string* error = nullptr);

}  // namespace zelt

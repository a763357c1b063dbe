#pragma once
// The registration report: a CSV text in three sections -- "[clouds]" (every cloud with its place in the last
// solve, station, origin and pose), "[pairs]" (every pair with its result, acceptance and residual) and
// "[solve]" (the note of the last solve). Texts are quoted with embedded quotes doubled, so every data row has
// its header's column count whatever the names and error texts hold.
#include <array>
#include <string>
#include <vector>

#include "registration/reg_pair.h"

namespace zelt {

struct ReportCloud {
    std::string name, path;
    bool picked = false, fixed = false;
    bool hasState = false;
    std::int32_t state = 0;  // low 4 bits 1 fixed, 2 solved, 3 not connected; the cluster above
    bool hasStation = false;
    std::array<double, 3> station{0, 0, 0};
    std::array<double, 3> origin{0, 0, 0};  // 0 when the slot holds no loaded cloud
    PoseMatrix pose = kIdentityPose;
};

struct ReportPair {
    std::string nameA, nameB;  // "?" for a cloud that is not open
    const RegPair* pair = nullptr;
    bool accepted = false;
};

// A text between double quotes, embedded quotes doubled.
std::string csvQuoted(const std::string& text);
std::string registrationReportText(const std::vector<ReportCloud>& clouds, const std::vector<ReportPair>& pairs,
                                   const std::string& solveNote);
// Writes the text to the path (replacing it in one step); false with the error text when it cannot.
bool writeRegistrationReport(const std::string& path, const std::string& text, std::string& error);

}  // namespace zelt

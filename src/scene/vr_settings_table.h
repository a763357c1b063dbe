#pragma once
// The persisted display settings as a table: key, type and default of each, and reading or writing one by key.
// The project document stores them through this table, so no key is written twice.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

class VrShared;

enum class VrSettingType { F32, F64, I32, Flag, Rgb, F32x4 };

struct VrSettingInfo {
    const char* key;
    VrSettingType type;
    int count;                         // 4 for F32x4, else 1
    std::array<double, 4> defaults;
    void (*get)(const VrShared&, double* out);
    void (*set)(VrShared&, const double* in);
};

// Every setting in the order of the record.
const std::vector<VrSettingInfo>& vrSettingTable();
const VrSettingInfo* findVrSetting(std::string_view key);

// The setting's values (count of them in `VrSettingInfo::count`); false for an unknown key.
bool readVrSetting(const VrShared& vr, std::string_view key, double* out);
// Stores values read from outside (a project, a tool call). Refused with a sentence in *error, leaving the
// setting as it was, when the key is unknown, a value is not finite, or it does not fit the type (flags take
// 0 or 1, colours 0 to 0xFFFFFF, integers the 32-bit range).
bool writeVrSetting(VrShared& vr, std::string_view key, const double* values, std::size_t count,
                    std::string* error);
// Every setting back to its default.
void resetVrSettings(VrShared& vr);

}  // namespace zelt

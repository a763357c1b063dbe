#include "scene/vr_settings_table.h"

#include "core/plural.h"
#include "scene/vr_shared.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelt {
namespace {

template <class T>
double loadAs(const std::atomic<T>& a)
{
    return double(a.load());
}

#define ZELT_VR_INFO_TYPE_F32 VrSettingType::F32
#define ZELT_VR_INFO_TYPE_F64 VrSettingType::F64
#define ZELT_VR_INFO_TYPE_I32 VrSettingType::I32
#define ZELT_VR_INFO_TYPE_FLAG VrSettingType::Flag
#define ZELT_VR_INFO_TYPE_RGB VrSettingType::Rgb
#define ZELT_VR_INFO_TYPE_F32X4 VrSettingType::F32x4
#define ZELT_VR_INFO_DEF_F32(d) {double(float(d)), 0, 0, 0}
#define ZELT_VR_INFO_DEF_F64(d) {double(d), 0, 0, 0}
#define ZELT_VR_INFO_DEF_I32(d) {double(d), 0, 0, 0}
#define ZELT_VR_INFO_DEF_FLAG(d) {double(d), 0, 0, 0}
#define ZELT_VR_INFO_DEF_RGB(d) {double(d), 0, 0, 0}
#define ZELT_VR_INFO_DEF_F32X4(d) ZELT_VR_UNPACK4 d
#define ZELT_VR_UNPACK4(a, b, c, e) {double(float(a)), double(float(b)), double(float(c)), double(float(e))}
#define ZELT_VR_INFO_COUNT_F32X4 4
#define ZELT_VR_INFO_COUNT_F32 1
#define ZELT_VR_INFO_COUNT_F64 1
#define ZELT_VR_INFO_COUNT_I32 1
#define ZELT_VR_INFO_COUNT_FLAG 1
#define ZELT_VR_INFO_COUNT_RGB 1

// Scalars and the four-float arrays are read and written the same way, one element at a time.
template <class T>
void getScalar(const std::atomic<T>& a, double* out)
{
    out[0] = double(a.load());
}
inline void getScalar(const AtomicF32x4& a, double* out)
{
    for (int i = 0; i < 4; ++i) out[i] = double(a[i].load());
}
template <class T>
void setScalar(std::atomic<T>& a, const double* in)
{
    a.store(static_cast<T>(in[0]));
}
inline void setScalar(AtomicF32x4& a, const double* in)
{
    for (int i = 0; i < 4; ++i) a[i].store(float(in[i]));
}

#define ZELT_VR_INFO_ROW(key, type, def)                                                               \
    VrSettingInfo{#key, ZELT_VR_INFO_TYPE_##type, ZELT_VR_INFO_COUNT_##type, ZELT_VR_INFO_DEF_##type(def), \
                  [](const VrShared& vr, double* out) { getScalar(vr.key, out); },                     \
                  [](VrShared& vr, const double* in) { setScalar(vr.key, in); }},

const std::vector<VrSettingInfo> kTable = {ZELT_VR_SETTINGS(ZELT_VR_INFO_ROW)};

const std::unordered_map<std::string_view, std::size_t>& keyIndex()
{
    static const std::unordered_map<std::string_view, std::size_t> index = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        for (std::size_t i = 0; i < kTable.size(); ++i) m.emplace(kTable[i].key, i);
        return m;
    }();
    return index;
}

bool fits(VrSettingType type, double v)
{
    if (!std::isfinite(v)) return false;
    switch (type) {
    case VrSettingType::Flag: return v == 0.0 || v == 1.0;
    case VrSettingType::Rgb: return v >= 0 && v <= double(0xFFFFFF) && v == std::floor(v);
    case VrSettingType::I32: return v >= -2147483648.0 && v <= 2147483647.0;
    case VrSettingType::F32: return std::fabs(v) <= double(std::numeric_limits<float>::max());
    default: return true;
    }
}

}  // namespace

const std::vector<VrSettingInfo>& vrSettingTable() { return kTable; }

const VrSettingInfo* findVrSetting(std::string_view key)
{
    auto it = keyIndex().find(key);
    return it == keyIndex().end() ? nullptr : &kTable[it->second];
}

bool readVrSetting(const VrShared& vr, std::string_view key, double* out)
{
    const VrSettingInfo* info = findVrSetting(key);
    if (!info) return false;
    info->get(vr, out);
    return true;
}

bool writeVrSetting(VrShared& vr, std::string_view key, const double* values, std::size_t count, std::string* error)
{
    const VrSettingInfo* info = findVrSetting(key);
    auto refuse = [&](const std::string& why) {
        if (error) *error = "the setting \"" + std::string(key) + "\" " + why;
        return false;
    };
    if (!info) return refuse("is not known");
    if (count != std::size_t(info->count))
        return refuse("needs " + std::to_string(info->count) + " value" + plural(info->count));
    double v[4];
    for (std::size_t i = 0; i < count; ++i) {
        if (!fits(info->type, values[i])) return refuse("has a value that is out of range or not a number");
        v[i] = info->type == VrSettingType::I32 ? std::round(values[i]) : values[i];
    }
    info->set(vr, v);
    return true;
}

void resetVrSettings(VrShared& vr)
{
    for (const VrSettingInfo& info : kTable) info.set(vr, info.defaults.data());
}

}  // namespace zelt

// The "settings" object: every persisted setting of the shared state, taken from the one settings table, one
// member a line. The per-kind controller placements (four floats in the table) are written as the members
// with the kind's digit 1 to 3 appended.
#include "project/settings_block.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "project/document_io.h"
#include "scene/vr_settings_table.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// A double carries flags, counts and colours alike without loss: the colour 0x0B1837 is simply
// 727095 here.
struct KeyValue {
    const char* key;
    double value;
};

// Start values stored by resetSettingsDefaults.
const KeyValue kStartValues[] = {
    {"pointSize", 1}, {"pointAtten", 2.6}, {"cursorSize", 3}, {"cursorThickness", 12}, {"lineThickness", 2.421842},
    {"lineMinPx", 3}, {"hudVisible", 0}, {"mirrorHz", 90}, {"bgColor", 0x0B1837}, {"planeSampleRadius", 0.1},
    {"sphereSize", 0.52}, {"moveAccel", 1.5}, {"vrMoveSpeed", 1.5}, {"deadzone", 0}, {"smoothMotion", 1},
    {"smoothSamples", 8}, {"lineOutline", 1}, {"lineGhost", 1}, {"lineXray", 0}, {"lineGlow", 1}, {"edlEnabled", 1},
    {"edlStrength", 3}, {"edlRadius", 4}, {"ssaoEnabled", 0}, {"ssaoStrength", 4}, {"ssaoRadius", 4.05},
    {"ssneEnabled", 0}, {"sobelEnabled", 0}, {"octaPoints", 0}, {"roundPoints", 1}, {"splatPoints", 0},
    {"cloudVisible", 1}, {"intensityColor", 0}, {"intensityRamp", 5}, {"brightness", 0}, {"contrast", 1},
    {"lodCulling", 1}, {"lodDetail", 4}, {"renderScale", 1}, {"msaaSamples", 4}, {"drawTool", 0},
    {"drawColor", 0xFFEA00}, {"snapMode", 1}, {"faceOpacity", 1}, {"gridSpacing", 0.5}, {"sectionEnabled", 0},
    {"sectionAxis", 2}, {"sectionRelPlane", 1}, {"sectionPlaneOffset", 0}, {"sectionThickness", 0.05},
    {"spec2dOrtho", 1}, {"spec2dGizmos", 1}, {"spec2dInvX", 1}, {"spec2dInvY", 0}, {"spec2dPointSize", 1},
    {"spec2dPointOpacity", 1}, {"spec2dPointAdditive", 0.5}, {"spec2dPointMix", 1}, {"spec2dNrmHue", 0},
    {"spec2dNrmSat", 1}, {"spec2dNrmVal", 1}, {"spec2dNrmRadius", 0}, {"spec2dNrmFlatWhite", 1}, {"spec2dHgtLo", 0},
    {"spec2dHgtHi", 0}, {"spec2dHgtRamp", 0}, {"spec2dDensK", 10}, {"spec2dDensRamp", -1}, {"spec2dDensRev", 0},
    {"spec2dNcfK", 10}, {"spec2dNcfRamp", -1}, {"spec2dNcfRev", 0}, {"spec2dGcfRamp", -1}, {"spec2dGcfRev", 0},
    {"spec2dGcfNear", 1.5}, {"spec2dGcfFar", 20}, {"spec2dMsMinConf", 0.5}, {"spec2dMsTol", 10},
    {"spec2dMsMinPct", 1}, {"spec2dMsPlaneTol", 0.05}, {"spec2dMsKeep", 98}, {"spec2dMsMargin", 0.05},
    {"spec2dMsBand", 0.03}, {"spec2dMsPixel", 0.01}, {"spec2dMsCxCell", 0.1}, {"spec2dMsCxMinPts", 100},
    {"spec2dMsCxSpread", 0.1}, {"spec2dBg", 0x0C0F16}, {"spec2dEdl", 1}, {"spec2dEdlStr", 1.5},
    {"spec2dEdlRad", 1.5}, {"spec2dLineEdl", 1}, {"spec2dLineEdlStr", 3}, {"spec2dLineEdlRad", 4},
    {"spec2dLineEdlSurf", 1}, {"vrShowSurfaces", 1}, {"vrShowSurfOverlay", 1}, {"spec2dSsao", 1},
    {"spec2dSsaoStr", 1.5}, {"spec2dSsaoRad", 2}, {"spec2dSsne", 0}, {"spec2dSobel", 0}, {"spec2dBiggerClose", 1},
    {"spec2dBaseDist", 2}, {"spec2dRoundPts", 1}, {"spec2dShowCloud", 1}, {"spec2dLineThick", 4},
    {"spec2dLineFade", 0}, {"spec2dShowLines", 1}, {"spec2dLineRamp", 5}, {"spec2dMsaa", 1}, {"spec2dMatchX", 0},
    {"spec2dMatchY", 0}, {"spec2dMatchZ", 0}, {"spec2dDbgCube", 0}, {"spec2dPivotScale", 0}, {"specShowLinks", 1},
    {"specLinkAlpha", 0.9}, {"specLinkWidth", 4}, {"specShowCloudPivots", 1}, {"specShowCloudBox", 1},
    {"spec2dCubeAngle", 60}, {"spec2dSnapEnds", 1}, {"spec2dSnapGuides", 1}, {"spec2dSnapPlane", 1},
    {"spec2dSnapCloud", 0}, {"spec2dSnapMid", 0}, {"spec2dSnapXsec", 0}, {"spec2dSnapOnLine", 1},
    {"spec2dOrthoClip", 0}, {"spec2dGuideThick", 5}, {"spec2dPlaneGizmoThick", 1}, {"spec2dGuideColor", 0xFFFFFF},
    {"sectionGeom", 0}, {"spec2dFacesVsCloud", 1}, {"spec2dSnapGrid", 0},
};

// What a member that is missing (or holds no number) reads as, for the settings whose fallback is a fixed
// value rather than the current one.
const KeyValue kFallbacks[] = {
    {"smoothMotion", 0}, {"lineOutline", 1}, {"lineGhost", 1}, {"lineXray", 0}, {"lineGlow", 1}, {"edlEnabled", 1},
    {"ssaoEnabled", 0}, {"ssneEnabled", 0}, {"sobelEnabled", 0}, {"octaPoints", 0}, {"roundPoints", 1},
    {"splatPoints", 0}, {"cloudVisible", 1}, {"intensityColor", 0}, {"intensityRamp", 0}, {"lodCulling", 1},
    {"ltScale", 1}, {"orthoMode", 0}, {"activeLayer", 0}, {"sectionEnabled", 0}, {"sectionRelPlane", 0},
    {"spec2dOrtho", 0}, {"spec2dGizmos", 1}, {"spec2dInvX", 0}, {"spec2dInvY", 0}, {"spec2dPointMix", 1},
    {"spec2dHgtLo", 0}, {"spec2dHgtHi", 0}, {"spec2dHgtRamp", 0}, {"spec2dEdl", 1}, {"spec2dLineEdl", 0},
    {"spec2dSsao", 0}, {"spec2dSsne", 0}, {"spec2dSobel", 0}, {"spec2dBiggerClose", 0}, {"spec2dRoundPts", 1},
    {"spec2dShowCloud", 1}, {"spec2dLineFade", 0}, {"spec2dShowLines", 1}, {"spec2dLineRamp", 0}, {"spec2dMsaa", 1},
    {"spec2dMatchX", 0}, {"spec2dMatchY", 0}, {"spec2dMatchZ", 0}, {"spec2dDbgCube", 0}, {"spec2dPivotScale", 0},
    {"specShowLinks", 1}, {"specLinkAlpha", 0.9}, {"specLinkWidth", 4}, {"specShowCloudPivots", 1},
    {"specShowCloudBox", 1}, {"spec2dCubeAngle", 60}, {"spec2dSnapEnds", 1}, {"spec2dSnapGuides", 1},
    {"spec2dSnapPlane", 1}, {"spec2dSnapCloud", 1}, {"spec2dSnapMid", 1}, {"spec2dSnapXsec", 1},
    {"spec2dSnapOnLine", 0}, {"spec2dSnapGrid", 0}, {"spec2dSnapSurfPts", 0}, {"spec2dOrthoClip", 0},
    {"spec2dGuideThick", 1.5}, {"spec2dPlaneGizmoThick", 1}, {"spec2dGuideColor", 0xFFFFFF}, {"projectWorktime", 0},
    {"vrSessionTime", 0}, {"gapFill", 0}, {"gapFillInterp", 0}, {"gapFillLocalShade", 0}, {"gapFillPullPush", 0},
    {"classView", 0}, {"ctrMinorThick", 0}, {"ctrMajorThick", 0}, {"ctrMinorOpacity", 1}, {"ctrMajorOpacity", 1},
    {"acSyncOn", 0}, {"acBaseX", 0}, {"acBaseY", 0}, {"acBaseZ", 0}, {"acInsX", 0}, {"acInsY", 0}, {"acInsZ", 0},
    {"acRotDeg", 0}, {"acScale", 1},
};

const KeyValue* findIn(const KeyValue* begin, const KeyValue* end, std::string_view key)
{
    // Comparing a string_view with kv->key compares characters, not pointers. A key outside the
    // list gives null, and applySettings then stays with the current value.
    for (const KeyValue* kv = begin; kv != end; ++kv)
        if (key == kv->key) return kv;
    return nullptr;
}

// Accepts the ten-letter stem plus exactly one more character, as in specCamAbsX. The length test
// keeps out longer names such as specCamAbsSet.
bool isCameraAbs(std::string_view key) { return key.size() == 11 && key.substr(0, 10) == "specCamAbs"; }

}  // namespace

void resetSettingsDefaults(VrShared& scene)
{
    for (const KeyValue& kv : kStartValues) {
        std::string error;
        double v = kv.value;
        // A refused value is reported and the loop goes on, so one bad entry does not hold back
        // those after it.
        if (!writeVrSetting(scene, kv.key, &v, 1, &error)) std::fprintf(stderr, "[project] %s\n", error.c_str());
    }
}

std::vector<const char*> settingsStartValueKeys()
{
    std::vector<const char*> keys;
    for (const KeyValue& kv : kStartValues) keys.push_back(kv.key);
    return keys;
}

std::vector<const char*> settingsFallbackKeys()
{
    std::vector<const char*> keys;
    for (const KeyValue& kv : kFallbacks) keys.push_back(kv.key);
    return keys;
}

namespace docio {

// Closes the whole document as well as its own object, so it has to be the last writer called. The
// caller must already have opened the outer brace and placed the comma before this member.
void writeSettings(std::string& out, const VrShared& scene)
{
    out += "  \"settings\": {\n";
    bool first = true;
    auto member = [&](const char* key, const char* suffix, double value, double fallback) {
        // The separator goes in front of every member but the first, so skipped members cannot
        // leave a stray comma.
        if (!first) out += ",\n";
        first = false;
        out += "    \"";
        out += key;
        out += suffix;
        out += "\": ";
        appendNumber(out, value, fallback);
    };
    const bool absSet = scene.specCamAbsSet.load() != 0;
    for (const VrSettingInfo& info : vrSettingTable()) {
        // While no camera position is set, its members are left out altogether. applySettings then
        // finds none of them and clears specCamAbsSet, so the unset state survives saving and
        // loading.
        if (isCameraAbs(info.key) && !absSet) continue;
        double v[4];
        info.get(scene, v);
        if (info.type == VrSettingType::F32x4) {
            static const char* digits[] = {"1", "2", "3"};
            // A table key foo gives foo1, foo2 and foo3. Element 0 is not saved, and applySettings
            // passes the scene's current value back for it.
            for (int k = 1; k <= 3; ++k) member(info.key, digits[k - 1], v[k], info.defaults[std::size_t(k)]);
        } else {
            member(info.key, "", v[0], info.defaults[0]);
        }
    }
    out += "\n  }\n}\n";
}

void readSettings(JsonCursor& c, SettingsRead& read, ReadNotes& notes)
{
    if (!c.beginObject()) return;
    // Set even for an empty object, because applySettings treats the two cases differently: a
    // missing block makes it return early, while an empty one still gives the listed settings
    // their fixed fallbacks.
    read.present = true;
    std::string key;
    while (c.nextMember(key)) {
        double v;
        // A repeated key keeps its last number. Names are not checked here; one that applySettings
        // does not ask for has no effect.
        if (c.readNumber(v)) read.values[key] = v;
        else notes.add("%zu settings that held no number kept their fallback values");
    }
}

// A single-valued setting starts from the scene's current value, which a fixed fallback replaces
// if there is one, and the file's number replaces either. The result is limited where needed and
// written. The four-float settings and the camera position take their own routes. activeLayer is
// checked against layerCount, so the layers must be counted before this call.
void applySettings(const SettingsRead& read, VrShared& scene, std::size_t layerCount, ReadNotes& notes)
{
    // The live CAD link never starts switched on from a file.
    for (const char* k : {"acSyncOn", "acBaseX", "acBaseY", "acBaseZ", "acInsX", "acInsY", "acInsZ", "acRotDeg"}) {
        double zero = 0;
        writeVrSetting(scene, k, &zero, 1, nullptr);
    }
    double one = 1;
    writeVrSetting(scene, "acScale", &one, 1, nullptr);
    // With no block at all, these three go back to zero so that they do not carry over, and the
    // function ends before the table is walked.
    if (!read.present) {
        double zero = 0;
        for (const char* k : {"activeLayer", "projectWorktime", "vrSessionTime"}) writeVrSetting(scene, k, &zero, 1, nullptr);
        return;
    }
    // Leaves out untouched when the key is missing; the camera loop further down relies on this to
    // keep its marker value.
    auto lookup = [&](const std::string& key, double& out) {
        auto it = read.values.find(key);
        if (it == read.values.end()) return false;
        out = it->second;
        return true;
    };
    std::size_t refused = 0;
    std::string firstRefusal;
    for (const VrSettingInfo& info : vrSettingTable()) {
        std::string key = info.key;
        double current[4];
        info.get(scene, current);
        if (info.type == VrSettingType::F32x4) {
            double v[4] = {current[0], current[1], current[2], current[3]};
            for (int k = 1; k <= 3; ++k) {
                double x;
                // The limit is the largest finite float, and converting a double beyond it is
                // undefined. Such a number, or a NaN, leaves just this element at its current
                // value.
                if (lookup(key + char('0' + k), x) && std::fabs(x) <= 3.4028234663852886e38) v[k] = double(float(x));
            }
            writeVrSetting(scene, key, v, 4, nullptr);
            continue;
        }
        if (isCameraAbs(key)) continue;  // below, all three together
        double v = current[0];
        if (const KeyValue* fb = findIn(std::begin(kFallbacks), std::end(kFallbacks), key)) v = fb->value;
        // When the file lacks this key, the setting follows spec2dShowFaces as the scene holds it
        // at this moment, so the order of the table decides whether that is already the loaded
        // value.
        if (key == "spec2dShowSurfaces") {
            double faces = 1;
            readVrSetting(scene, "spec2dShowFaces", &faces);
            v = faces;
        }
        double x;
        if (lookup(key, x)) {
            // Brings the file's number to the form the setting stores: a float setting turns 0.1
            // into 0.10000000149011612, an integer one cuts 2.9 to 2, and a flag makes 0.5 a 1.
            // Floats and colours too large for their cast go on unchanged for writeVrSetting to
            // judge.
            switch (info.type) {
            case VrSettingType::F32: v = std::fabs(x) <= 3.4028234663852886e38 ? double(float(x)) : x; break;
            case VrSettingType::I32: v = std::trunc(x); break;
            // Going through a 64-bit integer keeps the low 32 bits, so -1 becomes 4294967295. The
            // limit lies just under 2^63, where that cast would become undefined.
            case VrSettingType::Rgb: v = std::fabs(x) < 9.2e18 ? double(std::uint32_t(std::int64_t(x))) : x; break;
            case VrSettingType::Flag: v = x != 0 ? 1 : 0; break;
            default: v = x;
            }
        }
        // These limits come after the choice of value, so they bind fallbacks and current values
        // too. An ltScale of 0 ends as 0.001, and an orthoMode of 5 as 2.
        if (key == "ltScale" && v < 0.001) v = 0.001;
        if (key == "orthoMode") v = v < 0 ? 0 : v > 2 ? 2 : v;
        // The negated range also sends a NaN to 0. With three layers the indices 0, 1 and 2 pass;
        // with no layers the result is 0.
        if (key == "activeLayer" && !(v >= 0 && v < double(layerCount))) v = 0;
        if (key == "ctrMinorThick" || key == "ctrMajorThick") v = v < 0 ? 0 : v > 8 ? 8 : v;
        if (key == "ctrMinorOpacity" || key == "ctrMajorOpacity") v = v < 0.05 ? 0.05 : v > 1 ? 1 : v;
        std::string error;
        if (!writeVrSetting(scene, key, &v, 1, &error)) {
            // The first refusal's text is kept as the example for the note; later ones are only
            // counted.
            if (refused++ == 0) firstRefusal = error;
        }
    }
    double abs[3];
    bool absOk = true;
    for (int i = 0; i < 3; ++i) {
        // 1e308 marks a missing coordinate, since it fails the 1e307 test below, as a NaN does. A
        // file with X and Y but no Z therefore writes none of them, and loaded coordinates cannot
        // mix with old ones.
        abs[i] = 1e308;
        lookup(std::string("specCamAbs") + char('X' + i), abs[i]);
        absOk = absOk && std::fabs(abs[i]) < 1e307;
    }
    if (absOk) {
        for (int i = 0; i < 3; ++i) writeVrSetting(scene, std::string("specCamAbs") + char('X' + i), &abs[i], 1, nullptr);
    }
    scene.specCamAbsSet.store(absOk ? 1 : 0);
    if (refused) {
        notes.add("%zu settings were out of range and kept their current values (" + firstRefusal + ")", refused);
        // Reached only through refusals; a value that was merely limited or filled from a fallback
        // does not set this.
        notes.changed = true;
    }
}

}  // namespace docio
}  // namespace zelt

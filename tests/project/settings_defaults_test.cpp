// The program's start values of the settings and the fixed fallbacks of the settings block.
#include <gtest/gtest.h>
#include "scene/vr_shared.h"

#include "project/project_document.h"
#include "project/settings_block.h"
#include "scene/vr_settings_table.h"

namespace zelt {
namespace {

// Checks the two ways settings get a value without the user's input: a reset that writes start
// values into the shared state, and a project load that fills what the settings block leaves out.
// Fields are first given values that differ from the expected ones, so a pass shows that the code
// wrote the field or left it alone.
TEST(SettingsDefaults, EveryListedKeyIsAPersistedSettingAndStartValuesApply)
{
    for (const char* key : settingsStartValueKeys()) EXPECT_NE(findVrSetting(key), nullptr) << key;
    for (const char* key : settingsFallbackKeys()) EXPECT_NE(findVrSetting(key), nullptr) << key;
    EXPECT_EQ(settingsStartValueKeys().size(), 136u);
    VrShared vr;
    vr.ltScale.store(7);  // not one of the start values: untouched
    resetSettingsDefaults(vr);
    EXPECT_FLOAT_EQ(vr.pointAtten.load(), 2.6f);
    EXPECT_EQ(vr.bgColor.load(), 0x0B1837u);
    EXPECT_EQ(vr.mirrorHz.load(), 90);
    EXPECT_EQ(vr.spec2dSnapCloud.load(), 0);
    EXPECT_FLOAT_EQ(vr.ltScale.load(), 7.0f);
}

TEST(SettingsDefaults, MissingMembersFallBackAndAMissingBlockResetsOnlyTheCounters)
{
    VrShared vr;
    vr.spec2dSnapCloud.store(0);
    vr.pointSize.store(4);
    vr.projectWorktime.store(100);
    vr.acSyncOn.store(1);
    std::string error;
    ProjectLoadRequest req;
    ASSERT_TRUE(loadProjectText("{\"settings\": {\"lineMinPx\": 2}}", "a.json", vr, req, error));
    // The fallback for a missing member is separate from the start value: a reset gives 0 here, a
    // load 1.
    EXPECT_EQ(vr.spec2dSnapCloud.load(), 1);   // fixed fallback
    EXPECT_FLOAT_EQ(vr.pointSize.load(), 4.0f);  // current value kept
    EXPECT_EQ(vr.projectWorktime.load(), 0.0);
    EXPECT_EQ(vr.acSyncOn.load(), 0);
    // The first load left 0 and 1 in these fields. Without new values, the second load's clearing
    // of one and sparing of the other would not show.
    vr.projectWorktime.store(5);
    vr.spec2dSnapCloud.store(0);
    ASSERT_TRUE(loadProjectText("{\"version\": 2}", "a.json", vr, req, error));
    EXPECT_EQ(vr.projectWorktime.load(), 0.0);
    EXPECT_EQ(vr.spec2dSnapCloud.load(), 0);
    EXPECT_FLOAT_EQ(vr.pointSize.load(), 4.0f);
}

}  // namespace
}  // namespace zelt

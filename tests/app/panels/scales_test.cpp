// The colour scales file as the running program keeps it: read at start-up into the shared presets, written
// after the colour scales window changed them.
#include "app/app_fixture.h"
#include "app/clouds/files/files.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "platform/file_faults.h"
#include "ui/scales_file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace zelt {
namespace {

using ScalesApp = test::AppFixture;

// Binary mode keeps line ends untranslated, so two readings can be compared byte for byte.
std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// on disk before the next load.
void writeText(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

TEST_F(ScalesApp, AFileWithoutAUsablePresetKeepsTheDefaults)
{
    // Taken as a copy, because loading may replace the presets the name lives in.
    const std::string defaultName = app->shared.gradientPresets.at(0).name;
    for (const char* text : {"", "not a scales file\n", "ZELTA-SCALES 1\n[scale]\nname=a\nstops=1\n0 0 0 0\n"}) {
        writeText(app->panelHost.scalesPath, text);
        app->panelHost.loadScales();
        ASSERT_EQ(app->shared.gradientPresets.size(), 1u) << text;
        EXPECT_EQ(app->shared.gradientPresets[0].name, defaultName) << text;
    }
    // The same header with a two-stop scale is accepted, and the count of one shows that it
    // replaces the default instead of joining it.
    writeText(app->panelHost.scalesPath, "ZELTA-SCALES 1\n[scale]\nname=Mine\nstops=2\n0 0 0 0\n1 1 0 0\n");
    app->panelHost.loadScales();
    ASSERT_EQ(app->shared.gradientPresets.size(), 1u);
    EXPECT_EQ(app->shared.gradientPresets[0].name, "Mine");
}

TEST_F(ScalesApp, OnlyAChangeIsWrittenAndAFailedWriteLeavesTheOldFile)
{
    PanelHost& host = app->panelHost;
    std::filesystem::remove(host.scalesPath);
    host.saveChangedScales();
    EXPECT_FALSE(std::filesystem::exists(host.scalesPath)) << "nothing changed, nothing written";

    // With the default preset this makes two, the number parsed back from the file below.
    app->shared.gradientPresets.push_back({"Second", {{0, 0, 0, 0}, {1, 1, 1, 1}}});
    app->cloudFiles.scalesChanged = true;
    host.saveChangedScales();
    EXPECT_FALSE(app->cloudFiles.scalesChanged);
    const std::string written = readText(host.scalesPath);
    EXPECT_EQ(ui::parseScalePresets(written).size(), 2u) << written;

    // Memory now holds one preset and the file two, so a write that got through would change the
    // text compared at the end.
    app->shared.gradientPresets.pop_back();
    {
        platform::FileFailureScope full(platform::FileOp::Write, 1, ENOSPC, 0);
        // Called directly because the flag is down by now, and saveChangedScales() writes nothing
        // without it.
        EXPECT_FALSE(host.saveScales());
    }
    EXPECT_EQ(readText(host.scalesPath), written) << "the disk filled up: the old file stays whole";
}

}  // namespace
}  // namespace zelt

// The text-cloud import dialog's rules: the separator choice, presets on short files, the preview's extra
// columns, the status line; and the open flow, which sends a text cloud through the dialog once per open.
#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/clouds/opening/text_import.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

using namespace ascii;

// Each byte goes to its choice and back through the same object. The four fixed choices stand for
// their bytes, but '|' survives only because separatorChoiceFor also writes it into
// customSeparator.
TEST(TextCloudImport, TheSeparatorChoiceFollowsTheByteAndOtherFallsBackToSemicolon)
{
    struct Case {
        std::uint8_t sep;
        int choice;
    } cases[] = {{0, 0}, {'\t', 1}, {',', 2}, {';', 3}, {'|', 4}};
    for (const Case& c : cases) {
        TextCloudImport t;
        t.separatorChoice = separatorChoiceFor(c.sep, t.customSeparator);
        EXPECT_EQ(t.separatorChoice, c.choice) << int(c.sep);
        t.applySeparatorChoice();
        EXPECT_EQ(t.settings.sep, c.sep) << "the byte comes back from the choice";
    }
    TextCloudImport t;
    t.separatorChoice = separatorChoiceFor('|', t.customSeparator);
    EXPECT_STREQ(t.customSeparator, "|");
    // The choice stays 4 with no text behind it, so applySeparatorChoice finds no byte to take and
    // uses ';'.
    t.customSeparator[0] = 0;  // the field emptied
    t.applySeparatorChoice();
    EXPECT_EQ(t.settings.sep, ';');
}

TEST(TextCloudImport, PresetsSetOnlyTheColumnsThereAreAndTheRestIgnore)
{
    TextCloudImport t;
    // Every column starts as Name, so a column the preset skipped would show up as Name in the
    // result.
    t.settings.roles = {Name, Name, Name, Name, Name};
    // Seven roles meet five columns: G and B are dropped and the column count stays 5.
    t.applyPreset(3);  // X Y Z I R G B on five columns
    EXPECT_EQ(t.settings.roles, (std::vector<std::int32_t>{X, Y, Z, Intensity, R}));
    // This runs on top of the first preset, so the Intensity and R it left behind must be turned
    // into Ignore.
    t.applyPreset(0);
    EXPECT_EQ(t.settings.roles, (std::vector<std::int32_t>{X, Y, Z, Ignore, Ignore}));
}

TEST(TextCloudImport, TheStatusLineSaysWhatIsMissingOrWhatComesAlong)
{
    // The first case has two faults at once: Y is missing and X stands twice, and both go into one
    // sentence, the missing axis first.
    struct Case {
        std::vector<std::int32_t> roles;
        bool ready;
        const char* text;
    } cases[] = {
        {{X, X, Z}, false, "Not yet: no Y column, a coordinate is assigned twice."},
        {{}, false, "Not yet: no X column, no Y column, no Z column."},
        {{X, Y, Z}, true, "Ready: X, Y and Z assigned."},
        {{Name, Intensity, X, Y, Z, R, G, B}, true, "Ready: X, Y and Z assigned, with colour, with intensity, with point names."},
    };
    for (const Case& c : cases) {
        TextCloudImport t;
        t.settings.roles = c.roles;
        // It starts as the opposite of the expected value, so a statusLine that left it unset
        // would fail the check below.
        bool ready = !c.ready;
        EXPECT_EQ(t.statusLine(ready), c.text);
        EXPECT_EQ(ready, c.ready);
    }
}

TEST(TextCloudImport, PreviewRowsLongerThanTheLayoutAddIgnoreColumns)
{
    test::TempDir dir;
    // The widest row comes last, so a width taken from the first row alone would give 3 instead of
    // 5.
    std::ofstream(dir / "wide.xyz") << "1 2 3\n4 5 6\n7 8 9 10 11\n";
    TextCloudImport t;
    std::string message;
    ASSERT_TRUE(t.prepare((dir / "wide.xyz").string(), message)) << message;
    // The roles are cut back to three after prepare, so the growth to five checked below can come
    // only from previewRows, whatever layout prepare guessed.
    t.settings.roles = {X, Y, Z};
    std::vector<std::vector<std::string_view>> rows;
    // The call returns the widest row's column count and also lengthens settings.roles to match,
    // so it changes the layout as well as reading it.
    EXPECT_EQ(t.previewRows(rows), 5);
    EXPECT_EQ(t.settings.roles, (std::vector<std::int32_t>{X, Y, Z, Ignore, Ignore}));
}

TEST(TextCloudImport, TheOpenFlowShowsTheDialogForATextCloudAndLoadsItOnceConfirmed)
{
    test::TempDir dir;
    const std::string pipe = (dir / "site.txt").string();
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before doLoadCloud looks at it.
    std::ofstream(pipe) << "x|y|z\n1|2|3\n4|5|6\n7|8|9\n";
    App app;
    CloudList& list = app.cloudList;
    list.currentCloudPath = pipe;
    list.doLoadCloud();
    EXPECT_TRUE(list.textImport.open);
    EXPECT_FALSE(app.loader.running.load()) << "nothing loads before Import";
    EXPECT_EQ(list.textImport.separatorChoice, 4);
    EXPECT_STREQ(list.textImport.customSeparator, "|");
    EXPECT_EQ(list.textImport.settings.skip, 1);
    bool ready = false;
    EXPECT_EQ(list.textImport.statusLine(ready), "Ready: X, Y and Z assigned.");

    // What Import does: the confirmed path loads once, the next open asks again.
    list.textImport.open = false;
    // This lets doLoadCloud past the dialog for this path, and that call empties it again. The
    // loader gets the settings together with the path they belong to.
    list.textImport.confirmedPath = pipe;
    app.loader.asciiSettings = list.textImport.settings;
    app.loader.asciiSettingsPath = pipe;
    list.doLoadCloud();
    EXPECT_FALSE(list.textImport.open);
    EXPECT_TRUE(list.textImport.confirmedPath.empty());
    // The load runs on another thread, so wait for it up to 2000 x 5 ms = 10 s before the next
    // open.
    for (int i = 0; i < 2000 && app.loader.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // currentCloudPath is unchanged, but the confirmation was spent on the first load, so the same
    // path brings the dialog up again.
    list.doLoadCloud();
    EXPECT_TRUE(list.textImport.open);

    // A file that cannot be read gives its reason and no dialog.
    list.textImport.open = false;
    list.currentCloudPath = (dir / "gone.xyz").string();
    list.doLoadCloud();
    EXPECT_FALSE(list.textImport.open);
    // rfind with position 0 is a prefix test; the reason after the colon is left open.
    EXPECT_EQ(app.shared.statusText().rfind("Cannot read gone.xyz: ", 0), 0u) << app.shared.statusText();
}

TEST(TextCloudImport, AQueuedTextCloudWaitsForTheDialogAndTheQueueWaitsWithIt)
{
    test::TempDir dir;
    std::ofstream(dir / "a.xyz") << "1 2 3\n4 5 6\n";
    App app;
    CloudList& list = app.cloudList;
    // b.las does not exist on disk, which does not matter here because the queue stops before
    // reaching it.
    list.queuedOpens = {(dir / "a.xyz").string(), (dir / "b.las").string()};
    list.startQueuedOpen();
    EXPECT_TRUE(list.textImport.open);
    EXPECT_EQ(list.textImport.path, (dir / "a.xyz").string());
    EXPECT_FALSE(app.loader.running.load());
    // The first start took a.xyz off the queue, leaving one entry. This second start must leave
    // that entry in place while the dialog still waits for an answer.
    list.startQueuedOpen();
    EXPECT_EQ(list.queuedOpens.size(), 1u) << "the rest of the queue waits while the dialog is open";
}

}  // namespace
}  // namespace zelt

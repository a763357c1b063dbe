/*
 * Writes the lesson table to a manifest and turns the requested rows into pairs of LAS files. The
 * table ties a lesson's texts and framing box to the generator function that fills its two point
 * lists. writeTutorialLessons creates the folder, writes the manifest, then takes one row at a
 * time: it seeds a new random engine, runs the generator and saves both lists. The first failure
 * or a cancel ends the run with false and a message, and files written up to then stay in the
 * folder.
 */
#include "synth/lessons.h"

#include "synth/synth_las.h"
#include "synth/synth_output.h"
#include "synth/synth_progress.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zelt {
namespace {

// Row position is the lesson index that options.lesson, lessonRow and the engine seed use, so
// moving a row changes the points its lesson gets. The box is x0, y0, z0, x1, y1, z1, matching the
// manifest header.
const LessonRow kLessons[24] = {
    {"01_crop_box_shapes", "CROP", "oblique", {-15, -15, -0.5, 15, 15, 10}, "removed", gen01},
    {"02_crop_box_site", "CROP", "top", {-45, -45, -3, 45, 45, 4}, "removed", gen02},
    {"03_crop_poly_building", "CROP", "top", {-21, -21, -0.5, 21, 21, 7}, "removed", gen03},
    {"04_section_axis_cake", "SECTION", "oblique", {-11, -11, -0.5, 11, 11, 9.5}, "isolated", gen04},
    {"05_section_axis_floor", "SECTION", "front", {-9, -6, -0.5, 9, 6, 7}, "isolated", gen05},
    {"06_section_plane_dam", "SECTION", "oblique", {-16, -1, -0.5, 16, 28, 16}, "isolated", gen06},
    {"07_select_box_clusters", "SELECT", "oblique", {-8.5, -8.5, -0.5, 8.5, 8.5, 5}, "removed", gen07},
    {"08_select_lasso_veg", "SELECT", "top", {-31, -31, -2.5, 31, 31, 4}, "removed", gen08},
    {"09_select_box_road", "SELECT", "side", {-62, -7, -0.5, 62, 7, 4.5}, "removed", gen09},
    {"10_delete_undo_helix", "DELETE", "oblique", {-7, -7, -0.5, 7, 7, 16.5}, "removed", gen10},
    {"11_delete_birds_terrain", "DELETE", "front", {-31, -31, -2, 31, 31, 15}, "removed", gen11},
    {"12_capstone_dam_survey", "DELETE", "oblique", {-31, -9, -0.5, 31, 32, 24}, "removed", gen12},
    {"c01_read_the_classes", "CLASSIFY", "oblique", {-10.5, -10.5, -0.5, 10.5, 10.5, 7.5}, "classified", genC01},
    {"c02_hide_and_seek", "CLASSIFY", "oblique", {-21, -21, -2, 21, 21, 9.5}, "isolated", genC02},
    {"c03_first_assignment", "CLASSIFY", "oblique", {-9.5, -9.5, -0.5, 9.5, 9.5, 4}, "classified", genC03},
    {"c04_veg_heights", "CLASSIFY", "front", {-21, -21, -1, 21, 21, 6}, "classified", genC04},
    {"c05_fix_the_ground", "CLASSIFY", "top", {-23, -23, -2, 23, 23, 2.5}, "classified", genC05},
    {"c06_classify_buildings", "CLASSIFY", "top", {-25, -25, -1.5, 25, 25, 8}, "classified", genC06},
    {"c07_noise_to_class7", "CLASSIFY", "front", {-21, -21, -1.5, 21, 21, 13}, "isolated", genC07},
    {"c08_water_surface", "CLASSIFY", "oblique", {-23, -23, -1.5, 23, 23, 2.5}, "classified", genC08},
    {"c09_powerline", "CLASSIFY", "front", {-51, -13, -1, 51, 13, 16}, "classified", genC09},
    {"c10_road_and_rail", "CLASSIFY", "top", {-51, -17, -0.5, 51, 17, 1.5}, "classified", genC10},
    {"c11_class_driven_delete", "CLASSIFY", "oblique", {-23, -23, -1.5, 23, 23, 12}, "removed", genC11},
    {"c12_persist_capstone", "CLASSIFY", "oblique", {-25, -25, -1.5, 25, 25, 13}, "classified", genC12},
};

// Fields are joined with bare commas and no quoting, so the table's strings must stay free of
// commas and line breaks.
std::string manifestText()
{
    std::string t = "name,skill,view,las,clean_las,x0,y0,z0,x1,y1,z1,after_kind\n";
    for (const LessonRow& r : kLessons) {
        t += std::string(r.name) + "," + r.skill + "," + r.view + "," + r.name + ".las," + r.name + "_clean.las";
        for (double v : r.box) {
            t += ',';
            appendGeneral6(t, v);
        }
        t += std::string(",") + r.afterKind + "\n";
    }
    return t;
}

}  // namespace

int lessonCount() { return 24; }

const char* lessonName(int index) { return index >= 0 && index < 24 ? kLessons[index].name : ""; }

// Needs an index in 0..23; there is no fallback row as there is for the name.
const LessonRow& lessonRow(int index) { return kLessons[index]; }

bool writeTutorialLessons(const std::string& folder, const LessonOptions& options, const SynthProgress* progress,
                          std::string* summary, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    if (ec) {
        setText(error, "cannot create " + folder + ": " + ec.message());
        return false;
    }
    std::string why;
    // The manifest lists all 24 rows even when one lesson is requested, so it can name LAS files
    // that this call does not write.
    if (!writeTextFile(folder + "/manifest.csv", manifestText(), &why)) {
        setText(error, why);
        return false;
    }
    std::string lines;
    int written = 0;
    double total = 0;
    for (int i = 0; i < 24; ++i) {
        // An index of 24 or more matches no row: the call then writes just the manifest and
        // reports 0 lessons.
        if (options.lesson >= 0 && i != options.lesson) continue;
        const LessonRow& row = kLessons[i];
        if (synthCancelled(progress)) {
            setText(error, "cancelled");
            return false;
        }
        synthReport(progress, float(i) / 24.0f, std::string("Generating ") + row.name);
        // A new engine per lesson makes its points independent of which other lessons run. Lesson
        // index 3 with seed 2 starts from 203; indices stay below 100, so neighbouring seeds do
        // not share a start value.
        LessonRng rng(static_cast<std::uint32_t>(i + 100 * options.seed));
        PtList dirty, clean;
        row.generator(rng, dirty, clean);
        const std::string base = folder + "/" + row.name;
        std::string las;
        // The clean file is not attempted when the dirty one fails, so las holds the message of
        // the write that failed.
        if (!writeLessonLas(base + ".las", dirty, &las) || !writeLessonLas(base + "_clean.las", clean, &las)) {
            setText(error, std::string(row.name) + ": " + las);
            return false;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%-26s %-8s %8zu pts dirty  %8zu clean\n", row.name, row.skill, dirty.size(),
                      clean.size());
        lines += line;
        total += double(dirty.size()) + double(clean.size());
        ++written;
    }
    synthReport(progress, 1.0f, "Done");
    char last[300];
    std::snprintf(last, sizeof last, "%d lesson(s), %.1fM points -> %s", written, total / 1e6, folder.c_str());
    setText(summary, lines + last);
    return true;
}

}  // namespace zelt

// The Surfaces panel's Contours card (the live contour settings of the selected surfaces), its Sections /
// profiles card (profile sheet as DXF, station table as CSV) and its Quantities card (cut and fill, the report).
#include "app/common/panel_service.h"
#include "app/surfaces/part.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "project/project_document.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/surfaces/cards.h"
#include "cad/dxf_placement.h"
#include "cad/dxf_system_note.h"
#include "cad/dxf_writer.h"
#include "model/quantity_report.h"
#include "model/section_profile_sheet.h"
#include "model/surface_contour_export.h"
#include "model/surface_quantities.h"
#include "scene/layer_table.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "ui/skin.h"
#include "render/surface_contours.h"

namespace zelt {
namespace {

// Splits a colour packed as 0xRRGGBB into three parts from 0 to 1; bits above the red byte are
// ignored. 0x336699 gives 0.2, 0.4 and 0.6.
void toRgb(std::uint32_t c, float rgb[3])
{
    rgb[0] = float((c >> 16) & 0xff) / 255.0f;
    rgb[1] = float((c >> 8) & 0xff) / 255.0f;
    rgb[2] = float(c & 0xff) / 255.0f;
}

// Packs three parts back as 0xRRGGBB with the top byte zero. The casts cut the fraction off, so
// 0.5 becomes 127, and nothing clamps here: the parts have to lie between 0 and 1 or they spill
// into a neighbouring byte.
std::uint32_t fromRgb(const float rgb[3])
{
    return (std::uint32_t(rgb[0] * 255) << 16) | (std::uint32_t(rgb[1] * 255) << 8) | std::uint32_t(rgb[2] * 255);
}

struct ChoiceEntry {
    int index = 0;
    std::string label;
};

}  // namespace

// Writes one complete set of contour settings to every listed surface, so surfaces that differed
// before end up alike, also in the values the user did not touch. `c` is taken by value and can be
// clamped here without changing the caller's copy.
void SurfacesPanel::applyContourSettings(const std::vector<int>& selected, SurfaceContours c, float strength,
                                         float dropShorter, bool levelsChanged)
{
    // A negative step becomes 0, which switches that set of lines off. The start height has no
    // limit of its own, as levels may begin below zero.
    c.majorStep = std::max(c.majorStep, 0.0);
    c.minorStep = std::max(c.minorStep, 0.0);
    c.smoothPasses = std::clamp(c.smoothPasses, 0, 8);
    c.majorThickness = std::clamp(c.majorThickness, 0.5f, 12.0f);
    c.minorThickness = std::clamp(c.minorThickness, 0.5f, 12.0f);
    {
        // Held for the writes only and released before the redraw is asked for below. Indices
        // outside the list are skipped, so a selection that still names a removed surface does no
        // harm to the others.
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selected)
            if (i >= 0 && std::size_t(i) < app.shared.surfaces.size()) {
                Surface3d& to = app.shared.surfaces[std::size_t(i)];
                to.contours = c;
                // Strength stays under 0.5, where corner cutting would collapse to midpoints: 0.6
                // is stored as 0.45, and 0 as 0.05.
                to.contourSmoothing = std::clamp(strength, 0.05f, 0.45f);
                to.contourMinLength = std::max(dropShorter, 0.0f);
            }
    }
    // The revision tells readers of the surfaces that contour geometry has to be made again; a
    // change of colour, thickness or labels keeps the lines and takes the cheaper path. A new
    // setting that moves, adds or removes lines must therefore be passed as a level change.
    if (levelsChanged) app.shared.surfacesRevision.fetch_add(1);
    else app.document.picture.contourStyleChanged();
}

// Edits a copy of the first selected surface's settings and hands it to applyContourSettings for
// the whole selection, but only in a frame where a widget reports a change. Merely showing the
// card leaves a mixed selection as it is.
void SurfacesPanel::drawContoursCard()
{
    const LengthText lengths = app.shared.lengthText();
    const std::vector<int>& selected = selectedSurfaces();
    if (selected.empty()) {
        surfaces_ui::line("%s", "Click a 3D surface in the 2D view to select it.");
        return;
    }
    SurfaceContours c;
    float strength = 0.25f, dropShorter = 0.0f;
    {
        // The values are copied out so that the widgets run without the lock, and
        // applyContourSettings can take it again further down.
        std::lock_guard lock(app.shared.surfacesMutex);
        const int first = selected.front();
        // The selection holds plain indices, so the first one is checked against the list as it is
        // now; if it does not fit, the rest of the card is not drawn this frame.
        if (first < 0 || std::size_t(first) >= app.shared.surfaces.size()) return;
        const Surface3d& s = app.shared.surfaces[std::size_t(first)];
        c = s.contours;
        strength = s.contourSmoothing;
        dropShorter = s.contourMinLength;
    }
    // Two flags, because they cost differently: `geometry` leads to new lines, `style` only to a
    // redraw. The widgets are joined with |= rather than ||, since || would stop drawing the later
    // widgets as soon as one had changed.
    bool geometry = false, style = false;
    geometry |= ImGui::Checkbox("Show contours", &c.show);
    surfaces_ui::helpAfter("Contours are derived and follow the surface live; majors are full thickness with their "
                           "elevation at the line ends, minors half thickness; a level that is both is major; a step of "
                           "0 switches that set off.");
    // The steps and the start are stored as double but the drag fields edit floats, so they pass
    // through locals that are written back only when something changed.
    float major = float(c.majorStep), minor = float(c.minorStep), start = float(c.startZ);
    if (ui::propDragFloat("Major step", &major, 0.05f, 0.0f, 500.0f, lengths("%.2f m").c_str())) geometry = true;
    if (ui::propDragFloat("Minor step", &minor, 0.02f, 0.0f, 500.0f, lengths("%.2f m").c_str())) geometry = true;
    if (ui::propDragFloat("Start at Z", &start, 0.05f, -100000.0f, 100000.0f,
                          lengths("%.2f m").c_str())) geometry = true;
    surfaces_ui::helpAfter("Levels sit at Start at Z plus whole steps, in real-world Z read in the surface's datum.");
    ui::propLabel("Smoothing##ctr");
    geometry |= ImGui::SliderInt("##ctrsmooth", &c.smoothPasses, 0, 8, "%d");
    surfaces_ui::helpAfter("Chaikin corner cutting: passes of cuts at the strength below (0.25 is the classic cut, 0.5 "
                           "would collapse to midpoints).");
    // Without smoothing passes the strength has no effect, so its field is hidden; the value is
    // kept and returns with the first pass. Its range is the one applyContourSettings clamps to.
    if (c.smoothPasses > 0) geometry |= ui::propDragFloat("Smooth strength##ctr", &strength, 0.005f, 0.05f, 0.45f, "%.2f");
    geometry |= ui::propDragFloat("Drop shorter than##ctr", &dropShorter, 0.02f, 0.0f, 500.0f,
                                  lengths("%.2f m").c_str());
    surfaces_ui::helpAfter("Shorter fragments are discarded (0 keeps all).");
    style |= ImGui::Checkbox("Height labels", &c.labels);
    style |= ui::propDragFloat("Major thickness", &c.majorThickness, 0.05f, 0.5f, 12.0f, "%.1f px");
    style |= ui::propDragFloat("Minor thickness", &c.minorThickness, 0.05f, 0.5f, 12.0f, "%.1f px");
    style |= ImGui::Checkbox("Custom contour colours", &c.customColours);
    // Unpacked every frame as edit buffers. The packed colours change only when a picker reports
    // an edit, and switching custom colours off keeps them for the next time.
    float majorRgb[3], minorRgb[3];
    toRgb(c.majorColour, majorRgb);
    toRgb(c.minorColour, minorRgb);
    if (c.customColours) {
        if (ui::propColour("Major colour", majorRgb)) style = true, c.majorColour = fromRgb(majorRgb);
        if (ui::propColour("Minor colour", minorRgb)) style = true, c.minorColour = fromRgb(minorRgb);
    }
    if (geometry || style) {
        c.majorStep = std::max(double(major), 0.0);
        c.minorStep = std::max(double(minor), 0.0);
        c.startZ = start;
        applyContourSettings(selected, c, strength, dropShorter, geometry);
    }
    std::size_t lines = 0;
    // The cache is indexed like the surface list, one set of lines per surface. It can be shorter
    // than the list, hence the size check; surfaces without an entry count as no lines.
    const auto& cache = app.document.picture.surfaceContours().lines;
    for (int i : selected)
        if (i >= 0 && std::size_t(i) < cache.size()) lines += cache[std::size_t(i)].size();
    surfaces_ui::line("-> %zu contour line(s)", lines);
    // With no lines there is nothing to bake or export, so both buttons and the label options are
    // greyed out together until the matching EndDisabled.
    ImGui::BeginDisabled(lines == 0);
    if (ui::accentButton("Contour to lines", surfaces_ui::kTeal, ImVec2(ui::helpMarkerReserve(), 0))) {
        int baked = 0;
        std::string error;
        // Bakes the very lines counted above, taken from the cache and not computed anew. The
        // return value is the number of lines made and `baked` the number of contours they came
        // from; fewer than one line means failure, with the reason in `error`.
        const std::size_t n = bakeSurfaceContours(app.shared, app.document.history, selected, cache, &baked, error);
        if (n < 1) app.shared.setStatus("Contours: " + error);
        else
            app.shared.setStatus(std::to_string(baked) + " contour(s) baked into " + std::to_string(n) +
                                 " line(s); live display off");
    }
    surfaces_ui::helpAfter("Real lines on the active layer; the live display is switched off; Ctrl+Z undoes.");
    ImGui::Checkbox("Include elevation labels##ctrdxf", &contourLabelsToDxf);
    if (contourLabelsToDxf) ui::propDragFloat("Label height##ctrdxf", &contourLabelHeight, 0.05f, 0.05f, 20.0f,
                                              lengths("%.2f m").c_str());
    // The callback holds only the panel pointer, so the selection, label choice and label height
    // are read when the path arrives, not when the button is pressed.
    if (ui::accentButton("Contours to DXF...", surfaces_ui::kBlue, ImVec2(ui::helpMarkerReserve(), 0)))
        app.panelService->pickFile(ui::saveDxfRequest("contours.dxf"), [this](const std::string& path) { exportContoursDxf(path); });
    surfaces_ui::helpAfter("One 3D polyline per contour with its elevation per vertex; minors and majors on "
                           "<layer>_CONTOUR and _CONTOUR_MAJOR layers; label texts on _CONTOUR_TEXT use the datum.");
    ImGui::EndDisabled();
}

// Writes the cached contours of the current selection, the same lines the card counts. An empty
// path means no file was chosen and leaves the status line alone.
void SurfacesPanel::exportContoursDxf(const std::string& path)
{
    if (path.empty()) return;
    std::string error;
    const std::size_t n = surfaceContoursToDxf(app.shared, selectedSurfaces(), app.document.picture.surfaceContours().lines, path,
                                               contourLabelsToDxf, contourLabelHeight, error);
    // The coordinate system comes from the surfaces' source and is used only for the note that
    // follows the path in the success message.
    const ResultSystem source = systemOfSurfaces(selectedSurfaces());
    if (n < 1) app.shared.setStatus("Contours to DXF: " + error);
    else
        app.shared.setStatus(std::to_string(n) + " contour polyline(s) exported to " + path +
                             dxfSystemNote(makeDxfPlacement(app.shared), source.system, source.statesNone));
}

// Keeps the sheet settings in panel members and collects the profiles only when an export runs, so
// drawing the card costs no sectioning. The settings can be edited before anything is selected;
// only the two export buttons wait for a line and a surface.
void SurfacesPanel::drawSectionsCard()
{
    const LengthText lengths = app.shared.lengthText();
    std::size_t lines = 0;
    {
        // Only the count is needed here, so the lock covers a single read.
        std::lock_guard lock(app.shared.editMutex);
        lines = app.shared.selectedLines.size();
    }
    const bool ready = !selectedSurfaces().empty() && lines > 0;
    if (!ready) surfaces_ui::line("%s", "Select a section LINE and a 3D surface.");
    ui::propDragFloat("Vertical exagg.", &verticalExaggeration, 0.05f, 0.1f, 50.0f, "x%.1f");
    ui::propDragFloat("Station step", &stationStep, 0.5f, 0.5f, 1000.0f, lengths("%.1f m").c_str());
    ui::propDragFloat("Elevation step", &elevationStep, 0.1f, 0.1f, 100.0f, lengths("%.2f m").c_str());
    ui::propDragFloat("Text height", &profileTextHeight, 0.05f, 0.05f, 20.0f, lengths("%.2f m").c_str());
    ImGui::Checkbox("Auto datum##prof", &autoDatum);
    // The manual datum matters only with the automatic one off; its value survives the switch.
    if (!autoDatum) ui::propDragFloat("Sheet datum", &sheetDatum, 0.1f, -10000.0f, 10000.0f, lengths("%.2f m").c_str());
    ImGui::BeginDisabled(!ready);
    if (ui::accentButton("Export profile DXF...", surfaces_ui::kBlue, ImVec2(-1, 0)))
        app.panelService->pickFile(ui::saveDxfRequest("profile.dxf"), [this](const std::string& path) {
            if (path.empty()) return;
            // Collected afresh inside the callback, because the selection may differ from the one
            // that enabled the button; if it no longer gives a profile, the status line gets the
            // reason and no file is written.
            std::vector<SectionProfile> profiles;
            std::string error;
            if (!collectSectionProfiles(app.shared, selectedSurfaces(), profiles, error)) {
                app.shared.setStatus("Profile: " + error);
                return;
            }
            ProfileSheetSettings settings;
            settings.verticalExaggeration = verticalExaggeration;
            settings.stationStep = stationStep;
            settings.elevationStep = elevationStep;
            settings.textHeight = profileTextHeight;
            settings.autoDatum = autoDatum;
            settings.sheetDatum = sheetDatum;
            settings.lengths = app.shared.lengthText();
            const std::string project = app.projectService->documentInfo().project;
            // The title uses the project field of the document information and falls back to the
            // project's own name when that field is empty.
            settings.title = (project.empty() ? app.projectService->name() : project) + " - profile";
            DxfExportData data;
            // The sheet is first drawn into memory and written only if that worked, so a drawing
            // error never touches the file. Both steps report through the same `error`.
            if (!drawSectionProfile(profiles, settings, data, &error) || !writeDxf(path, data, &error)) {
                app.shared.setStatus("Profile DXF: " + error);
                return;
            }
            // A profile can consist of several runs, so both counts are shown: two profiles with 3
            // and 1 runs read "2 profile(s), 4 run(s)".
            std::size_t runs = 0;
            for (const SectionProfile& p : profiles) runs += p.runs.size();
            app.shared.setStatus(std::to_string(profiles.size()) + " profile(s), " + std::to_string(runs) + " run(s) -> " + path);
        });
    // The table takes the collected profiles as they are; exaggeration, steps, text height and
    // datum belong to the DXF sheet and do not change it.
    if (ui::accentButton("Export profile CSV...", surfaces_ui::kTeal, ImVec2(-1, 0)))
        app.panelService->pickFile(ui::saveReportRequest("profile.csv"), [this](const std::string& path) {
            if (path.empty()) return;
            std::vector<SectionProfile> profiles;
            std::string error;
            if (collectSectionProfiles(app.shared, selectedSurfaces(), profiles, error) &&
                writeSectionProfileCsv(path, profiles, &error))
                app.shared.setStatus("Profile CSV -> " + path);
            else
                app.shared.setStatus("Profile CSV: " + error);
        });
    ImGui::EndDisabled();
}

// Names a choice of the volume combos: -1 is the datum plane with its current height, any other
// index outside the list gives "(pick)", and the rest are counted from 1 for the user. Index 0 on
// layer TOPO with 1200 vertices reads "Surface 1 (TOPO, 1200 pts)".
std::string SurfacesPanel::surfaceChoiceLabel(int index) const
{
    char text[160];
    if (index == -1) {
        std::snprintf(text, sizeof text, "Datum plane Z=%.3f", double(datumZ));
        return text;
    }
    std::int32_t layerIndex = 0;
    std::size_t points = 0;
    {
        // Takes surfacesMutex itself, so callers should not hold it. Layer index and point count
        // are copied out, and the lock is released before layersMutex is taken: the two are never
        // held together here, which leaves no lock order to get wrong.
        std::lock_guard lock(app.shared.surfacesMutex);
        if (index < 0 || std::size_t(index) >= app.shared.surfaces.size()) return "(pick)";
        layerIndex = app.shared.surfaces[std::size_t(index)].layer;
        points = app.shared.surfaces[std::size_t(index)].vertices.size();
    }
    // Layer "0" stands in both for an index outside the layer table and for a layer with an empty
    // name.
    std::string layer = "0";
    {
        std::lock_guard lock(app.shared.layersMutex);
        if (layerIndex >= 0 && std::size_t(layerIndex) < app.shared.layers.size()) layer = layerName(app.shared.layers[std::size_t(layerIndex)]);
    }
    if (layer.empty()) layer = "0";
    std::snprintf(text, sizeof text, "Surface %d (%s, %d pts)", index + 1, layer.c_str(), int(points));
    return text;
}

// Lets the user pick two surfaces, or a surface and the datum plane, and shows the last computed
// volume. The figures change only through computeVolume, not as the picks or the spacing are
// edited.
void SurfacesPanel::drawQuantitiesCard()
{
    const LengthText lengths = app.shared.lengthText();
    // The temporary preview mesh is not a volume input: it follows the resample settings and never lands.
    const std::vector<int> inputs = volumeInputSurfaces(app.shared);
    auto listed = [&](int i) { return std::find(inputs.begin(), inputs.end(), i) != inputs.end(); };
    // A pick that is no longer a valid input is dropped before anything uses it. The two reset
    // values differ on purpose: for the proposed side -1 already means the datum plane, so
    // "nothing picked" has to be -2 there.
    if (existingSurface >= 0 && !listed(existingSurface)) existingSurface = -1;
    if (proposedSurface >= 0 && !listed(proposedSurface)) proposedSurface = -2;
    if (inputs.empty()) {
        surfaces_ui::line("%s", "Create a 3D surface first (Draw / Edit > Surfaces).");
        return;
    }
    surfaces_ui::line("%s", "Volume (cut / fill)");
    surfaces_ui::helpAfter("Grid-method earthworks between two surfaces or a surface and a horizontal datum plane; FILL "
                           "where the proposed is above the existing, CUT where below; the report carries the method and "
                           "a convergence check at twice the spacing.");
    ui::propLabel("Existing (A)");
    const bool existingOpen =
        ui::reportedBeginCombo("##p_Existing (A)", existingSurface >= 0 ? surfaceChoiceLabel(existingSurface).c_str() : "(pick)");
    // EndCombo belongs only to a combo that reported itself open, so it stays inside the branch.
    if (existingOpen) {
        for (int i : inputs)
            if (ImGui::Selectable(surfaceChoiceLabel(i).c_str(), existingSurface == i)) existingSurface = i;
        ImGui::EndCombo();
    }
    ui::propLabel("Proposed (B)");
    const bool proposedOpen =
        ui::reportedBeginCombo("##p_Proposed (B)", proposedSurface >= -1 ? surfaceChoiceLabel(proposedSurface).c_str() : "(pick)");
    if (proposedOpen) {
        if (ImGui::Selectable(surfaceChoiceLabel(-1).c_str(), proposedSurface == -1)) proposedSurface = -1;
        for (int i : inputs)
            if (ImGui::Selectable(surfaceChoiceLabel(i).c_str(), proposedSurface == i)) proposedSurface = i;
        ImGui::EndCombo();
    }
    // The height is asked for only while the datum plane is the proposed side.
    if (proposedSurface == -1) ui::propDragFloat("Datum Z", &datumZ, 0.05f, -10000.0f, 10000.0f,
                                                 lengths("%.3f m").c_str());
    // A spacing of 0 shows as "auto" and is passed on unchanged to the volume computation.
    ui::propDragFloat("Grid spacing##qvol", &volumeSpacing, 0.01f, 0.0f, 50.0f,
                      volumeSpacing <= 0 ? "auto" : lengths("%.2f m").c_str());
    // Needs a real existing surface and a different proposed side: 0 against -1 (the plane) is
    // allowed, 0 against 0 is not, and -2 keeps the button off.
    ImGui::BeginDisabled(!(existingSurface >= 0 && proposedSurface >= -1 && existingSurface != proposedSurface));
    if (ui::accentButton("Compute volume", surfaces_ui::kGreen, ImVec2(-1, 0))) computeVolume();
    ImGui::EndDisabled();
    if (volumeValid) {
        const VolumeResult& v = lastVolume;
        surfaces_ui::line("CUT  %12.3f m3", v.cut);
        surfaces_ui::line("FILL %12.3f m3", v.fill);
        // Positive when more is filled than cut: cut 120 and fill 150 give 30.
        surfaces_ui::line("NET  %12.3f m3", v.fill - v.cut);
        surfaces_ui::line("%s", lengths.format("plan %.1f m2, spacing %.3f m, %lld samples", v.areaSampled, v.spacing,
                                               (long long)v.samples).c_str());
        surfaces_ui::line("at 2x spacing: cut %.3f / fill %.3f m3", v.cut2x, v.fill2x);
        if (v.multiValued) surfaces_ui::colouredLine(surfaces_ui::kWarning, "Multi-valued in plan: highest z used");
        if (!v.note.empty()) surfaces_ui::colouredLine(surfaces_ui::kWarning, "%s", v.note.c_str());
    }
    ImGui::Separator();
    // Stays enabled without a volume; the report then simply has no volume entry.
    if (ui::accentButton("Export report (TXT + CSV)...", surfaces_ui::kBlue, ImVec2(-1, 0)))
        app.panelService->pickFile(ui::saveReportRequest("quantities.txt"), [this](const std::string& path) {
            if (!path.empty()) writeReport(path);
        });
}

// Computes into a local result and replaces the kept one only on success. A failure clears
// `volumeValid`, which hides the old figures and keeps them out of the report.
void SurfacesPanel::computeVolume()
{
    std::string error;
    VolumeResult result;
    if (!surfaceCutFill(app.shared, existingSurface, proposedSurface, datumZ, volumeSpacing, result, error)) {
        volumeValid = false;
        app.shared.setStatus("Volume: " + error);
        return;
    }
    lastVolume = result;
    volumeValid = true;
    // The labels are stored as text with the result, so the report names what was computed,
    // including the datum height of that moment, even if the picks change afterwards.
    lastExistingName = surfaceChoiceLabel(existingSurface);
    lastProposedName = surfaceChoiceLabel(proposedSurface);
    app.shared.setStatus("Volume computed");
}

// Collects the project details, the quantity rows and the last valid volume into one report, then
// writes it as two files whose names both derive from the chosen path.
void SurfacesPanel::writeReport(const std::string& path)
{
    QuantityReport report;
    report.lengths = app.shared.lengthText();
    const ProjectInfo info = app.projectService->documentInfo();
    report.project = info.project;
    report.client = info.client;
    report.site = info.site;
    report.jobNumber = info.job;
    report.surveyor = info.surveyor;
    report.notes = info.notes;
    char date[32];
    const std::time_t now = std::time(nullptr);
    // Local time, to the minute; the pattern fills 16 characters for a four-digit year, well
    // within the buffer.
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    report.date = date;
    report.projectFile = app.projectService->filePath();
    report.pointCloud = app.cloudList.currentCloudPath;
    gatherQuantityRows(app.shared, report);
    // Uses the kept result instead of computing again, so the report carries the same figures as
    // the card.
    if (volumeValid) report.volumes.push_back({lastExistingName, lastProposedName, lastVolume});
    const QuantityReportPaths paths = quantityReportPaths(path);
    std::string error;
    // The CSV is tried only after the text report succeeded, and success is reported only when
    // both were written; otherwise `error` holds the reason from the step that failed.
    if (writeQuantityReport(paths.report, report, &error) && writeQuantitiesCsv(paths.csv, report, &error))
        app.shared.setStatus("Report written: " + paths.report + " (+ .csv)");
    else
        app.shared.setStatus("Report: " + error);
}

}  // namespace zelt

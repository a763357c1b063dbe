// Test driver: reads a project document (plain file or pack), prints what the reader mended, and, when an
// output path is given, writes the document again from what was read.
//   zelt_project_check <project> [<output.json>]
#include <cstdio>
#include <string>

#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelt_project_check <project> [<output.json>]\n");
        return 2;
    }
    zelt::VrShared scene;
    std::string layout, cloud, sections, panels, error;
    zelt::ProjectLoadRequest req;
    req.layout = &layout;
    req.cloudPath = &cloud;
    req.sections = &sections;
    req.panels = &panels;
    zelt::ProjectLoadReport report;
    if (!zelt::loadProjectJson(argv[1], scene, req, error, &report)) {
        std::printf("refused: %s\n", error.c_str());
        return 1;
    }
    std::printf("points %zu, entities %zu, objects %zu, dimensions %zu, faces %zu, surfaces %zu\n",
                scene.drawing.points.size(), scene.drawing.entities.size(), scene.drawing.objects.size(),
                scene.dimensions.size(), scene.faces.size(), scene.surfaces.size());
    for (const std::string& n : report.notes) std::printf("note: %s\n", n.c_str());
    for (const std::string& p : report.pathsNeedingConsent) std::printf("not opened without consent: %s\n", p.c_str());
    std::printf("changed: %s\n", report.changed ? "yes" : "no");
    if (argc > 2) {
        zelt::ProjectSaveInputs in;
        in.layout = layout;
        in.cloudPath = cloud;
        in.sections = sections;
        in.panels = panels;
        if (!zelt::saveProjectJsonFile(argv[2], scene, in, error)) {
            std::printf("write failed: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

// Duplicating a cloud: the copy reads the original's stored octree (its pack entry or its folder) through a
// source of its own and lands with the original's placement, pivots, layer, shift, style and region. No file
// is copied on disk; the next project save stores the copy in the pack.
#include <string>

#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_side_files.h"
#include "cloud/e57/e57_convert.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "core/text_case.h"
#include "platform/file.h"
#include "render/view_display.h"

namespace zelt {

namespace {

// Where a folder cloud's station and scan time records lie: beside an E57's converted LAS, else its source.
std::filesystem::path sideRecord(const std::string& sourcePath, const char* suffix)
{
    std::filesystem::path base = pathFromUtf8(sourcePath);
    if (lowerExtension(base) == ".e57") base = e57::cachedCloudPath(base);
    base += suffix;
    return base;
}

}  // namespace

std::string CloudList::duplicateRefusal(int index) const
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return "No cloud to copy.";
    if (app.loader.running.load() || (app.loader.done.load() && app.loader.result) || !queuedOpens.empty() ||
        app.shared.vrRunning.load() != 0)
        return "Wait for the clouds that are loading (and end the VR session) first.";
    const CloudSlot& slot = clouds[std::size_t(index)];
    if (!slot.octree->source) return "'" + slot.name + "' has no stored octree to copy.";
    return "";
}

void CloudList::duplicateCloud(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    if (const std::string refusal = duplicateRefusal(index); !refusal.empty()) {
        app.shared.setStatus("Duplicate: " + refusal);
        return;
    }
    const CloudSlot& original = clouds[std::size_t(index)];
    const std::shared_ptr<OctreeSource>& from = original.octree->source;
    std::shared_ptr<OctreeSource> source =
        from->isPack() ? OctreeSource::forPack(from->pack, from->entry) : OctreeSource::forFolder(from->folder);
    for (OctreeFileKind kind = 0; kind < octree_file::count; ++kind)
        if (OctreeSource::Bytes bytes = from->override(kind)) source->setOverride(kind, bytes);
    if (!from->isPack()) {
        // The side records sit beside the original's source; the copy's path names no file, so it takes them along.
        const std::pair<OctreeFileKind, const char*> records[] = {{octree_file::station, ".station.txt"},
                                                                  {octree_file::time, ".time.txt"}};
        for (const auto& [kind, suffix] : records) {
            std::string text, error;
            if (!source->override(kind) && platform::readWholeFile(sideRecord(original.sourcePath, suffix), text, error))
                source->setOverride(kind, std::make_shared<const std::string>(std::move(text)));
        }
    }
    int copyNumber = 1;
    const std::string path = duplicateSourcePath(
        original.sourcePath,
        [this](const std::string& p) { return app.projectService->holdsCloudSource(p) || cloudIndexByPath(p) >= 0; },
        copyNumber);
    CloudSlot copy = original;
    copy.name = duplicateName(original.name, copyNumber);
    copy.nameSet = true;
    copy.id = 0;
    copy.bundleLinked = false;
    if (index == selectedCloud) {
        // The selected cloud's eye and look are the 3D view's live settings.
        const CloudDisplay& d = app.document.picture.cloudDisplay();
        copy.style.visible = d.shown;
        readViewLook(copy.style, d);
    }
    pendingStateLines[path] = cloudStateLine(copy, true);
    app.projectService->holdCloudSource(path, source);
    renameOnLanding = path;
    const bool edited = app.fullDetail.cloudHasUnsavedEdits(index);
    loadCloud(path);
    app.shared.setStatus("Duplicating '" + original.name + "' as '" + copy.name + "'" +
                         (edited ? " -- as stored: its unsaved point edits stay with the original" : "") +
                         ". The copy is saved inside the project at the next save.");
}

}  // namespace zelt

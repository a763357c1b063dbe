#include "cloud/cloud_loader.h"

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/las_reader.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "core/thread_start.h"
#include "platform/notes.h"
#include "platform/file.h"
#include "platform/memory_info.h"
#include "platform/thread_priority.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

namespace zelt {
namespace {

namespace fs = std::filesystem;

bool folderComplete(const fs::path& folder)
{
    std::error_code ec;
    for (const char* name : {"metadata.json", "points.bin", "class.bin"})
        if (!fs::is_regular_file(folder / name, ec)) return false;
    return true;
}

void copyNamesSidecar(const fs::path& lasPath, const fs::path& folder)
{
    fs::path names = lasPath;
    names += ".names";
    std::error_code ec;
    if (fs::is_regular_file(names, ec)) fs::copy_file(names, folder / "names.txt", fs::copy_options::overwrite_existing, ec);
}

std::uint64_t totalPointsOf(const LoadRequest& r, const fs::path& folder)
{
    if (r.source) return r.source->entry.pointCount;
    return octreeFolderPointCount(utf8Of(folder));
}

std::string olderSaveText()
{
    std::string text = pack::kOlderSaveOpenedNote;
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

}  // namespace

std::uint64_t octreeFolderPointCount(const std::string& folder)
{
    std::string bytes, error;
    if (!platform::readWholeFile(pathFromUtf8(folder) / "hierarchy.bin", bytes, error)) return 0;
    if (bytes.empty() || bytes.size() % 40 != 0) return 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 40) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i + 16);
        total += std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
    return total;
}

namespace {

std::string groupedCount(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
    return digits;
}

}  // namespace

std::string sourceEndedText(const std::string& name, std::uint64_t read, std::uint64_t promised)
{
    return name + " ended after " + groupedCount(read) + " of " + groupedCount(promised) + " points";
}

std::string loadPhaseText(std::string_view phase)
{
    std::string text(phase);
    if (!text.ends_with("...")) text += "...";
    return text;
}

Loader::~Loader()
{
    if (thread.joinable()) thread.join();
}

void Loader::setText(const std::string& t)
{
    std::lock_guard lock(statusMutex);
    if (t != statusText) note("loader: %s", t.c_str());
    statusText = t;
}

void Loader::setWake(std::function<void()> wake)
{
    std::lock_guard lock(wakeMutex_);
    wake_ = std::move(wake);
}

std::string Loader::text()
{
    std::lock_guard lock(statusMutex);
    return statusText;
}

void Loader::start(LoadRequest request)
{
    if (running.load()) return;
    if (thread.joinable()) thread.join();
    running.store(true);
    done.store(false);
    path = request.path;
    {
        std::lock_guard lock(statusMutex);
        result.reset();
        selectionMask.clear();
        sourcePointsRead = sourcePointsPromised = 0;
    }
    LoadReuse taken = std::move(reuse);
    reuse = LoadReuse{};
    try {
        thread = startThread([this, request = std::move(request), taken = std::move(taken)]() mutable {
            // The build and the load use every core; the window must still turn its frames meanwhile.
            platform::lowerThisThreadPriority(5);
            run(std::move(request), std::move(taken));
        });
    } catch (const std::exception& e) {
        // Ends as a load that failed, so the landing says why and the next load may start.
        setText(std::string("Load failed: ") + e.what());
        running.store(false);
        done.store(true);
        std::lock_guard lock(wakeMutex_);
        if (wake_) wake_();
    }
}

void Loader::run(LoadRequest r, LoadReuse taken)
{
    auto progressFn = [this](float fraction, std::string_view phase) {
        progress.store(fraction);
        if (!phase.empty()) setText(loadPhaseText(phase));
    };
    auto finish = [this] {
        running.store(false);
        done.store(true);
        std::lock_guard lock(wakeMutex_);
        if (wake_) wake_();
    };
    try {
        fs::path source = pathFromUtf8(r.path);
        fs::path folder;
        // What the user must hear even when the load succeeds: a converter's or the octree builder's warning
        // (a file cut short loads what it holds), or a pack that gave an older save than its last.
        std::vector<std::string> warnings;
        std::uint64_t pointsRead = 0, pointsPromised = 0;  // of a source cut short
        if (r.source) {
            setText("Reading the cloud from the project...");
            if (r.source->pack && r.source->pack->olderSaveOpened) warnings.emplace_back(olderSaveText());
        } else {
            const CloudFormat* format = cloudFormatFor(source);
            if (format && !format->loadJob) format = nullptr;
            if (format && format->refusal) {
                setText(format->refusal);
                return finish();
            }
            if (format && format->convert) {
                ConversionInput input{source, nullptr};
                ascii::DecoderSettings settings;
                if (format->kind == CloudKind::text) {
                    if (asciiSettingsPath == r.path) {
                        settings = asciiSettings;
                    } else if (!ascii::readSettings(source, settings)) {
                        setText("This text file has no decoder settings yet: open it through Open > Browse... to "
                                "choose its columns.");
                        return finish();
                    }
                    input.textSettings = &settings;
                }
                setText(format->converting);
                progress.store(0);
                std::string info;
                fs::path las;
                if (!format->convert(input, las, &info, progressFn)) {
                    setText(format->failure + info);
                    return finish();
                }
                if (!info.empty()) warnings.push_back(info);
                if (format->kind == CloudKind::ply) {
                    // The converted LAS holds the vertices that were there; the PLY header says how many should be.
                    pointsRead = lasPointCount(las);
                    pointsPromised = format->countPoints(source);
                }
                source = las;
                format = &cloudFormatOf(CloudKind::las);
            }
            if (source.filename() == "metadata.json") {
                folder = source.parent_path();
            } else if (format && format->octree == OctreeRoute::isOctree) {
                folder = source;
            } else if (format && format->octree == OctreeRoute::direct) {
                folder = octreePathFor(source);
                if (!folderComplete(folder)) {
                    setText("Converting LAS to octree (this can take a while)...");
                    progress.store(0);
                    OctreeBuildOptions options;  // grid 128, level 20, 10,000 points a node, batches of 65,536
                    options.keepWrittenPoints = true;  // the load below takes them over
                    OctreeBuildStats stats;
                    std::string error;
                    const auto buildStart = std::chrono::steady_clock::now();
                    if (!buildOctree(utf8Of(source), utf8Of(folder), &options, &stats, &error, progressFn)) {
                        setText("Conversion failed: " + error);
                        return finish();
                    }
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();
                    std::fprintf(stderr, "[cloud] octree built in %.2f s: %llu points, %.1f M points/s\n", seconds,
                                 static_cast<unsigned long long>(stats.pointCount),
                                 seconds > 0 ? double(stats.pointCount) / seconds / 1e6 : 0.0);
                    copyNamesSidecar(source, folder);
                    taken.written = std::move(stats.written);
                    if (!stats.warning.empty()) warnings.push_back(stats.warning);
                    if (stats.sourceHeaderCount > stats.sourcePointCount) {
                        pointsRead = stats.sourcePointCount;
                        pointsPromised = stats.sourceHeaderCount;
                    }
                }
            } else {
                setText(unsupportedCloudText());
                return finish();
            }
        }

        BudgetInput in;
        in.cap = r.cap;
        in.guardMode = r.guardMode;
        in.residentPoints = r.residentPoints;
        in.freeRamBytes = freeRamBytes ? freeRamBytes() : platform::physicalMemory().availableBytes;
        in.vramHeapBytes = vramHeapBytes ? vramHeapBytes() : 0;
        in.workingSet = r.workingSet;
        in.cloudPoints = r.workingSet > 0 ? totalPointsOf(r, folder) : 0;
        const LoadBudget budget = computeLoadBudget(in);

        setText("Loading octree...");
        progress.store(0);
        auto cloud = std::make_shared<LoadedOctree>();
        std::string error;
        const LoadRegion* region = r.region.active ? &r.region : nullptr;
        const bool ok = r.source ? loadOctree(r.source, r.level, budget.budget, cloud.get(), &error, progressFn, region,
                                              &taken)
                                 : loadOctreeAt(utf8Of(folder), r.level, budget.budget, cloud.get(), &error,
                                                progressFn, region, &taken);
        if (!ok) {
            setText("Load failed: " + error);
            return finish();
        }
        note("loader: %zu points in memory (level %d, cap %llu%s%s)", cloud->points.size(), r.level,
             static_cast<unsigned long long>(budget.budget), budget.limited ? ", limited by " : "",
             budget.limited ? budget.limit.c_str() : "");
        LoadOutcome outcome;
        outcome.loaded = cloud->points.size();
        outcome.total = cloud->filePoints;
        outcome.nodes = cloud->nodeCount;
        outcome.regionEnabled = cloud->region.active;
        outcome.regionLoaded = cloud->regionLoadedPoints;
        outcome.regionTotal = cloud->regionPoints;
        std::string text = loadOutcomeText(budget, in, outcome);
        // The octree keeps the sentence on its source's coordinate system records, so an open of the octree
        // built before says it as the build did.
        if (!cloud->coordinateNote.empty()) warnings.push_back(cloud->coordinateNote);
        for (const std::string& w : warnings) {
            note("loader: %s", w.c_str());
            text += "\n" + w;
        }
        std::vector<std::uint8_t> mask(cloud->points.size(), 0);
        {
            std::lock_guard lock(statusMutex);
            result = std::move(cloud);
            selectionMask = std::move(mask);
            statusText = text;
            if (pointsRead < pointsPromised) {
                sourcePointsRead = pointsRead;
                sourcePointsPromised = pointsPromised;
            }
        }
    } catch (const std::exception& e) {
        setText(std::string("Load failed: ") + e.what());
    }
    finish();
}

}  // namespace zelt

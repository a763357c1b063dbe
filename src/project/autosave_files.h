#pragma once
// Where autosaves live and how they are known: the autosave beside a project, this session's own file for a
// project never saved, the index of every autosave written ("autosaves.txt"), and the session markers
// ("session_<pid>.txt") that tell a crashed session's autosave at the next start.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

namespace pack {
class PackFile;
}

// The autosave of a project: "<name>_autosave.zelta" beside it; an empty project path gives the fallback. It
// is never the project's own file (a project named "x_autosave" autosaves into "x_autosave_autosave.zelta").
std::string autosavePathBeside(const std::string& projectPath, const std::string& fallback);
// A never-saved project's autosave in the autosave folder, one per session (process id and start time), so
// two running programs never write or recover each other's.
std::string untitledAutosavePath(const std::string& autosaveFolder, int processId, std::int64_t startTime);
// Whether the file name reads as an autosave ("..._autosave.zelta").
bool hasAutosaveName(const std::string& path);

// The index: one autosave path per line, each listed once. Every rewrite replaces the file in one step.
bool addToAutosaveIndex(const std::string& indexPath, const std::string& autosavePath);
bool writeAutosaveIndex(const std::string& indexPath, const std::vector<std::string>& paths);

// Whether the pack's document marks it as an autosave copy; only the document's first bytes are read.
bool packMarksAutosave(const pack::PackFile& pack);
bool packMarksAutosave(const std::string& path);

// An autosave is a file with the autosave name that lies in the autosave folder or whose pack marks it as a
// copy. A user's own "<x>_autosave.zelta" elsewhere is an ordinary project, whatever the index lists, so a
// line planted in the index cannot make one look like a copy to recover or to throw away. project: the file
// it copies, empty for a never-saved project's. opened: the pack at path when the caller has it open.
bool isAutosaveFile(const std::string& path, const std::string& autosaveFolder, std::string& project,
                    const pack::PackFile* opened = nullptr);

struct AutosaveOffer {
    std::string autosavePath;
    std::string projectPath;  // empty for a never-saved project's
    std::int64_t time = 0;    // the autosave's write time
};

std::string sessionMarkerName(int processId);
// The marker's content after an autosave: the one line "file <path>".
bool writeSessionMarker(const std::string& markerPath, const std::string& autosavePath);
// The markers of sessions that are gone (not this one, not a process that still runs) become offers of their
// autosaves, at most one each, none for an autosave its project was saved after (2 s allowed) or already
// offered; each such marker is deleted whether or not it is offered.
std::vector<AutosaveOffer> collectRecoveryOffers(const std::string& autosaveFolder, int ownProcessId,
                                                 const std::function<bool(int)>& processRuns);

}  // namespace zelt

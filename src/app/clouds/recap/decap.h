#pragma once
// Autodesk's ReCap indexer as an outside program: its argument vector, the command line it would get on
// Windows (quoted by the C runtime's rules, so a folder such as "D:\" stays one argument), and one run of it
// that turns the exit code, the output and the appearance of the project file into the export's result.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cloud/recap/recap_stash.h"

namespace zelt {

// One argument as the C runtime's command-line parser reads it back: quoted when it is empty or holds a space,
// tab, line break or quote; backslashes doubled only where they come before a quote (the closing one included).
std::string windowsArgument(const std::string& argument);
// The program (quoted: a Windows path holds no quote) followed by the arguments, each quoted as above.
std::string windowsCommandLine(const std::vector<std::string>& argv);

struct IndexerRun {
    std::string output;  // standard output and error
    int exitCode = 0;
    bool cancelled = false;  // stopped through the cancel flag
};

// The indexer as the export sees it; tests put a double in its place (the program is not installed here).
class RecapIndexer {
public:
    virtual ~RecapIndexer() = default;
    // Runs argv to its end; false (error says why) when it could not be started.
    virtual bool run(const std::vector<std::string>& argv, const std::atomic<bool>* cancel, IndexerRun& result,
                     std::string& error) = 0;
};

// Started through the platform layer's process start: an argument vector, never a shell line.
std::shared_ptr<RecapIndexer> systemRecapIndexer();

// What one indexer run needs; the stash is the set-aside previous project, if any.
struct DecapRun {
    std::string indexer, folder, name, las, target;
    recap::ReplaceStash stash;
};

std::vector<std::string> decapArguments(const DecapRun& run);
// The last 500 bytes of the indexer's output with every CR and LF made a space.
std::string decapOutputTail(std::string output);
// Runs the indexer on the LAS and finishes the export: on success the LAS goes and the stash is discarded, on
// failure the stash is restored and the LAS stays. text is the export's final sentence.
bool runDecapIndexer(RecapIndexer& indexer, DecapRun& run, const std::atomic<bool>* cancel, std::string& text);

// " The previous project was restored." when the stash held one, else empty.
std::string restoredSentence(const recap::ReplaceStash& stash);

}  // namespace zelt

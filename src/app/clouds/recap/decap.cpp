/*
 * Runs an outside indexer on a LAS file and turns the outcome into the final sentence of a ReCap
 * export. runDecapIndexer builds the argument vector, logs it as a Windows command line and hands
 * the vector itself to the RecapIndexer, which is the real process or any other implementation. It
 * then checks the run and the target file together. The previous project stays in the stash until
 * that verdict, and is then either discarded or put back.
 */
#include "app/clouds/recap/decap.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/utf8_path.h"
#include "ui/outside_programs.h"

namespace zelt {

namespace {

constexpr std::size_t kTailBytes = 500;

class SystemIndexer final : public RecapIndexer {
public:
    bool run(const std::vector<std::string>& argv, const std::atomic<bool>* cancel, IndexerRun& result,
             std::string& error) override
    {
        ui::CapturedRun captured;
        // No time limit: indexing billions of points takes hours; quitting the program stops it.
        if (!ui::runCaptured(argv, 0, cancel, captured, error)) return false;
        result.output = std::move(captured.text);
        result.exitCode = captured.exitCode;
        result.cancelled = captured.cancelled;
        return true;
    }
};

bool present(const std::string& path)
{
    // symlink_status does not follow links, so a link counts as present even when its target is
    // gone; a failed query counts as absent.
    std::error_code ec;
    return std::filesystem::symlink_status(pathFromUtf8(path), ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

std::string windowsArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    // Backslashes are only counted until the next character shows whether they must be doubled.
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote escape it and each other; anywhere else they are plain characters.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string windowsCommandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i) line.push_back(' ');
        // The program name is read up to the next quote, without escapes.
        line += i == 0 ? "\"" + argv[i] + "\"" : windowsArgument(argv[i]);
    }
    return line;
}

std::shared_ptr<RecapIndexer> systemRecapIndexer() { return std::make_shared<SystemIndexer>(); }

std::vector<std::string> decapArguments(const DecapRun& run)
{
    return {run.indexer, "--importWithLicense", run.folder, run.name, run.las};
}

std::string decapOutputTail(std::string output)
{
    if (output.size() > kTailBytes) output.erase(0, output.size() - kTailBytes);
    for (char& c : output)
        if (c == '\r' || c == '\n') c = ' ';
    return output;
}

std::string restoredSentence(const recap::ReplaceStash& stash)
{
    return stash.projectStash.empty() && stash.supportStash.empty() ? "" : " The previous project was restored.";
}

bool runDecapIndexer(RecapIndexer& indexer, DecapRun& run, const std::atomic<bool>* cancel, std::string& text)
{
    const std::vector<std::string> argv = decapArguments(run);
    std::fprintf(stderr, "[recap] decap: %s\n", windowsCommandLine(argv).c_str());
    IndexerRun result;
    std::string why;
    const bool started = indexer.run(argv, cancel, result, why);
    const bool rcpExists = present(run.target);
    // Exit code 0 alone is not enough: the project file must exist as well.
    if (started && !result.cancelled && result.exitCode == 0 && rcpExists) {
        std::error_code ec;
        // A LAS that cannot be deleted does not turn a finished export into a failure; the error
        // code is ignored.
        std::filesystem::remove(pathFromUtf8(run.las), ec);
        text = "ReCap project written: " + run.target + " -- attach it in AutoCAD/Revit (POINTCLOUDATTACH).";
        run.stash.discard();
        return true;
    }
    // The exit code is printed as unsigned, so -1 reads 4294967295.
    if (!started)
        text = "ReCap export failed: decap.exe would not start.";
    else if (result.cancelled)
        text = "ReCap export stopped: decap.exe was ended as the program closed.";
    else
        text = "ReCap export failed (decap exit " + std::to_string(static_cast<unsigned>(result.exitCode)) +
               (rcpExists ? "" : ", no .rcp produced") + "). " + decapOutputTail(result.output);
    // Worded before restore runs, while the stash still shows whether it held a project.
    text += restoredSentence(run.stash);
    run.stash.restore();
    return false;
}

}  // namespace zelt

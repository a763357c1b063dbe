/*
 * Writes and reads whole exchange files through the platform layer and checks the names one file
 * gives for another. A group of files is first written completely under temporary names and then
 * moved onto the targets in one joint step, while a single file is written and committed by its
 * own writer. System error texts are collected but not passed on; callers get the short messages
 * built here, or just false from a read.
 */
#include "model/mesh_exchange_file.h"

#include <memory>

#include "core/refusal.h"
#include "platform/atomic_file.h"
#include "platform/file.h"

namespace zelt {

bool writeExchangeFiles(const std::vector<ExchangeFileText>& files, std::string* error, const char* writeFailedText)
{
    std::vector<std::unique_ptr<platform::AtomicFileWriter>> writers;
    std::vector<platform::FileMove> moves;
    std::string systemError;
    for (const ExchangeFileText& f : files) {
        auto w = std::make_unique<platform::AtomicFileWriter>(std::filesystem::path(f.path));
        if (!w->open(systemError)) return refuse(error, "cannot write " + f.path);
        // Each file is finished before any move starts, so a failure on a later file returns while
        // all targets are still untouched.
        if (!w->write(f.bytes, systemError) || !w->finish(systemError)) return refuse(error, writeFailedText);
        moves.push_back({w->tempPath(), w->target()});
        // Keeps every writer alive until after the joint move.
        writers.push_back(std::move(w));
    }
    if (!platform::moveFilesTogether(moves, systemError))
        return refuse(error, "cannot write " + (files.empty() ? std::string() : files.back().path));
    return true;
}

bool writeExchangeFile(const std::string& path, std::string_view bytes, std::string* error, const char* writeFailedText)
{
    platform::AtomicFileWriter writer{std::filesystem::path(path)};
    std::string systemError;
    if (!writer.open(systemError)) return refuse(error, "cannot write " + path);
    if (!writer.write(bytes, systemError)) return refuse(error, writeFailedText);
    if (!writer.commit(systemError)) return refuse(error, writeFailedText);
    return true;
}

bool readExchangeFile(const std::string& path, std::string& bytes)
{
    std::string systemError;
    return platform::readWholeFile(std::filesystem::path(path), bytes, systemError);
}

bool nameInsideFolder(const std::string& baseDir, const std::string& name, std::string& path)
{
    // A leading separator covers both rooted paths and network names such as "\\server\share".
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    if (name.find(':') != std::string::npos && name.find("://") != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Compares whole segments: "tex/../a.png" is refused at its second segment, while
        // "a..b.png" passes because the dots are only part of a name.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    // Set only on success; a refused name leaves path unchanged.
    path = baseDir + name;
    return true;
}

}  // namespace zelt

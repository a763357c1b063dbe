// Costs of the platform routines the program leans on: atomic replace of settings-sized and project-sized
// files, positioned reads, one framed pipe round trip, and starting a child process.
#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/file.h"
#include "platform/local_pipe.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace zp = zelt::platform;

namespace {

std::filesystem::path scratchDir()
{
    return std::filesystem::temp_directory_path() / ("zelt-bench-" + std::to_string(::getpid()));
}

// The scratch folder goes when the benchmark program ends.
struct ScratchCleanup {
    ~ScratchCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(scratchDir(), ec);
    }
} gScratchCleanup;

std::filesystem::path scratch(const char* name)
{
    std::filesystem::create_directories(scratchDir());
    return scratchDir() / name;
}

void BM_AtomicReplace(benchmark::State& state)
{
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'z');
    const auto target = scratch("replace.bin");
    std::string error;
    for (auto _ : state)
        if (!zp::replaceFileAtomically(target, bytes, error)) state.SkipWithError(error.c_str());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(target);
}
BENCHMARK(BM_AtomicReplace)->Arg(4 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_PositionedRead(benchmark::State& state)
{
    const auto path = scratch("read.bin");
    std::string error;
    zp::replaceFileAtomically(path, std::string(64u << 20, 'r'), error);
    zp::File f;
    f.open(path, zp::FileMode::Read, error);
    std::string buffer(static_cast<std::size_t>(state.range(0)), '\0');
    std::uint64_t offset = 0;
    for (auto _ : state) {
        if (!f.readAt(offset, buffer.data(), buffer.size(), error)) state.SkipWithError(error.c_str());
        offset = (offset + buffer.size()) % ((64u << 20) - buffer.size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_PositionedRead)->Arg(64 << 10)->Arg(4 << 20);

void BM_PipeRoundTrip(benchmark::State& state)
{
    const auto path = scratch("pipe").string();
    zp::PipeServer server;
    std::string error;
    if (!server.listenAt(path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        zp::PipeConnection conn;
        std::string e, body;
        if (server.accept(conn, 5000, e, &stop) != zp::PipeServer::Accept::Connected) return;
        while (conn.readMessage(body, 64u << 20, -1, e, &stop)) conn.writeMessage(body, 5000, e);
    });
    zp::PipeConnection client;
    zp::connectPipeAt(path, 2000, client, error);
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    std::string reply;
    for (auto _ : state)
        if (!client.writeMessage(message, 5000, error) || !client.readMessage(reply, 64u << 20, 5000, error))
            state.SkipWithError(error.c_str());
    client.close();
    stop = true;
    echo.join();
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PipeRoundTrip)->Arg(1 << 10)->Arg(8 << 20);

void BM_RunChild(benchmark::State& state)
{
    zp::ChildRun run;
    run.argv = {"true"};
    run.timeoutMs = 10000;
    zp::ChildResult result;
    std::string error;
    for (auto _ : state)
        if (!zp::runProcess(run, result, error)) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_RunChild)->Unit(benchmark::kMillisecond);

}  // namespace

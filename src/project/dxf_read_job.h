#pragma once
// A DXF file read on a thread of its own, with the placement in force when it was picked taken off its
// coordinates: a drawing of a few hundred thousand entities takes its reader a good part of a second, which
// the frame that answered the file dialog cannot spare. The UI thread takes the result once it has finished.
#include <atomic>
#include <string>
#include <thread>

#include "cad/dxf_placement.h"
#include "cad/dxf_reader.h"

namespace zelt {

class DxfReadJob {
public:
    DxfReadJob() = default;
    ~DxfReadJob();  // waits for the read
    DxfReadJob(const DxfReadJob&) = delete;
    DxfReadJob& operator=(const DxfReadJob&) = delete;

    // Inputs, set before start.
    std::string path;
    bool textsAsPoints = false;
    DxfPlacement placement;

    // Outputs, read once finished: the import, or the reader's sentence in `error`.
    DxfImport import;
    std::string error;
    bool read = false;

    // Starts the worker; false with the sentence when no thread could be had.
    bool start(std::string& why);
    bool finished() const { return finished_.load(); }
    void join();

private:
    void run();
    std::thread thread_;
    std::atomic<bool> finished_{false};
};

}  // namespace zelt

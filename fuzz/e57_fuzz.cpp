// Fuzzes the E57 reader: the paged container, the XML parser and the compressed-vector bit unpacker. Corpus-free:
// the input is a recipe of damage done to a sound E57 made by the tests' writer (scaled integers, integers,
// single and double floats, a grid), so the fuzzer spends its time in the decoder. Input:
//   byte 0      bit 0: truncate at the offset in bytes 1-4; bit 7: the rest of the input is the file itself
//   bytes 5...  groups of 5: a 32-bit offset (modulo the file size) and a byte to xor there
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/cloud/e57/e57_test_writer.h"
#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_grid.h"
#include "cloud/e57/e57_scans.h"
#include "platform/child_process.h"

namespace {
namespace fs = std::filesystem;

std::string baseFile()
{
    zelt::test::E57Scan s;
    s.name = "fuzz";
    s.fields = {{"cartesianX", "ScaledInteger", false, -100000, 100000, 0.001, 5},
                {"cartesianY", "Float", true},
                {"cartesianZ", "Float", false},
                {"colorRed", "Integer", false, 0, 255},
                {"colorGreen", "Integer", false, 0, 1000},
                {"colorBlue", "Integer", false, 3, 3},
                {"intensity", "Integer", false, -2048, 2047},
                {"rowIndex", "Integer", false, 0, 9},
                {"columnIndex", "Integer", false, 0, 9}};
    for (int i = 0; i < 100; ++i)
        s.records.push_back({i * 0.5, i * 0.25, -i * 1.0, double(i % 256), double(i * 7 % 1000), 3,
                             double(i * 40 % 4095 - 2048), double(i / 10), double(i % 10)});
    s.extraXml = "<indexBounds><rowMinimum>0</rowMinimum><rowMaximum>9</rowMaximum><columnMinimum>0</columnMinimum>"
                 "<columnMaximum>9</columnMaximum></indexBounds>";
    zelt::test::E57TestWriter w;
    w.add(s);
    const fs::path p = fs::temp_directory_path() / ("zelt_e57_fuzz_base_" + std::to_string(zelt::platform::currentProcessId()) + ".e57");
    w.write(p);
    std::ifstream f(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    fs::remove(p);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string base = baseFile();
    static const fs::path dir = fs::temp_directory_path() / ("zelt_e57_fuzz_" + std::to_string(zelt::platform::currentProcessId()));
    static const bool made = fs::create_directories(dir) || true;
    (void)made;
    if (size < 1) return 0;
    std::string file;
    if (data[0] & 0x80) {
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        file = base;
        if ((data[0] & 1) && size >= 5) {
            const std::uint32_t at = data[1] | data[2] << 8 | data[3] << 16 | std::uint32_t(data[4]) << 24;
            file.resize(at % (file.size() + 1));
        }
        for (std::size_t i = 5; i + 5 <= size && !file.empty(); i += 5) {
            const std::uint32_t at = data[i] | data[i + 1] << 8 | data[i + 2] << 16 | std::uint32_t(data[i + 3]) << 24;
            file[at % file.size()] ^= static_cast<char>(data[i + 4]);
        }
    }
    const fs::path src = dir / "in.e57";
    std::ofstream(src, std::ios::binary | std::ios::trunc).write(file.data(), file.size());
    fs::path las;
    std::string text;
    e57::convertToLas(src, las, &text, {});
    e57::ScanGrid grid;
    e57::readScanGrid(src, nullptr, grid, &text, {});
    std::error_code ec;
    fs::remove_all(dir / "in.e57.octree", ec);
    return 0;
}

// Test driver for project packs: lists a pack's table of contents, extracts one stored file, packs an octree
// folder or unpacks a cloud.
//   zelt_packtool list PACK
//   zelt_packtool extract PACK CLOUD FILE OUT     (CLOUD "-" with FILE "document" or "thumbnail")
//   zelt_packtool pack OCTREE_FOLDER OUT          (a new pack of one cloud, named after the folder)
//   zelt_packtool unpack PACK CLOUD FOLDER        (every stored file of the cloud into FOLDER)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_writer.h"
#include "core/parallel.h"
#include "platform/file.h"

namespace {

using namespace zelt::pack;

std::string describeRef(const BlobRef& r)
{
    if (r.inlined) return "inline " + std::to_string(r.bytes.size()) + " bytes";
    if (r.isEmpty()) return "empty";
    std::string s = "stored at " + std::to_string(r.offset) + ", " + std::to_string(r.size) + " bytes";
    if (r.coding == 1) s += ", chunked, " + std::to_string(r.rawSize) + " bytes decoded";
    return s;
}

int list(const PackFile& p)
{
    std::printf("pack %s\n", p.path.c_str());
    std::printf("slot %d, sequence %llu, pack id %016llx, table version %u\n", p.slot,
                static_cast<unsigned long long>(p.toc.sequence), static_cast<unsigned long long>(p.toc.packId),
                p.toc.version);
    std::printf("file %llu bytes, data end %llu, live %llu bytes\n", static_cast<unsigned long long>(p.fileSize),
                static_cast<unsigned long long>(p.dataEnd), static_cast<unsigned long long>(p.toc.liveBytes));
    std::printf("document: %s\n", describeRef(p.toc.document).c_str());
    std::printf("thumbnail: %s\n", describeRef(p.toc.thumbnail).c_str());
    for (const CloudEntry& c : p.toc.clouds) {
        std::printf("cloud \"%s\": revision %llu, points revision %llu, %llu points, from %s\n", c.name.c_str(),
                    static_cast<unsigned long long>(c.revision), static_cast<unsigned long long>(c.pointsRevision),
                    static_cast<unsigned long long>(c.pointCount), c.sourceFolder.c_str());
        for (const FileEntry& f : c.files) std::printf("  %s: %s\n", f.name.c_str(), describeRef(f.ref).c_str());
    }
    return 0;
}

bool writeOut(const std::string& path, const std::string& bytes)
{
    std::ofstream o(path, std::ios::binary);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (o.flush()) return true;
    std::fprintf(stderr, "[pack] cannot write %s\n", path.c_str());
    return false;
}

int extract(const PackFile& p, const std::string& cloud, const std::string& file, const std::string& out)
{
    const BlobRef* ref = nullptr;
    if (cloud == "-" && file == "document") ref = &p.toc.document;
    if (cloud == "-" && file == "thumbnail") ref = &p.toc.thumbnail;
    if (cloud != "-") {
        const CloudEntry* c = p.toc.findCloud(cloud);
        if (!c) {
            std::fprintf(stderr, "[pack] %s has no cloud named \"%s\"\n", p.path.c_str(), cloud.c_str());
            return 1;
        }
        ref = c->findFile(file);
    }
    if (!ref) {
        std::fprintf(stderr, "[pack] %s has no file \"%s\" in \"%s\"\n", p.path.c_str(), file.c_str(), cloud.c_str());
        return 1;
    }
    std::string bytes, error;
    if (!p.readBlob(*ref, bytes, &error)) {
        std::fprintf(stderr, "[pack] %s\n", error.c_str());
        return 1;
    }
    if (!writeOut(out, bytes)) return 1;
    std::printf("%zu bytes to %s\n", bytes.size(), out.c_str());
    return 0;
}

// Every regular file of the folder in name order: small ones inline, the rest stored with their own coding.
int packFolder(const std::string& folder, const std::string& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (ec) {
        std::fprintf(stderr, "[pack] cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    PackWriter w;
    std::string error;
    CloudEntry cloud;
    cloud.name = fs::path(folder).lexically_normal().filename().string();
    if (cloud.name.empty()) cloud.name = fs::path(folder).lexically_normal().parent_path().filename().string();
    cloud.sourceFolder = folder;
    bool ok = w.create(out, &error);
    for (const fs::path& f : files) {
        if (!ok) break;
        const std::string name = f.filename().string();
        const std::uint64_t size = fs::file_size(f, ec);
        BlobRef ref;
        if (ec) {
            error = "cannot read " + f.string();
            ok = false;
        } else if (size <= kInlineLimit) {
            std::ifstream in(f, std::ios::binary);
            std::string bytes(size, '\0');
            ok = bool(in.read(bytes.data(), static_cast<std::streamsize>(size)));
            if (!ok) error = "cannot read " + f.string();
            ok = ok && w.putBytes(bytes.data(), bytes.size(), true, ref, &error, codingForFile(name));
        } else {
            ok = w.putFile(f.string(), 0, size, ref, &error, codingForFile(name));
        }
        cloud.setFile(name, ref);
    }
    Toc toc;
    toc.clouds.push_back(cloud);
    if (!ok || !w.commit(toc, &error)) {
        std::fprintf(stderr, "[pack] %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu files of \"%s\" to %s\n", files.size(), cloud.name.c_str(), out.c_str());
    return 0;
}

// One stored file into out, in steps of 64 MiB decoded on all cores, so memory stays small.
bool unpackFile(const PackFile& p, const BlobRef& ref, const std::string& out, std::string& error)
{
    zelt::platform::File file;
    if (!file.open(out, zelt::platform::FileMode::CreateTruncate, error)) return false;
    if (ref.inlined || ref.coding != 1) {
        std::string bytes;
        return p.readBlob(ref, bytes, &error) && file.write(bytes, error) && file.close(error);
    }
    constexpr std::uint64_t kStep = 64ull << 20;
    std::string step;
    // Handle slots and caches live across the steps, so each thread's read buffers are made once.
    std::vector<FileHandle> handles(zelt::hardwareThreads());
    std::vector<ReadCache> caches(zelt::hardwareThreads());
    for (std::uint64_t done = 0; done < ref.rawSize;) {
        const std::uint64_t n = std::min(kStep, ref.rawSize - done);
        step.resize(n);
        const std::uint64_t threads = std::min<std::uint64_t>(zelt::hardwareThreads(), n / (1u << 20) + 1);
        const std::uint64_t piece = (n + threads - 1) / threads;
        std::vector<std::string> errors(threads);
        zelt::parallelFor(threads, threads, [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
            for (std::uint64_t t = first; t < last; ++t) {
                const std::uint64_t from = t * piece;
                if (from < n)
                    p.readStored(ref, handles[t], &caches[t], done + from, step.data() + from,
                                 std::min(piece, n - from), &errors[t]);
            }
        });
        for (const std::string& e : errors)
            if (!e.empty()) {
                error = e;
                return false;
            }
        if (!file.write(step, error)) return false;
        done += n;
    }
    return file.close(error);
}

int unpack(const PackFile& p, const std::string& cloud, const std::string& folder)
{
    const CloudEntry* c = p.toc.findCloud(cloud);
    if (!c) {
        std::fprintf(stderr, "[pack] %s has no cloud named \"%s\"\n", p.path.c_str(), cloud.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string error;
    for (const FileEntry& f : c->files) {
        if (!unpackFile(p, f.ref, (std::filesystem::path(folder) / f.name).string(), error)) {
            std::fprintf(stderr, "[pack] %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%zu files to %s\n", c->files.size(), folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (!((cmd == "list" && argc == 3) || (cmd == "extract" && argc == 6) || (cmd == "pack" && argc == 4) ||
          (cmd == "unpack" && argc == 5))) {
        std::fprintf(stderr, "usage: zelt_packtool list PACK\n"
                             "       zelt_packtool extract PACK CLOUD FILE OUT   (CLOUD - for document/thumbnail)\n"
                             "       zelt_packtool pack OCTREE_FOLDER OUT\n"
                             "       zelt_packtool unpack PACK CLOUD FOLDER\n");
        return 2;
    }
    if (cmd == "pack") return packFolder(argv[2], argv[3]);
    std::string error;
    auto pack = PackFile::open(argv[2], &error);
    if (!pack) {
        std::fprintf(stderr, "[pack] %s\n", error.c_str());
        return 1;
    }
    if (cmd == "unpack") return unpack(*pack, argv[3], argv[4]);
    return cmd == "list" ? list(*pack) : extract(*pack, argv[3], argv[4], argv[5]);
}

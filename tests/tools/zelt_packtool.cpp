// Test driver for project packs: lists a pack's table of contents, or extracts one stored file.
//   zelt_packtool list PACK
//   zelt_packtool extract PACK CLOUD FILE OUT     (CLOUD "-" with FILE "document" or "thumbnail")
#include <cstdio>
#include <fstream>
#include <string>

#include "cloud/pack_reader.h"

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
    std::ofstream o(out, std::ios::binary);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!o.flush()) {
        std::fprintf(stderr, "[pack] cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%zu bytes to %s\n", bytes.size(), out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (!((cmd == "list" && argc == 3) || (cmd == "extract" && argc == 6))) {
        std::fprintf(stderr, "usage: zelt_packtool list PACK\n"
                             "       zelt_packtool extract PACK CLOUD FILE OUT   (CLOUD - for document/thumbnail)\n");
        return 2;
    }
    std::string error;
    auto pack = PackFile::open(argv[2], &error);
    if (!pack) {
        std::fprintf(stderr, "[pack] %s\n", error.c_str());
        return 1;
    }
    return cmd == "list" ? list(*pack) : extract(*pack, argv[3], argv[4], argv[5]);
}

/*
 * Saves the baked ImGui font atlas to disk so that a later start can load it instead of
 * rasterising the fonts again. buildFontAtlas turns the bake's inputs into a key; restoreAtlas
 * accepts the file when the key and checksum match, and otherwise the atlas is baked and
 * writeAtlasFile stores it. The file holds the magic, key size, key, texture size, rectangle
 * places, fonts with their glyphs, the texels, and an XXH3 sum of all that. Writer and reader must
 * agree on this order, and a change to it needs a new kFormat.
 */
#include "ui/font_atlas_cache.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/paths.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <xxhash.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::ui {
namespace {

constexpr char kMagic[4] = {'Z', 'L', 'F', 'A'};
// Part of the key, so raising it makes existing files mismatch and be baked anew.
constexpr std::uint32_t kFormat = 1;
constexpr int kMaxSide = 1 << 15;  // the bake's own limit on the atlas height

// Values in the byte order of this machine: the file lives beside the executable that wrote it.
class Writer {
public:
    // Copies the object's raw bytes, so T must be trivially copyable and free of padding; stray
    // padding bytes would make equal settings give different keys.
    template <class T> void put(const T& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void put(const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

// A bounds-checked cursor over bytes it does not own, which must outlive it. A read that fails
// moves nothing and leaves the output untouched.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    template <class T> bool get(T& value) { return get(&value, sizeof value); }
    bool get(void* out, std::size_t size)
    {
        if (rest_.size() < size) return false;
        std::memcpy(out, rest_.data(), size);
        rest_.remove_prefix(size);
        return true;
    }
    bool skipMatching(std::string_view expected)
    {
        // With too few bytes left, substr returns a shorter view that compares unequal, so no
        // separate length check is needed.
        if (rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    std::size_t left() const { return rest_.size(); }

private:
    std::string_view rest_;
};

// Fonts are named by index in the key because their addresses differ from run to run.
int fontIndex(const ImFontAtlas& atlas, const ImFont* font)
{
    for (int i = 0; i < atlas.Fonts.Size; ++i)
        if (atlas.Fonts[i] == font) return i;
    return -1;
}

// Everything the bake reads: the fonts' bytes and every setting of the atlas, its sources and its rectangles.
std::string atlasKey(const ImFontAtlas& atlas)
{
    Writer key;
    key.put(kFormat);
    // Glyphs are stored as raw structs, so the library version and the struct sizes belong in the
    // key: a file with another layout must not match.
    key.put(std::int32_t(IMGUI_VERSION_NUM));
    key.put(std::uint32_t(sizeof(ImFontGlyph)));
    key.put(std::uint32_t(sizeof(ImWchar)));
    key.put(atlas.Flags);
    key.put(atlas.TexDesiredWidth);
    key.put(atlas.TexGlyphPadding);
    key.put(atlas.FontBuilderFlags);
    key.put(atlas.Fonts.Size);
    key.put(atlas.ConfigData.Size);
    for (const ImFontConfig& c : atlas.ConfigData) {
        key.put(std::uint64_t(c.FontDataSize));
        // The font data enters as its size and a 64-bit hash, which keeps the key short however
        // large the font is.
        key.put(std::uint64_t(XXH3_64bits(c.FontData, std::size_t(c.FontDataSize))));
        key.put(c.FontNo);
        key.put(c.SizePixels);
        key.put(c.OversampleH);
        key.put(c.OversampleV);
        key.put(std::uint8_t(c.PixelSnapH));
        key.put(c.GlyphExtraSpacing);
        key.put(c.GlyphOffset);
        key.put(c.GlyphMinAdvanceX);
        key.put(c.GlyphMaxAdvanceX);
        key.put(std::uint8_t(c.MergeMode));
        key.put(c.FontBuilderFlags);
        key.put(c.RasterizerMultiply);
        key.put(c.EllipsisChar);
        key.put(fontIndex(atlas, c.DstFont));
        // The bake takes a null range as the default one, so both spellings give the same key.
        const ImWchar* ranges = c.GlyphRanges ? c.GlyphRanges : const_cast<ImFontAtlas&>(atlas).GetGlyphRangesDefault();
        for (; *ranges; ++ranges) key.put(*ranges);
        // The closing zero marks where the ranges end, so a longer list cannot be mistaken for a
        // shorter one followed by other fields.
        key.put(ImWchar(0));
    }
    key.put(atlas.CustomRects.Size);
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
        key.put(r.Width);
        key.put(r.Height);
        key.put(r.GlyphID);
        key.put(r.GlyphAdvanceX);
        key.put(r.GlyphOffset);
        key.put(fontIndex(atlas, r.Font));
    }
    return key.bytes;
}

// Everything of the file before the texels: the key, the texture's size, the rectangles' places and the fonts.
std::string atlasTables(const ImFontAtlas& atlas, const std::string& key)
{
    Writer out;
    out.put(kMagic, sizeof kMagic);
    out.put(std::uint64_t(key.size()));
    out.put(key.data(), key.size());
    out.put(atlas.TexWidth);
    out.put(atlas.TexHeight);
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
        out.put(r.X);
        out.put(r.Y);
    }
    for (const ImFont* f : atlas.Fonts) {
        // A font the bake did not set up has no container atlas; it is stored as a single zero
        // byte, and the reader leaves such a font alone.
        const bool setUp = f->ContainerAtlas != nullptr;
        out.put(std::uint8_t(setUp));
        if (!setUp) continue;
        // Stored as an index into ConfigData, since a pointer means nothing in the next run; -1
        // stands for none.
        const int config = f->ConfigData ? int(f->ConfigData - atlas.ConfigData.Data) : -1;
        out.put(config);
        out.put(int(f->ConfigDataCount));
        out.put(f->FontSize);
        out.put(f->Ascent);
        out.put(f->Descent);
        out.put(f->MetricsTotalSurface);
        out.put(f->Glyphs.Size);
        out.put(f->Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(f->Glyphs.Size));
    }
    return out.bytes;
}

// The texels come from ImGui's allocator and must go back to it, because the atlas frees them
// itself once it owns them.
struct FreeTexels {
    void operator()(unsigned char* p) const { IM_FREE(p); }
};
using Texels = std::unique_ptr<unsigned char, FreeTexels>;

// The atlas as the bake left it, read from the file: its texels go straight into the atlas's own buffer. False
// (the atlas then as it was) when the file is not this atlas's or not whole, or is no regular file (a FIFO
// there would hold the start until something wrote to it).
bool restoreAtlas(ImFontAtlas& atlas, const std::filesystem::path& path, const std::string& key)
{
    platform::File file;
    std::string error;
    std::uint64_t size = 0;
    if (!file.open(path, platform::FileMode::ReadRegular, error) || !file.size(size, error)) return false;
    // The length is known before reading: 4 + 8 + key + 8 bytes, so 1020 for a key of 1000. A file
    // for other fonts is thus turned down after one short read.
    std::string head(sizeof kMagic + sizeof(std::uint64_t) + key.size() + 2 * sizeof(int), '\0');
    std::uint64_t keySize = 0, sum = 0;
    int width = 0, height = 0;
    // Views the still empty buffer; readAt fills it in place before the first get, and head must
    // not be resized after this.
    Reader in(head);
    if (size < head.size() + sizeof sum || !file.readAt(0, head.data(), head.size(), error) ||
        !in.skipMatching(std::string_view(kMagic, sizeof kMagic)) || !in.get(keySize) || keySize != key.size() ||
        !in.skipMatching(key) || !in.get(width) || !in.get(height))
        return false;
    // The limits also keep the product at or below 2^30 texels, so a damaged size can neither
    // overflow nor ask for a huge buffer.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    const std::size_t texelCount = std::size_t(width) * std::size_t(height);
    // Keeps the unsigned subtraction below from wrapping round.
    if (size < head.size() + texelCount + sizeof sum) return false;
    // The tables are whatever lies between head and texels: a file of 140000 bytes with a
    // 1020-byte head and 512 x 256 texels leaves 140000 - 1020 - 131072 - 8 = 7900.
    std::string tables(std::size_t(size - head.size() - texelCount - sizeof sum), '\0');
    Texels texels(static_cast<unsigned char*>(IM_ALLOC(texelCount)));
    const std::uint64_t texelsAt = head.size() + tables.size();
    if (!file.readAt(head.size(), tables.data(), tables.size(), error) ||
        !file.readAt(texelsAt, texels.get(), texelCount, error) ||
        !file.readAt(texelsAt + texelCount, &sum, sizeof sum, error))
        return false;
    // The writer hashes head and tables as one string; feeding them in pieces gives the same sum
    // as long as the order is the same.
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, head.data(), head.size());
    XXH3_64bits_update(state, tables.data(), tables.size());
    XXH3_64bits_update(state, texels.get(), texelCount);
    const bool whole = XXH3_64bits_digest(state) == sum;
    XXH3_freeState(state);
    if (!whole) return false;

    in = Reader(tables);
    struct Rect {
        unsigned short x, y;
    };
    // The tables are parsed into local copies first, so a refusal halfway leaves the atlas
    // untouched.
    std::vector<Rect> rects(std::size_t(atlas.CustomRects.Size));
    for (int i = 0; i < atlas.CustomRects.Size; ++i) {
        Rect& r = rects[std::size_t(i)];
        const ImFontAtlasCustomRect& wanted = atlas.CustomRects[i];
        // The places are unsigned short and add up as int, so the sum cannot wrap past the
        // texture's edge.
        if (!in.get(r.x) || !in.get(r.y) || r.x + wanted.Width > width || r.y + wanted.Height > height) return false;
    }

    struct Font {
        bool setUp = false;
        int config = -1, configCount = 0, metrics = 0;
        float size = 0, ascent = 0, descent = 0;
        std::vector<ImFontGlyph> glyphs;
    };
    std::vector<Font> fonts(std::size_t(atlas.Fonts.Size));
    for (Font& f : fonts) {
        std::uint8_t setUp = 0;
        if (!in.get(setUp) || setUp > 1) return false;
        f.setUp = setUp == 1;
        if (!f.setUp) continue;
        int count = 0;
        if (!in.get(f.config) || !in.get(f.configCount) || !in.get(f.size) || !in.get(f.ascent) ||
            !in.get(f.descent) || !in.get(f.metrics) || !in.get(count))
            return false;
        // Dividing the bytes left, rather than multiplying the count, avoids overflow and stops a
        // wrong count before the resize allocates for it.
        if (f.config < -1 || f.config >= atlas.ConfigData.Size || count < 0 ||
            std::size_t(count) > in.left() / sizeof(ImFontGlyph))
            return false;
        f.glyphs.resize(std::size_t(count));
        if (!in.get(f.glyphs.data(), sizeof(ImFontGlyph) * std::size_t(count))) return false;
    }
    // Leftover bytes mean the tables do not describe these fonts and rectangles.
    if (in.left() != 0) return false;

    // No check follows from here on: the atlas is changed only once the whole file has been
    // accepted.
    ImFontAtlasBuildInit(&atlas);
    atlas.TexID = ImTextureID{};
    // Frees the buffers the atlas holds now, so it has to come before the new one is assigned.
    atlas.ClearTexData();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = ImVec2(1.0f / float(width), 1.0f / float(height));
    // Ownership passes to the atlas here.
    atlas.TexPixelsAlpha8 = texels.release();
    for (int i = 0; i < atlas.CustomRects.Size; ++i) {
        atlas.CustomRects[i].X = rects[std::size_t(i)].x;
        atlas.CustomRects[i].Y = rects[std::size_t(i)].y;
    }
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        const Font& saved = fonts[std::size_t(i)];
        if (!saved.setUp) continue;
        ImFont* font = atlas.Fonts[i];
        // Comes before the assignments because it resets the fields they fill.
        font->ClearOutputData();
        font->FontSize = saved.size;
        font->ConfigData = saved.config >= 0 ? &atlas.ConfigData[saved.config] : nullptr;
        font->ConfigDataCount = short(saved.configCount);
        // Needed before the glyphs are added: AddGlyph reads the padding from the container atlas.
        font->ContainerAtlas = &atlas;
        font->Ascent = saved.ascent;
        font->Descent = saved.descent;
        // The null config keeps AddGlyph from applying spacing and advance limits a second time;
        // the saved glyphs already include them.
        for (const ImFontGlyph& g : saved.glyphs)
            font->AddGlyph(nullptr, ImWchar(g.Codepoint), g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1, g.AdvanceX);
        // AddGlyph adds to this total, so the saved value is set after the loop.
        font->MetricsTotalSurface = saved.metrics;
    }
    // The cursors' and lines' texels, the white pixel's place and the lookup tables, as the bake ends.
    ImFontAtlasBuildFinish(&atlas);
    return true;
}

// The tables, the texels straight from the atlas and the checksum of both.
void writeAtlasFile(const std::filesystem::path& file, const ImFontAtlas& atlas, const std::string& key)
{
    const std::string tables = atlasTables(atlas, key);
    const std::size_t texelCount = std::size_t(atlas.TexWidth) * std::size_t(atlas.TexHeight);
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, tables.data(), tables.size());
    XXH3_64bits_update(state, atlas.TexPixelsAlpha8, texelCount);
    const std::uint64_t sum = XXH3_64bits_digest(state);
    XXH3_freeState(state);

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Unsynced: the reader checks every byte, and a start should not wait for the disk.
    platform::AtomicFileWriter writer(file, platform::processTempSuffix());
    std::string error;
    // The commit is reached only when all three writes succeeded. Errors are dropped because the
    // atlas in memory is already complete; the next start simply bakes again.
    if (writer.open(error) && writer.write(tables, error) && writer.write(atlas.TexPixelsAlpha8, texelCount, error) &&
        writer.write(&sum, sizeof sum, error))
        writer.commitUnsynced(error);
}

}  // namespace

std::filesystem::path uiFontAtlasFile() { return platform::besideExecutable("shadercache") / "uifonts.bin"; }

bool buildFontAtlas(ImFontAtlas& atlas, const std::filesystem::path& file, FontAtlasSource& source)
{
    // Build would add the default font itself, but too late for the key, which must describe it.
    if (atlas.ConfigData.empty()) atlas.AddFontDefault();
    // A builder other than the library's own would bake other texels: such an atlas is always baked.
    const bool cacheable = atlas.FontBuilderIO == nullptr || atlas.FontBuilderIO == ImFontAtlasGetBuilderForStbTruetype();
    // Registers the atlas's own rectangles for cursors and lines, so that the key and the stored
    // places count them too.
    ImFontAtlasBuildInit(&atlas);
    const std::string key = cacheable ? atlasKey(atlas) : std::string();
    if (cacheable && restoreAtlas(atlas, file, key)) {
        source = FontAtlasSource::Cache;
        return true;
    }
    source = FontAtlasSource::Baked;
    // Reached with the atlas as it was before the failed restore. A bake without alpha texels
    // counts as a failure, as writeAtlasFile reads them.
    if (!atlas.Build() || !atlas.TexPixelsAlpha8) return false;
    if (cacheable) writeAtlasFile(file, atlas, key);
    return true;
}

}  // namespace zelt::ui

// zelta_screenshot: the program's window as the user sees it, or renders of the 3D view (as it is or from named
// sides), scaled and sent as JPEG image contents, and optionally saved full size as PNG files.
#include "core/base64.h"
#include "core/text_case.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"
#include "links/mcp_view_directions.h"
#include "render/image_codecs.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace zelt::links {
namespace {

// Callback for stb_image_write, which hands over the JPEG in many pieces; each must be added to
// the end of the vector passed as context.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Box filter: each output pixel is the truncated mean of the source pixels it covers; alpha 255.
void downscaleRgba(const std::vector<std::uint8_t>& src, int W, int H, int w, int h, std::vector<std::uint8_t>& out)
{
    // The fill with 255 is what sets alpha, since the loops below write only the three colour
    // bytes.
    out.assign(std::size_t(w) * std::size_t(h) * 4, 255);
    for (int y = 0; y < h; ++y) {
        // Integer bounds make neighbouring ranges meet without gap or overlap: 5 source rows into
        // 2 give rows 0-1 and 2-4. The max keeps at least one row in a range, and the 64-bit
        // product cannot overflow for int sizes.
        const long long y0 = (long long)y * H / h, y1 = std::max<long long>((long long)(y + 1) * H / h, y0 + 1);
        for (int x = 0; x < w; ++x) {
            const long long x0 = (long long)x * W / w, x1 = std::max<long long>((long long)(x + 1) * W / w, x0 + 1);
            unsigned long long sum[3] = {0, 0, 0}, n = 0;
            for (long long sy = y0; sy < y1 && sy < H; ++sy)
                for (long long sx = x0; sx < x1 && sx < W; ++sx, ++n)
                    for (int k = 0; k < 3; ++k) sum[k] += src[(std::size_t(sy) * std::size_t(W) + std::size_t(sx)) * 4 + std::size_t(k)];
            // A pixel that covered no source gets 0 instead of a division by zero.
            for (int k = 0; k < 3; ++k) out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(k)] = std::uint8_t(n ? sum[k] / n : 0);
        }
    }
}

// Needs at least width * height * 4 bytes of RGBA; the JPEG carries no alpha. out is cleared
// first, so bytes of an earlier picture never remain, and error is set on each failure.
bool encodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgba, int quality, std::vector<std::uint8_t>& out,
                std::string& error)
{
    out.clear();
    if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) {
        error = "empty image";
        return false;
    }
    if (!stbi_write_jpg_to_func(appendBytes, &out, width, height, 4, rgba.data(), quality) || out.empty()) {
        error = "JPEG encode failed";
        return false;
    }
    return true;
}

// The image content of a picture no wider than maxWidth, and its size description.
bool mcpScreenshot(const std::vector<std::uint8_t>& rgba, int width, int height, int maxWidth, std::string& content,
                   std::string& description, std::string& error)
{
    description = std::to_string(width) + " x " + std::to_string(height) + " px";
    const std::vector<std::uint8_t>* picture = &rgba;
    // Declared outside the branch because picture may point at it until the encoding is done.
    std::vector<std::uint8_t> small;
    int w = width, h = height;
    // Pictures are only ever made smaller; one that already fits is encoded from the caller's
    // pixels without a copy.
    if (maxWidth < width) {
        w = maxWidth;
        // Keeps the proportions: 1920 x 1080 at maxWidth 1280 gives height 720. A very wide, flat
        // picture could round to 0, so the height is at least 1.
        h = std::max(1, int(std::lround(double(maxWidth) * height / width)));
        downscaleRgba(rgba, width, height, w, h, small);
        picture = &small;
        description += ", shown at " + std::to_string(w) + " x " + std::to_string(h);
    }
    std::vector<std::uint8_t> jpeg;
    if (!encodeJpeg(w, h, *picture, 85, jpeg, error)) return false;
    content = "{\"type\":\"image\",\"data\":\"" + base64Encode(jpeg) + "\",\"mimeType\":\"image/jpeg\"}";
    return true;
}

// Returns a phrase for the reply instead of a success flag, so a file that cannot be saved is
// reported while the picture is still sent.
std::string savePngFull(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height)
{
    if (lowerExtension(std::filesystem::path(path)) != ".png") return "NOT saved: save_to must end in .png";
    std::error_code ec;
    // An existing file is never overwritten. symlink_status looks at the link itself, so a link
    // whose target is missing also counts as existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return "NOT saved: " + path + " exists already";
    std::string error;
    if (!writePngFile(path, width, height, rgba.data(), error)) return "NOT saved: " + error;
    return "saved full size to " + path;
}

// save_to with "_" and the side before its extension (shot.png -> shot_top.png), else with them appended.
std::string sideFileName(const std::string& saveTo, const std::string& side)
{
    // Stopping at a separator as well keeps a dot in a folder name from being taken for the
    // extension: in a.b/shot the last hit is the slash, so the side goes at the end.
    const std::size_t last = saveTo.find_last_of("./\\");
    if (last != std::string::npos && saveTo[last] == '.') return saveTo.substr(0, last) + "_" + side + saveTo.substr(last);
    return saveTo + "_" + side;
}

// Renders of the 3D view from the named sides, each from the present target and distance; the camera's turn is
// put back after every render, so the user never sees it move.
bool screenshotLooks(McpHost& host, const JsonValue& looks, int maxWidth, const std::string& saveTo, std::string& result)
{
    if (!host.viewHasFrame()) return failTool(result, "Screenshot: looks needs a point cloud or a project open.");
    const std::array<double, 2> kept = host.viewTurn();
    std::string contents, entries;
    // At most six sides are rendered; further ones are ignored.
    for (std::size_t i = 0; i < looks.items.size() && i < 6; ++i) {
        const std::string side = looks.items[i].asString();
        // "current" skips the turn, and as the camera is put back after each render, it shows the
        // user's own view wherever it stands in the list.
        if (side != "current") {
            double az = 0, el = 0;
            // The name is looked up before the camera turns, so an unknown side leaves the view as
            // it was.
            if (!lookupSide(side, az, el)) return failTool(result, "Screenshot: no such side as \"" + side + "\".");
            host.turnView(az, el);
        }
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        std::string error;
        const bool rendered = host.captureView(rgba, w, h, error);
        // Must come before the check of rendered, or a failed render would return with the camera
        // still turned.
        host.setViewTurn(kept);
        if (!rendered) return failTool(result, "Screenshot: " + error + ".");
        // Saves the full-size pixels, before any scaling for the reply.
        const std::string saved = saveTo.empty() ? "" : ", " + savePngFull(sideFileName(saveTo, side), rgba, w, h);
        std::string content, description;
        if (!mcpScreenshot(rgba, w, h, maxWidth, content, description, error))
            return failTool(result, "Screenshot: " + error + ".");
        // The trailing comma is right for every picture because the text content always follows
        // the last one.
        contents += content + ",";
        // One entry reads, for example, "1: top (1920 x 1080 px, shown at 1280 x 720, saved full
        // size to shot_top.png)".
        entries += (i ? "; " : "") + std::to_string(i + 1) + ": " + side + " (" + description + saved + ")";
    }
    result = "{\"content\":[" + contents + "{\"type\":\"text\",\"text\":" +
             jsonString("The 3D view, " + entries + ". The camera is back where it was.") + "}],\"isError\":false}";
    return true;
}

// A non-empty looks array takes over the whole call and what is not read; an empty one falls
// through to the single picture.
bool mcpScreenshotTool(McpHost& host, McpAssistant& a, std::string& result)
{
    const JsonValue& args = a.call().arguments;
    const JsonValue& looks = args.get("looks");
    // A max_width that is missing or of another kind, such as a string, gives the default of 1280.
    const bool numeric = args.get("max_width").kind == JsonKind::Number || args.get("max_width").kind == JsonKind::Bool;
    const int maxWidth = int(numeric ? argCount(args, "max_width", 1280, 200, 2560) : 1280);
    if (looks.kind == JsonKind::Array && !looks.items.empty())
        return screenshotLooks(host, looks, maxWidth, argText(args, "save_to"), result);
    std::string what = argText(args, "what");
    if (what.empty()) what = "window";
    if (what != "window" && what != "view") return failTool(result, "what must be window or view.");
    // A view needs at least one loaded cloud; the window can be captured without one.
    bool cloudOpen = false;
    if (what == "view")
        for (const McpCloudInfo& c : host.clouds()) cloudOpen = cloudOpen || c.loaded;
    if (what == "view" && !cloudOpen)
        return failTool(result, "Screenshot: what = view needs a point cloud open; use what = window.");
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    const bool captured = what == "view" ? host.captureView(rgba, w, h, error) : host.captureWindow(rgba, w, h, error);
    if (!captured) return failTool(result, "Screenshot: " + error + ".");
    std::string text = what + ", " + std::to_string(w) + " x " + std::to_string(h) + " px";
    const std::string& saveTo = argText(args, "save_to");
    if (!saveTo.empty()) text += "; " + savePngFull(saveTo, rgba, w, h);
    std::string content, description;
    if (!mcpScreenshot(rgba, w, h, maxWidth, content, description, error)) return failTool(result, "Screenshot: " + error + ".");
    // The description has "shown" only when the picture was scaled. Cutting from there avoids
    // giving the full size twice: "window, 1920 x 1080 px; shown at 1280 x 720".
    const std::size_t shown = description.find("shown");
    if (shown != std::string::npos) text += "; " + description.substr(shown);
    result = "{\"content\":[" + content + ",{\"type\":\"text\",\"text\":" + jsonString(text) + "}],\"isError\":false}";
    return true;
}

}  // namespace zelt::links

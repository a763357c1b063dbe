#include "ui/draw_data_hash.h"

#include "core/checksum.h"

namespace zelt::ui {

std::uint64_t drawDataHash(const ImDrawData* d)
{
    if (!d) return 0;
    std::uint64_t h = fnv1a64(&d->DisplayPos, sizeof d->DisplayPos);
    h = fnv1a64(&d->DisplaySize, sizeof d->DisplaySize, h);
    h = fnv1a64(&d->FramebufferScale, sizeof d->FramebufferScale, h);
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        h = fnv1a64(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert), h);
        h = fnv1a64(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx), h);
        for (const ImDrawCmd& c : list->CmdBuffer) {
            h = fnv1a64(&c.ClipRect, sizeof c.ClipRect, h);
            ImTextureID tex = c.GetTexID();
            h = fnv1a64(&tex, sizeof tex, h);
            const unsigned counts[3] = {c.VtxOffset, c.IdxOffset, c.ElemCount};
            h = fnv1a64(counts, sizeof counts, h);
            const void* cb = reinterpret_cast<const void*>(c.UserCallback);
            h = fnv1a64(&cb, sizeof cb, h);
        }
    }
    return h;
}

}  // namespace zelt::ui

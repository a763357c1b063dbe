#include "ui/draw_data_hash.h"

#define XXH_STATIC_LINKING_ONLY  // the state on the stack, no allocation per frame
#include <xxhash.h>

namespace zelt::ui {

// XXH3 reads whole words at a time: every vertex and index byte of an idle frame is checked in a few tens of
// microseconds, where a byte-at-a-time hash took a good share of the frame.
std::uint64_t drawDataHash(const ImDrawData* d)
{
    if (!d) return 0;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &d->DisplayPos, sizeof d->DisplayPos);
    XXH3_64bits_update(&state, &d->DisplaySize, sizeof d->DisplaySize);
    XXH3_64bits_update(&state, &d->FramebufferScale, sizeof d->FramebufferScale);
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        XXH3_64bits_update(&state, list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        XXH3_64bits_update(&state, list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& c : list->CmdBuffer) {
            // Laid out without padding, so no stray byte reaches the hash.
            struct Key {
                ImVec4 clip;
                ImTextureID texture;
                unsigned counts[4];
                const void* callback;
            } key{c.ClipRect, c.GetTexID(), {c.VtxOffset, c.IdxOffset, c.ElemCount, 0},
                  reinterpret_cast<const void*>(c.UserCallback)};
            static_assert(sizeof(Key) == sizeof(ImVec4) + sizeof(ImTextureID) + 4 * sizeof(unsigned) + sizeof(void*));
            XXH3_64bits_update(&state, &key, sizeof key);
        }
    }
    return XXH3_64bits_digest(&state);
}

}  // namespace zelt::ui

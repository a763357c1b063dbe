#include "platform/notes.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelt {
namespace {

struct alignas(256) NoteSlot {
    std::atomic<std::uint32_t> sequence{0};  // 0 while written, else the note's number plus 1
    std::uint64_t timeMs = 0;
    std::uint32_t thread = 0;
    char text[kNoteTextBytes] = {};
};
static_assert(sizeof(NoteSlot) == 256);

NoteSlot gSlots[kNoteSlots];
std::atomic<std::uint32_t> gCounter{0};
std::atomic<std::uint64_t> gStartTick{0};

}  // namespace

std::uint64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setNotesStartTick(std::uint64_t ms) { gStartTick.store(ms); }
std::uint64_t notesStartTick() { return gStartTick.load(); }

std::uint32_t currentThreadId() { return std::uint32_t(::syscall(SYS_gettid)); }

std::uint32_t noteCount() { return gCounter.load(std::memory_order_acquire); }

void note(const char* format, ...)
{
    const std::uint32_t n = gCounter.fetch_add(1, std::memory_order_acq_rel);
    NoteSlot& slot = gSlots[n % kNoteSlots];
    slot.sequence.exchange(0, std::memory_order_acq_rel);
    slot.timeMs = steadyMilliseconds() - gStartTick.load(std::memory_order_relaxed);
    slot.thread = currentThreadId();
    va_list args;
    va_start(args, format);
    std::vsnprintf(slot.text, sizeof slot.text, format, args);
    va_end(args);
    slot.sequence.exchange(n + 1, std::memory_order_acq_rel);
}

void forEachNoteRaw(NoteVisitFn visit, void* context)
{
    const std::uint32_t count = noteCount();
    const std::uint32_t first = count > kNoteSlots ? count - kNoteSlots : 0;
    for (std::uint32_t i = first; i < count; ++i) {
        NoteSlot& slot = gSlots[i % kNoteSlots];
        if (slot.sequence.load(std::memory_order_acquire) != i + 1) continue;
        char text[kNoteTextBytes];
        std::memcpy(text, slot.text, sizeof text);
        text[kNoteTextBytes - 1] = '\0';
        NoteView view{i, slot.timeMs, slot.thread, text};
        // A writer that took the slot meanwhile makes the copy suspect: skip it rather than show mixed text.
        if (slot.sequence.load(std::memory_order_acquire) != i + 1) continue;
        visit(view, context);
    }
}

void forEachNote(const std::function<void(const NoteView&)>& visit)
{
    forEachNoteRaw([](const NoteView& v, void* ctx) { (*static_cast<const std::function<void(const NoteView&)>*>(ctx))(v); },
                   const_cast<std::function<void(const NoteView&)>*>(&visit));
}

}  // namespace zelt

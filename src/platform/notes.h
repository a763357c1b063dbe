#pragma once
// The notes ring: the last 128 notes any thread wrote, kept for crash reports. Lock-free, never allocates.
#include <cstdint>
#include <functional>

namespace zelt {

inline constexpr unsigned kNoteSlots = 128;
inline constexpr unsigned kNoteTextBytes = 232;

// printf-style; the text is cut to 231 bytes and always terminated.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds on the steady clock at which the ring (and the crash reporter) count from; set once at start.
void setNotesStartTick(std::uint64_t ms);
std::uint64_t notesStartTick();
std::uint64_t steadyMilliseconds();

// Numeric id of the calling thread as the notes and reports show it (the kernel thread id).
std::uint32_t currentThreadId();

// Number of notes ever written.
std::uint32_t noteCount();

struct NoteView {
    std::uint32_t number;     // 0-based note number
    std::uint64_t timeMs;     // since the start tick
    std::uint32_t thread;
    const char* text;         // valid until 128 more notes are written
};

// Visits the notes from max(0, count - 128) to count - 1 whose slots still hold them, oldest first. Meant for
// the crash writer; it takes a snapshot per slot and skips slots that are being rewritten.
void forEachNote(const std::function<void(const NoteView&)>& visit);

// Same walk into a caller's buffer without the std::function (usable from a signal handler).
using NoteVisitFn = void (*)(const NoteView&, void* context);
void forEachNoteRaw(NoteVisitFn visit, void* context);

}  // namespace zelt

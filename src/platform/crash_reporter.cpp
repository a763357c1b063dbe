#include "platform/crash_reporter.h"

#include "core/thread_start.h"

#include "platform/crash_self_test.h"
#include "platform/stall_profiler.h"
#include "platform/notes.h"
#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <thread>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

// Everything the report needs is static, so a report can be written when the heap is damaged or exhausted.
// The crashing thread captures its own stack (inside the signal handler, on the alternate stack) and hands the
// rest to a writer thread that was started at installation and has a whole stack of its own.

namespace zelt {
namespace {

constexpr int kMaxFrames = 96;
constexpr std::size_t kReportBytes = 131072;
constexpr std::size_t kPathBytes = 4096;
constexpr int kWriterWaitMs = 120000;     // for the done signal of the writer
constexpr int kWriterGraceMs = 1000;      // one more second when it did not come
constexpr int kMainStackWaitMs = 2000;    // for the main thread to capture its own stack
constexpr std::size_t kAltStackBytes = 256 * 1024;

struct CrashRequest {
    std::uint32_t code = 0;
    char text[256] = {};
    std::uint32_t thread = 0;
    void* address = nullptr;       // where it happened
    bool hasAccess = false;        // an access fault with a known data address
    const char* accessKind = "";   // "reading", "writing", "executing" or "accessing"
    void* accessAddress = nullptr;
    char cppType[256] = {};
    char cppWhat[512] = {};
    void* frames[kMaxFrames] = {};
    int frameCount = 0;
};

char gVersion[32] = "?";
char gCrashesDir[kPathBytes] = {};
char gExePath[kPathBytes] = {};
char gReportPath[kPathBytes + 64] = {};
const void* gExeBase = nullptr;
long gCpuThreads = 0;
std::atomic<std::uint32_t> gMainThread{0};
std::atomic<bool> gInstalled{false};
std::atomic<bool> gReportUnderWay{false};
std::atomic<std::uint32_t> gWriterThread{0};
int gWakePipe[2] = {-1, -1};
int gDonePipe[2] = {-1, -1};
CrashRequest gRequest;
void (*gWriterHook)() = nullptr;

char gReport[kReportBytes];
std::size_t gReportFill = 0;
int gReportFd = -1;

alignas(16) char gAltStack[kAltStackBytes];

// The main thread's own stack, captured by itself on request for a report of a crash on another thread.
int gMainStackSignal = 0;
void* gMainFrames[kMaxFrames];
std::atomic<int> gMainFrameCount{0};
std::atomic<int> gMainStackState{0};  // 0 idle, 1 asked, 2 captured

void reportText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportText(const char* format, ...)
{
    if (gReportFill > kReportBytes - 2) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(gReport + gReportFill, kReportBytes - gReportFill, format, args);
    va_end(args);
    if (n > 0) gReportFill = std::min(gReportFill + std::size_t(n), kReportBytes - 1);
}

// Writes the composed text to the report file, or to stderr when the file could not be created, so the
// report is not lost.
void flushReport()
{
    const int fd = gReportFd >= 0 ? gReportFd : STDERR_FILENO;
    {
        std::size_t done = 0;
        while (done < gReportFill) {
            const ssize_t n = ::write(fd, gReport + done, gReportFill - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
    }
    gReportFill = 0;
}

void writeStderr(const char* text)
{
    std::size_t len = std::strlen(text);
    while (len > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= std::size_t(n);
    }
}

void copyText(char* dst, std::size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

void sleepMs(int ms)
{
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The interrupted instruction of a signal's context, and the stack pointer there.
void* contextPc(const void* context)
{
#if defined(__x86_64__)
    return context ? reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]) : nullptr;
#elif defined(__aarch64__)
    return context ? reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc) : nullptr;
#else
    (void)context;
    return nullptr;
#endif
}

std::uintptr_t contextSp(const void* context)
{
#if defined(__x86_64__)
    return context ? std::uintptr_t(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]) : 0;
#elif defined(__aarch64__)
    return context ? std::uintptr_t(static_cast<const ucontext_t*>(context)->uc_mcontext.sp) : 0;
#else
    (void)context;
    return 0;
#endif
}

// Stores the stack of the calling thread. With a signal context the frames of the handler are dropped: the
// first address is the interrupted instruction. Without one, the caller's own frames (`skip`) are dropped.
int unwindStack(void** out, int maximum, const void* context, int skip)
{
    void* raw[kMaxFrames + 8];
    const int n = ::backtrace(raw, kMaxFrames + 8);
    int first = std::min(skip, n);
    void* pc = contextPc(context);
    int count = 0;
    if (context) {
        first = -1;
        for (int i = 0; i < n; ++i)
            if (raw[i] == pc) {
                first = i;
                break;
            }
        if (first < 0) {
            // The unwinder could not pass the interrupted frame (a call to a bad address): keep that address
            // and the return address on top of the stack, read so that a bad stack pointer cannot fault.
            out[count++] = pc;
            void* top = nullptr;
            iovec local{&top, sizeof top};
            iovec remote{reinterpret_cast<void*>(contextSp(context)), sizeof top};
            if (contextSp(context) && ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == sizeof top && top &&
                count < maximum)
                out[count++] = top;
            first = n;
        }
    }
    for (int i = first; i < n && count < maximum; ++i) out[count++] = raw[i];
    return count;
}

// The stack signal's handler: the main thread answers a request by capturing its own stack.
void onMainStackSignal(int, siginfo_t*, void* context)
{
    const int saved = errno;
    int expected = 1;
    if (gMainStackState.compare_exchange_strong(expected, 3)) {
        gMainFrameCount.store(unwindStack(gMainFrames, kMaxFrames, context, 0));
        gMainStackState.store(2);
    }
    errno = saved;
}

int sendSignalToThread(std::uint32_t thread, int signal)
{
    return int(::syscall(SYS_tgkill, ::getpid(), pid_t(thread), signal));
}

int takeMainStack()
{
    const std::uint32_t main = gMainThread.load();
    if (!main || !gMainStackSignal) return 0;
    gMainStackState.store(1);
    if (sendSignalToThread(main, gMainStackSignal) != 0) return 0;
    for (int waited = 0; waited < kMainStackWaitMs; waited += 5) {
        if (gMainStackState.load() == 2) return gMainFrameCount.load();
        sleepMs(5);
    }
    int expected = 1;
    if (gMainStackState.compare_exchange_strong(expected, 0)) return 0;  // never answered
    for (int waited = 0; waited < kMainStackWaitMs && gMainStackState.load() != 2; waited += 5) sleepMs(5);
    return gMainStackState.load() == 2 ? gMainFrameCount.load() : 0;
}



// The full symbol table of a module's file names the functions that the dynamic symbols leave out (those of
// anonymous namespaces, static functions). Files are mapped once and kept; the table only grows.
struct ModuleSymbols {
    const void* base = nullptr;
    bool relative = true;  // a position-independent module: symbol values count from its load address
    const ElfW(Sym)* symbols = nullptr;
    std::size_t count = 0;
    const char* strings = nullptr;
    std::size_t stringBytes = 0;
};

constexpr int kMaxModules = 32;
ModuleSymbols gModules[kMaxModules];
std::atomic<int> gModuleCount{0};
std::mutex gModuleMutex;

ModuleSymbols mapModuleSymbols(const void* base, const char* path)
{
    ModuleSymbols m;
    m.base = base;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return m;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && std::size_t(st.st_size) >= sizeof(ElfW(Ehdr)))
        map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return m;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const std::size_t size = std::size_t(st.st_size);
    const auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
    const bool valid = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_shentsize == sizeof(ElfW(Shdr)) &&
                       eh->e_shoff < size && eh->e_shnum <= (size - eh->e_shoff) / sizeof(ElfW(Shdr));
    if (!valid) {
        ::munmap(map, size);
        return m;
    }
    m.relative = eh->e_type == ET_DYN;
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + eh->e_shoff);
    for (unsigned i = 0; i < eh->e_shnum; ++i) {
        const ElfW(Shdr)& sh = sections[i];
        if (sh.sh_type != SHT_SYMTAB || sh.sh_entsize != sizeof(ElfW(Sym)) || sh.sh_link >= eh->e_shnum) continue;
        const ElfW(Shdr)& strs = sections[sh.sh_link];
        if (sh.sh_offset > size || sh.sh_size > size - sh.sh_offset || strs.sh_offset > size ||
            strs.sh_size > size - strs.sh_offset)
            continue;
        m.symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + sh.sh_offset);
        m.count = sh.sh_size / sizeof(ElfW(Sym));
        m.strings = reinterpret_cast<const char*>(bytes + strs.sh_offset);
        m.stringBytes = strs.sh_size;
        return m;  // the mapping stays for the life of the process
    }
    ::munmap(map, size);
    return m;
}

const ModuleSymbols* moduleSymbols(const void* base, const char* path)
{
    for (int i = 0, n = gModuleCount.load(); i < n; ++i)
        if (gModules[i].base == base) return &gModules[i];
    std::lock_guard lock(gModuleMutex);
    const int n = gModuleCount.load();
    for (int i = 0; i < n; ++i)
        if (gModules[i].base == base) return &gModules[i];
    if (n >= kMaxModules) return nullptr;
    gModules[n] = mapModuleSymbols(base, path);
    gModuleCount.store(n + 1);
    return &gModules[n];
}

// Demangles into a buffer when the ABI can; the raw name otherwise.
void demangleInto(const char* name, char* out, std::size_t size)
{
    int status = -1;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    copyText(out, size, status == 0 && plain ? plain : name);
    std::free(plain);
}

void writeStackLines(void* const* frames, int count)
{
    char name[512];
    std::vector<std::string> lines;
    try {
        std::vector<std::uintptr_t> addresses;
        for (int i = 0; i < count; ++i) addresses.push_back(std::uintptr_t(frames[i]) - (i == 0 ? 0 : 1));
        lines = programSourceLines(addresses);
    } catch (const std::exception&) {
        lines.clear();  // no heap left: the lines keep their names and offsets
    }
    for (int i = 0; i < count; ++i) {
        const std::uintptr_t address = std::uintptr_t(frames[i]) - (i == 0 ? 0 : 1);
        Dl_info info{};
        const bool inModule = address && ::dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fname;
        const char* module = !inModule ? "?" : info.dli_fbase == gExeBase ? baseName(gExePath) : baseName(info.dli_fname);
        const std::uintptr_t offset = inModule ? address - std::uintptr_t(info.dli_fbase) : address;
        reportText("  #%02d %.127s+0x%llx", i, module, static_cast<unsigned long long>(offset));
        std::uintptr_t displacement = 0;
        if (codeSymbolName(address, name, sizeof name, &displacement)) {
            reportText("  %.511s+0x%llx", name, static_cast<unsigned long long>(displacement));
            if (std::size_t(i) < lines.size() && !lines[std::size_t(i)].empty())
                reportText("  (%s)", lines[std::size_t(i)].c_str());
        }
        reportText("\n");
    }
}

// A "Name:   1234 kB" value of a /proc file in bytes; -1 when absent.
double procKb(const char* text, const char* key)
{
    const char* p = std::strstr(text, key);
    if (!p) return -1;
    p += std::strlen(key);
    while (*p == ' ' || *p == '\t' || *p == ':') ++p;
    double kb = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        kb = kb * 10 + (*p - '0');
        any = true;
    }
    return any ? kb * 1024.0 : -1;
}

bool readSmallFile(const char* path, char* out, std::size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t fill = 0;
    for (;;) {
        const ssize_t n = ::read(fd, out + fill, size - 1 - fill);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        fill += std::size_t(n);
        if (fill >= size - 1) break;
    }
    ::close(fd);
    out[fill] = '\0';
    return fill > 0;
}

void writeMemoryLines()
{
    static char text[16384];
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    if (readSmallFile("/proc/meminfo", text, sizeof text)) {
        const double total = procKb(text, "MemTotal:"), avail = procKb(text, "MemAvailable:");
        const double limit = procKb(text, "CommitLimit:"), committed = procKb(text, "Committed_AS:");
        if (total > 0 && avail >= 0 && limit >= 0 && committed >= 0) {
            const double load = (total - avail) * 100.0 / total;
            reportText("Memory: RAM %.1f GB, %.1f GB free (%lu%% in use); commit limit %.1f GB, %.1f GB free\n",
                       total / kGiB, avail / kGiB, static_cast<unsigned long>(load + 0.5), limit / kGiB,
                       (limit > committed ? limit - committed : 0.0) / kGiB);
        }
    }
    if (readSmallFile("/proc/self/status", text, sizeof text)) {
        // Resident set for the working set; the data segment (heap and private mappings) for the commit.
        const double rss = procKb(text, "VmRSS:"), peak = procKb(text, "VmHWM:"), data = procKb(text, "VmData:");
        if (rss >= 0 && peak >= 0 && data >= 0)
            reportText("ZELTA: working set %.2f GB (peak %.2f), committed %.2f GB\n", rss / kGiB, peak / kGiB,
                       data / kGiB);
    }
    reportText("CPU threads: %ld\n\n", gCpuThreads);
}

struct NoteContext {
    std::uint32_t main;
};

void writeNoteLine(const NoteView& n, void* context)
{
    const auto* c = static_cast<const NoteContext*>(context);
    reportText("  %9.3f  %5u%s  %s\n", double(n.timeMs) / 1000.0, unsigned(n.thread), n.thread == c->main ? "*" : " ",
               n.text);
}

// Opens the report file by the local time. A name taken by another crash in the same second gets a suffix
// instead of replacing that report.
void openReportFile(const std::tm& t)
{
    for (int attempt = 1; attempt <= 20 && gReportFd < 0; ++attempt) {
        char suffix[8] = "";
        if (attempt > 1) std::snprintf(suffix, sizeof suffix, "_%d", attempt);
        std::snprintf(gReportPath, sizeof gReportPath, "%s/zelta_%04d%02d%02d_%02d%02d%02d%s.txt", gCrashesDir,
                      t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, suffix);
        gReportFd = ::open(gReportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (gReportFd < 0 && errno != EEXIST) break;
    }
    if (gReportFd < 0) gReportPath[0] = '\0';
}

void composeReport()
{
    const CrashRequest& r = gRequest;
    const std::uint32_t main = gMainThread.load();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    openReportFile(t);

    reportText("ZELTA %s crash report  %04d-%02d-%02d %02d:%02d:%02d\n", gVersion, t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    reportText("exe: %s (built %s %s)\n", gExePath, __DATE__, __TIME__);
    reportText("minidump: not written (no minidump on this system; this report is the whole record)\n");
    reportText("crashed %.3f s after launch\n\n", double(steadyMilliseconds() - notesStartTick()) / 1000.0);
    reportText("What: %s\n", r.text);
    reportText("Exception 0x%08lX %s at 0x%llx", static_cast<unsigned long>(r.code), crashCodeDescription(r.code),
               static_cast<unsigned long long>(std::uintptr_t(r.address)));
    Dl_info info{};
    if (r.address && ::dladdr(r.address, &info) && info.dli_fname)
        reportText(" = %s+0x%llx", info.dli_fbase == gExeBase ? gExePath : info.dli_fname,
                   static_cast<unsigned long long>(std::uintptr_t(r.address) - std::uintptr_t(info.dli_fbase)));
    reportText("\n");
    if (r.hasAccess)
        reportText("  %s address 0x%llx\n", r.accessKind, static_cast<unsigned long long>(std::uintptr_t(r.accessAddress)));
    if (r.cppType[0]) reportText("  C++ type %s%s%s\n", r.cppType, r.cppWhat[0] ? ": " : "", r.cppWhat);
    reportText("Thread %lu%s\n\n", static_cast<unsigned long>(r.thread),
               r.thread == main ? " (the main / GUI thread)" : " (a worker thread)");
    writeMemoryLines();
    reportText("Last notes (oldest first; seconds since launch, thread):\n");
    NoteContext nc{main};
    forEachNoteRaw(writeNoteLine, &nc);
    reportText("  (* = the main thread)\n\n");
    flushReport();  // the header and the notes are safe on the disk before symbols are looked up
    if (gWriterHook) gWriterHook();

    const int mainCount = r.thread != main ? takeMainStack() : 0;
    reportText("Stack of the crashing thread:\n");
    writeStackLines(r.frames, r.frameCount);
    flushReport();
    if (mainCount > 0) {
        reportText("\nStack of the main thread:\n");
        writeStackLines(gMainFrames, mainCount);
        flushReport();
    }
    if (gReportFd >= 0) {
        ::fsync(gReportFd);
        ::close(gReportFd);
        gReportFd = -1;
    }
}

void crashWriterThread()
{
    // Only the crash signals reach this thread; everything else goes to the others.
    sigset_t all;
    sigfillset(&all);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, s);
    ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
    for (;;) {
        char byte;
        const ssize_t n = ::read(gWakePipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    gWriterThread.store(currentThreadId());
    composeReport();
    char line[2 * kPathBytes + 192];
    if (gReportPath[0])
        std::snprintf(line, sizeof line, "[crash] ZELTA has crashed. A report was written to %s; please send it to support.\n",
                      gReportPath);
    else
        std::snprintf(line, sizeof line,
                      "[crash] ZELTA has crashed. The report could not be stored in %s, so it was written above.\n",
                      gCrashesDir);
    writeStderr(line);
    const char done = 1;
    while (::write(gDonePipe[1], &done, 1) < 0 && errno == EINTR) {
    }
}

// The first crash reports; a later one on another thread waits until the first has ended the process (with a
// bound of its own, should the first never get there). The writer crashing ends only the writer thread.
// Hands the filled request to the writer thread and returns when the report is done or the writer has hung;
// without a writer, one line on stderr.
void writeCrashReport()
{
    if (gInstalled.load() && gWakePipe[1] >= 0) {
        const char wake = 1;
        while (::write(gWakePipe[1], &wake, 1) < 0 && errno == EINTR) {
        }
        pollfd p{gDonePipe[0], POLLIN, 0};
        int rc;
        while ((rc = ::poll(&p, 1, kWriterWaitMs)) < 0 && errno == EINTR) {
        }
        if (rc <= 0) sleepMs(kWriterGraceMs);
    } else {
        char line[400];
        std::snprintf(line, sizeof line, "[crash] 0x%08X %s\n", unsigned(gRequest.code), gRequest.text);
        writeStderr(line);
    }
}

[[noreturn]] void reportAndExit()
{
    const int status = crashExitStatus(gRequest.code);
    writeCrashReport();
    ::_exit(status);
}

// True for the thread that may report; handles the writer's own crash and a second crash.
void claimReport()
{
    if (gWriterThread.load() != 0 && gWriterThread.load() == currentThreadId()) {
        // The writer itself crashed: say so where the report stops, let the crashing thread go on at once,
        // and end only this thread.
        static const char stop[] = "\n(the report writer crashed here; the report ends)\n";
        if (gReportFd >= 0) (void)!::write(gReportFd, stop, sizeof stop - 1);
        writeStderr("[crash] the crash report writer crashed; the report is incomplete\n");
        const char done = 1;
        (void)!::write(gDonePipe[1], &done, 1);
        ::syscall(SYS_exit, 1);
    }
    if (gReportUnderWay.exchange(true)) {
        sleepMs(kWriterWaitMs + 5 * kWriterGraceMs);
        ::_exit(crashExitStatus(gRequest.code));
    }
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "a signal";
    }
}

const char* signalDetail(int sig, int code)
{
    if (code <= 0) return code == SI_TKILL || code == SI_USER ? "sent by a process or thread" : "";
    switch (sig) {
    case SIGSEGV:
        return code == SEGV_MAPERR ? "address not mapped" : code == SEGV_ACCERR ? "no permission for the access" : "";
    case SIGBUS:
        return code == BUS_ADRERR ? "address beyond the end of a mapped file" : code == BUS_ADRALN ? "misaligned address" : "";
    case SIGFPE:
        return code == FPE_INTDIV ? "integer division by zero" : code == FPE_INTOVF ? "integer overflow" : "floating-point fault";
    case SIGILL: return code == ILL_PRVOPC ? "privileged instruction" : "illegal instruction";
    default: return "";
    }
}

void onCrashSignal(int sig, siginfo_t* info, void* context)
{
    claimReport();
    CrashRequest& r = gRequest;
    r.thread = currentThreadId();
    r.address = contextPc(context);
    const int siCode = info ? info->si_code : 0;
    void* dataAddress = info ? info->si_addr : nullptr;
    switch (sig) {
    case SIGSEGV: {
        r.code = 0xC0000005u;
        // A fault just below the interrupted stack pointer is the stack's guard page.
        const std::uintptr_t sp = contextSp(context), a = std::uintptr_t(dataAddress);
        if (sp && a && a + 1024 * 1024 > sp && a < sp + 64 * 1024) r.code = 0xC00000FDu;
        break;
    }
    case SIGBUS: r.code = 0xC0000006u; break;
    case SIGFPE: r.code = siCode == FPE_INTDIV || siCode == FPE_INTOVF ? 0xC0000094u : 0xC0000090u; break;
    case SIGILL: r.code = siCode == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du; break;
    default: r.code = kCrashAbort; break;
    }
    if (sig == SIGABRT) {
        copyText(r.text, sizeof r.text, "abort() was called");
    } else {
        const char* detail = signalDetail(sig, siCode);
        std::snprintf(r.text, sizeof r.text, "the thread received %s%s%s%s", signalName(sig), *detail ? " (" : "",
                      detail, *detail ? ")" : "");
    }
    if ((r.code == 0xC0000005u || r.code == 0xC0000006u) && siCode > 0) {
        r.hasAccess = true;
        r.accessAddress = dataAddress;
        r.accessKind = "accessing";
#if defined(__x86_64__)
        // A page fault's error code tells the kind of access: bit 1 a write, bit 4 an instruction fetch.
        const auto* uc = static_cast<const ucontext_t*>(context);
        if (uc && uc->uc_mcontext.gregs[REG_TRAPNO] == 14) {
            const auto err = uc->uc_mcontext.gregs[REG_ERR];
            r.accessKind = (err & 0x10) ? "executing" : (err & 0x2) ? "writing" : "reading";
        }
#endif
    }
    r.frameCount = unwindStack(r.frames, kMaxFrames, context, 0);
    reportAndExit();
}

void onAbortSignal(int sig, siginfo_t* info, void* context) { onCrashSignal(sig, info, context); }

[[noreturn]] void onPureCall() { crashNow(kCrashPureCall, "pure virtual function call"); }

// Fills the C++ type and what() of the exception being handled, when there is one.
void exceptionTypeName(CrashRequest& r)
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return;
    demangleInto(type->name(), r.cppType, sizeof r.cppType);
    try {
        throw;
    } catch (const std::exception& e) {
        copyText(r.cppWhat, sizeof r.cppWhat, e.what());
    } catch (...) {
    }
}

[[noreturn]] void onUnhandledException()
{
    claimReport();
    CrashRequest& r = gRequest;
    r.thread = currentThreadId();
    exceptionTypeName(r);
    if (r.cppType[0]) {
        r.code = kCrashCppException;
        copyText(r.text, sizeof r.text, "an exception reached the top of a thread");
    } else {
        r.code = kCrashAbort;
        copyText(r.text, sizeof r.text, "std::terminate was called without an exception");
    }
    r.frameCount = unwindStack(r.frames, kMaxFrames, nullptr, 1);
    r.address = r.frameCount ? r.frames[0] : nullptr;
    reportAndExit();
}

}  // namespace

std::uint32_t crashMainThreadId() { return gMainThread.load(); }

void setCrashWriterHookForTests(void (*hook)()) { gWriterHook = hook; }

bool codeSymbolName(std::uintptr_t address, char* name, std::size_t size, std::uintptr_t* displacement)
{
    Dl_info info{};
    if (!address || !::dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_fbase) return false;
    const char* path = info.dli_fbase == gExeBase || !info.dli_fname || !*info.dli_fname ? "/proc/self/exe" : info.dli_fname;
    if (const ModuleSymbols* m = moduleSymbols(info.dli_fbase, path); m && m->symbols) {
        const std::uintptr_t value = m->relative ? address - std::uintptr_t(info.dli_fbase) : address;
        for (std::size_t i = 0; i < m->count; ++i) {
            const ElfW(Sym)& sym = m->symbols[i];
            const int type = ELF64_ST_TYPE(sym.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF) continue;
            if (value < sym.st_value || value - sym.st_value >= sym.st_size) continue;
            if (sym.st_name >= m->stringBytes) continue;
            const char* raw = m->strings + sym.st_name;
            if (strnlen(raw, m->stringBytes - sym.st_name) == m->stringBytes - sym.st_name) continue;
            demangleInto(raw, name, size);
            if (displacement) *displacement = value - sym.st_value;
            return true;
        }
    }
    if (!info.dli_sname || !info.dli_saddr) return false;
    demangleInto(info.dli_sname, name, size);
    if (displacement) *displacement = address - std::uintptr_t(info.dli_saddr);
    return true;
}


std::vector<std::string> programSourceLines(const std::vector<std::uintptr_t>& addresses)
{
    std::vector<std::string> out(addresses.size());
    static const std::string tool = platform::findExecutable("addr2line").string();
    if (tool.empty() || !gExeBase) return out;
    platform::ChildRun run;
    // The running program's own file, even when the one on the disk was replaced since it started.
    run.argv = {tool, "-e", "/proc/" + std::to_string(::getpid()) + "/exe"};
    run.timeoutMs = 10000;
    run.outputLimit = 1u << 20;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        Dl_info info{};
        if (!addresses[i] || !::dladdr(reinterpret_cast<void*>(addresses[i]), &info) || info.dli_fbase != gExeBase)
            continue;
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx",
                      static_cast<unsigned long long>(addresses[i] - std::uintptr_t(gExeBase)));
        run.argv.push_back(hex);
        asked.push_back(i);
    }
    if (asked.empty()) return out;
    platform::ChildResult result;
    std::string error;
    if (!platform::runProcess(run, result, error) || !result.succeeded()) return out;
    std::size_t begin = 0;
    for (std::size_t k = 0; k < asked.size() && begin < result.output.size(); ++k) {
        std::size_t end = result.output.find('\n', begin);
        if (end == std::string::npos) end = result.output.size();
        std::string line = result.output.substr(begin, end - begin);
        begin = end + 1;
        if (const std::size_t extra = line.find(" ("); extra != std::string::npos) line.resize(extra);
        const std::size_t colon = line.rfind(':');
        if (colon == std::string::npos || line.compare(0, 2, "??") == 0) continue;
        const std::string number = line.substr(colon + 1);
        if (number.empty() || number == "0" || number.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::size_t slash = line.rfind('/', colon);
        out[asked[k]] = line.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    return out;
}

int crashExitStatus(std::uint32_t code)
{
    switch (code) {
    case 0xC0000005u:
    case 0xC00000FDu: return 128 + SIGSEGV;
    case 0xC0000006u: return 128 + SIGBUS;
    case 0xC000001Du:
    case 0xC0000096u: return 128 + SIGILL;
    case 0xC0000094u:
    case 0xC0000090u: return 128 + SIGFPE;
    case kCrashAbort:
    case kCrashInvalidParameter:
    case kCrashPureCall:
    case kCrashCppException: return 128 + SIGABRT;
    case kCrashFatal: return 70;
    default: return (code & 0xFF) ? int(code & 0xFF) : 1;
    }
}

const char* crashCodeDescription(std::uint32_t code)
{
    switch (code) {
    case 0x80000003u: return "breakpoint";
    case 0xC0000005u: return "access violation";
    case 0xC0000006u: return "in-page error (a mapped file or the page file could not be read)";
    case 0xC0000017u: return "out of memory (no memory)";
    case 0xC000001Du: return "illegal instruction";
    case 0xC000008Cu: return "array bounds exceeded";
    case 0xC0000094u: return "integer divide by zero";
    case 0xC0000096u: return "privileged instruction";
    case 0xC00000FDu: return "stack overflow";
    case 0xC0000374u: return "heap corruption";
    case 0xC0000409u: return "stack buffer overrun / fail-fast";
    case kCrashAbort: return "abort() -- usually a C++ exception not caught on a worker thread";
    case kCrashInvalidParameter: return "invalid parameter passed to a C runtime function";
    case kCrashPureCall: return "pure virtual function call";
    case kCrashFatal: return "ZELTA stopped itself (see What)";
    case kCrashCppException: return "C++ exception not caught";
    default: return "";
    }
}

void installCrashHandler(const char* versionText)
{
    if (gInstalled.exchange(true)) return;
    setNotesStartTick(steadyMilliseconds());
    gMainThread.store(currentThreadId());
    copyText(gVersion, sizeof gVersion, versionText && *versionText ? versionText : "?");
    gCpuThreads = ::sysconf(_SC_NPROCESSORS_ONLN);

    // Paths are worked out now: nothing at crash time may allocate.
    const std::string exe = platform::executablePath().string();
    copyText(gExePath, sizeof gExePath, exe.c_str());
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&installCrashHandler), &self)) gExeBase = self.dli_fbase;
    std::string crashes = platform::userSubDir("crashes").string();
    if (crashes.size() + 40 >= kPathBytes) {
        // A folder name too long for the fixed buffers: the temporary folder instead.
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec) / "ZELTA" / "crashes";
        std::filesystem::create_directories(temp, ec);
        crashes = temp.string().size() + 40 < kPathBytes ? temp.string() : "/tmp";
    }
    copyText(gCrashesDir, sizeof gCrashesDir, crashes.c_str());

    // The time zone is read now: reading it at crash time would allocate.
    ::tzset();
    // The first backtrace loads the unwinder; do it now rather than inside a signal handler.
    void* warm[4];
    ::backtrace(warm, 4);

    bool writerRuns = false;
    if (::pipe2(gWakePipe, O_CLOEXEC) == 0 && ::pipe2(gDonePipe, O_CLOEXEC) == 0) {
        try {
            startThread(crashWriterThread).detach();
            writerRuns = true;
        } catch (const std::exception&) {
        }
    }
    if (!writerRuns) {
        writeStderr("[crash] the crash report writer could not be started; crashes are reported on stderr only\n");
        gWakePipe[1] = -1;
    }

    // A stack overflow leaves no stack to run the handler on: give this thread a second one.
    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    ::sigaltstack(&alt, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = onCrashSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(s, &sa, nullptr);
    sa.sa_sigaction = onAbortSignal;
    ::sigaction(SIGABRT, &sa, nullptr);

    gMainStackSignal = SIGRTMIN + 4;
    struct sigaction ms {};
    ms.sa_sigaction = onMainStackSignal;
    ms.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&ms.sa_mask);
    ::sigaction(gMainStackSignal, &ms, nullptr);

    std::set_terminate(onUnhandledException);

    note("ZELTA %s started", gVersion);
    crashSelfTest();
    startStallProfilerFromEnvironment();
}

void fatalError(const char* text)
{
    static char fatalText[256];
    copyText(fatalText, sizeof fatalText, text && *text ? text : "a fatal error");
    note("FATAL: %s", fatalText);
    crashNow(kCrashFatal, fatalText);
}

__attribute__((noinline)) void crashNow(std::uint32_t code, const char* text)
{
    claimReport();
    CrashRequest& r = gRequest;
    r.code = code;
    copyText(r.text, sizeof r.text, text);
    r.thread = currentThreadId();
    r.frameCount = unwindStack(r.frames, kMaxFrames, nullptr, 1);
    r.address = r.frameCount ? r.frames[0] : nullptr;
    reportAndExit();
}

}  // namespace zelt

// A call of a pure virtual function ends here instead of in the run time's own message and abort.
extern "C" void __cxa_pure_virtual() { zelt::onPureCall(); }

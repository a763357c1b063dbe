// The live CAD link's thread, its requests, the connection and the automation wrappers.
#include "cad/cad_link.h"
#include "core/thread_start.h"

#include <chrono>
#include <cstdio>

namespace zelt {
namespace {

// Runs the link to an external CAD program on a thread of its own, so that callers only queue
// requests and read status. Connect, push and disconnect set flags or fill a queue under
// requestMutex and wake threadMain, which handles them one pass at a time. The disp functions wrap
// automation calls and turn failures into statuses, null objects or fallback values. Status text
// and the published program name have their own mutex. Destroying the link stops and joins the
// thread.
struct Candidate {
    const char* progId;
    const char* name;
};
const Candidate kCandidates[2] = {{"AutoCAD.Application", "AutoCAD"}, {"ZWCAD.Application", "ZWCAD"}};

// No COM on this system: nothing is registered and nothing runs.
class NoCadHost final : public CadAutomationHost {
public:
    bool isRegistered(const std::string&) override { return false; }
    std::shared_ptr<CadObject> activeObject(const std::string&) override { return nullptr; }
};

}  // namespace

// With this host no program counts as registered, so connect ends with the "is not installed"
// status.
std::shared_ptr<CadAutomationHost> systemCadHost() { return std::make_shared<NoCadHost>(); }

// Returns the pause before the next try, or -1 to give up. A busy answer after 1990 ms still earns
// a wait of 150 ms and one more call; after 2001 ms it does not.
int cadRetryDelayMs(int elapsedMs, bool retryLater) { return retryLater && elapsedMs <= 2000 ? 150 : -1; }

// Repeats a call while the program answers that it is busy, blocking the calling thread meanwhile.
// Callers do not see kCadRetryLater: it either resolves into another status or becomes
// kCadCallRejected when the time is up. A null object gives kCadPointer and a standard exception
// kCadFail, so lookups can be chained without a check at each step.
CadStatus dispInvoke(const std::shared_ptr<CadObject>& object, const std::string& name, CadCall kind,
                     const std::vector<CadValue>& args, CadValue* result)
{
    if (!object) return kCadPointer;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        CadStatus s = kCadFail;
        try {
            s = object->invoke(name, kind, args, result);
        } catch (const std::exception&) {
            s = kCadFail;
        }
        if (s != kCadRetryLater) return s;
        const int elapsed = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
        const int wait = cadRetryDelayMs(elapsed, true);
        if (wait < 0) return kCadCallRejected;
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

CadStatus dispCall(const std::shared_ptr<CadObject>& object, const std::string& name,
                   const std::vector<CadValue>& args)
{
    CadValue ignored;
    return dispInvoke(object, name, CadCall::Method, args, &ignored);
}

std::shared_ptr<CadObject> dispCallObject(const std::shared_ptr<CadObject>& object, const std::string& name,
                                          const std::vector<CadValue>& args, CadStatus* status)
{
    CadValue r;
    CadStatus s = dispInvoke(object, name, CadCall::Method, args, &r);
    if (status) *status = s;
    // A call can succeed and yield something other than an object. The result is then null while
    // status still reports success, so callers must test the pointer.
    return cadSucceeded(s) && r.kind == CadValue::Kind::Object ? r.object : nullptr;
}

std::shared_ptr<CadObject> dispGetObject(const std::shared_ptr<CadObject>& object, const std::string& name,
                                         CadStatus* status)
{
    CadValue r;
    CadStatus s = dispInvoke(object, name, CadCall::PropertyGet, {}, &r);
    if (status) *status = s;
    return cadSucceeded(s) && r.kind == CadValue::Kind::Object ? r.object : nullptr;
}

std::int32_t dispGetInt(const std::shared_ptr<CadObject>& object, const std::string& name, std::int32_t fallback)
{
    CadValue r;
    if (!cadSucceeded(dispInvoke(object, name, CadCall::PropertyGet, {}, &r))) return fallback;
    if (r.kind == CadValue::Kind::Short || r.kind == CadValue::Kind::Int) return r.integer;
    // The range test comes before the cast because converting an out-of-range double to an integer
    // is undefined; NaN fails it as well and gives the fallback. The cast drops the fraction: 7.9
    // becomes 7 and -7.9 becomes -7.
    if (r.kind == CadValue::Kind::Real && r.real >= -2147483648.0 && r.real < 2147483648.0)
        return std::int32_t(r.real);
    return fallback;
}

// Empty text can mean a failed call, a value of another kind or a property that is really empty;
// the caller cannot tell which.
std::string dispGetString(const std::shared_ptr<CadObject>& object, const std::string& name)
{
    CadValue r;
    if (!cadSucceeded(dispInvoke(object, name, CadCall::PropertyGet, {}, &r)) || r.kind != CadValue::Kind::Text)
        return {};
    return r.text;
}

std::shared_ptr<CadObject> dispItem(const std::shared_ptr<CadObject>& collection, std::int32_t index,
                                    CadStatus* status)
{
    return dispCallObject(collection, "Item", {CadValue::int32(index)}, status);
}

CadStatus dispPutString(const std::shared_ptr<CadObject>& object, const std::string& name, const std::string& text)
{
    return dispInvoke(object, name, CadCall::PropertyPut, {CadValue::string(text)}, nullptr);
}

// A null host is replaced by the system one. The constructor starts no thread; makeCadLink or the
// first request does.
CadLink::CadLink(std::shared_ptr<CadAutomationHost> host) : host_(host ? std::move(host) : systemCadHost()) {}

CadLink::~CadLink() { stopAndJoin(); }

void makeCadLink(std::unique_ptr<CadLink>& slot, std::shared_ptr<CadAutomationHost> host)
{
    // Assigning to the slot destroys a previous link, which joins its thread, before the new
    // link's thread starts. A failed start is reported through the status, and a later request
    // tries again.
    slot = std::make_unique<CadLink>(std::move(host));
    slot->startLinkThread();
}

bool CadLink::startLinkThread()
{
    {
        std::lock_guard lock(requestMutex);
        // A link that has been told to stop does not start another thread.
        if (stopFlag) return false;
    }
    if (thread.joinable()) {
        if (!threadEnded.load()) return true;
        // A thread that ended by an exception still has to be joined before the member can take a
        // new one. Clearing threadEnded then makes the next call see a running thread.
        thread.join();
        threadEnded = false;
    }
    try {
        thread = startThread([this] {
            try {
                threadMain();
            } catch (const std::exception& e) {
                // Reached when an exception escapes threadMain, for example from enterThread.
                // Without the reset busy() would go on reporting a push that no longer runs.
                pushingFlag = false;
                dropConnection();
                threadEnded = true;  // before the status, so a Connect that follows it starts another thread
                setStatus(std::string("The CAD link stopped: ") + e.what() + ". Connect again.");
            }
        });
        return true;
    } catch (const std::exception& e) {
        setStatus(std::string("The CAD link could not start: ") + e.what() + ". Connect again.");
        return false;
    }
}

void CadLink::stopAndJoin()
{
    if (thread.joinable()) {
        {
            std::lock_guard lock(requestMutex);
            // Set under the mutex so that the change cannot fall between the thread's test of its
            // wait condition and its going to sleep, where the wake-up would be lost.
            stopFlag = true;
        }
        cancelFlag = true;
        requestCv.notify_all();
        thread.join();
    }
    application.reset();
    std::lock_guard lock(requestMutex);
    pending.clear();
}

void CadLink::requestConnect(int program)
{
    if (!startLinkThread()) return;
    // Stored before the flag is raised, so the pass that sees connectFlag also sees this choice.
    // Several requests made before the thread wakes merge into one attempt with the latest
    // program.
    chosenProgram = program;
    {
        std::lock_guard lock(requestMutex);
        connectFlag = true;
    }
    requestCv.notify_all();
}

void CadLink::requestPush(DxfExportData&& data, const char* prefix)
{
    const std::string p = prefix ? prefix : "";
    {
        std::lock_guard lock(requestMutex);
        // A newer push replaces the waiting one with the same prefix and goes to the back: with A
        // and B queued, another A leaves B, A. A push already taken by the thread is not affected.
        // A null prefix counts as the empty one.
        for (auto it = pending.begin(); it != pending.end();)
            it = it->prefix == p ? pending.erase(it) : it + 1;
        pending.push_back(PushRequest{std::move(data), p});
        // Leaves the caller with an empty export rather than a moved-from one.
        data = DxfExportData{};
    }
    // A thread the system refuses leaves the push queued for the thread the next Connect or push starts; the
    // status says why.
    if (!startLinkThread()) return;
    requestCv.notify_all();
}

void CadLink::requestDisconnect()
{
    {
        std::lock_guard lock(requestMutex);
        disconnectFlag = true;
        // Pushes still waiting are dropped along with the connection.
        pending.clear();
    }
    cancelFlag = true;
    requestCv.notify_all();
}

bool CadLink::busy()
{
    if (pushingFlag.load()) return true;
    std::lock_guard lock(requestMutex);
    return !pending.empty();
}

std::string CadLink::connectedName()
{
    // connect sets the name before threadMain raises this flag, so a raised flag goes with a name
    // already in place.
    if (!connectedFlag.load()) return {};
    std::lock_guard lock(statusMutex);
    return connectedProgram;
}

std::string CadLink::statusText()
{
    std::lock_guard lock(statusMutex);
    return status;
}

std::vector<std::pair<std::string, std::size_t>> CadLink::queuedForTest()
{
    std::lock_guard lock(requestMutex);
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const PushRequest& r : pending) out.emplace_back(r.prefix, r.data.lines.size());
    return out;
}

void CadLink::setStatus(const std::string& text)
{
    std::lock_guard lock(statusMutex);
    status = text;
}

// programName is used by the link thread without a lock; connectedProgram is the copy for other
// threads and needs statusMutex.
void CadLink::setProgramName(const std::string& name)
{
    programName = name;
    std::lock_guard lock(statusMutex);
    connectedProgram = name;
}

const char* CadLink::programNameOrDefault() const
{
    return programName.empty() ? "the CAD program" : programName.c_str();
}

void CadLink::dropConnection()
{
    application.reset();
    connectedFlag = false;
    setProgramName("");
}

void CadLink::threadMain()
{
    host_->enterThread();
    std::unique_lock lock(requestMutex);
    for (;;) {
        // The condition tests the state, not the wake-up, so a request made while the thread was
        // working is found on the next pass.
        requestCv.wait(lock, [this] { return stopFlag || connectFlag || disconnectFlag || !pending.empty(); });
        if (stopFlag) {
            lock.unlock();
            // The program object is released on this thread and before leaveThread, while the
            // host's set-up for the thread still holds.
            application.reset();
            host_->leaveThread();
            return;
        }
        const bool doConnect = connectFlag, doDisconnect = disconnectFlag;
        // Flags are taken and cleared in one locked step; a request arriving during the work below
        // raises them again for the next pass.
        connectFlag = disconnectFlag = false;
        bool hasPush = false;
        PushRequest request;
        if (!pending.empty()) {
            request = std::move(pending.front());
            pending.pop_front();
            hasPush = true;
        }
        lock.unlock();
        try {
            // Disconnect comes before connect, so a Disconnect followed quickly by Connect ends
            // connected. The status is written before the name is cleared because it quotes the
            // name.
            if (doDisconnect) {
                application.reset();
                connectedFlag = false;
                setStatus(std::string("Disconnected (pushed entities stay in ") + programNameOrDefault() + ").");
                setProgramName("");
            }
            if (doConnect) connectedFlag = connect();
            if (hasPush && connectedFlag.load()) {
                pushingFlag = true;
                // An earlier Disconnect leaves this flag set, so it is cleared before the new
                // push.
                cancelFlag = false;
                if (!push(request.data, request.prefix)) dropConnection();
                pushingFlag = false;
            }
        } catch (const std::exception& e) {
            pushingFlag = false;
            dropConnection();
            setStatus(std::string("The CAD link stopped: ") + e.what() + ". Connect again.");
        }
        // Frees the export data while the mutex is not held, so callers need not wait for it.
        request = PushRequest{};
        lock.lock();
    }
}

bool CadLink::connect()
{
    setProgramName("");
    const int choice = chosenProgram.load();
    bool registered = false;
    std::shared_ptr<CadObject> winner;
    const Candidate* found = nullptr;
    // The first running program wins. Choice 1 restricts the search to AutoCAD and 2 to ZWCAD;
    // with another value both are tried in table order, so AutoCAD is taken if both run.
    for (int i = 0; i < 2 && !winner; ++i) {
        if ((choice == 1 && i != 0) || (choice == 2 && i != 1)) continue;
        if (!host_->isRegistered(kCandidates[i].progId)) continue;
        registered = true;
        winner = host_->activeObject(kCandidates[i].progId);
        if (winner) found = &kCandidates[i];
    }
    if (!winner) {
        const std::string name = choice == 1 ? "AutoCAD" : choice == 2 ? "ZWCAD" : "AutoCAD or ZWCAD";
        // One registered candidate is enough for the "No running" message; "not installed" needs
        // all the candidates tried to be unregistered.
        if (registered)
            setStatus("No running " + name + " found -- start it and open a drawing, then Connect.");
        else
            setStatus(name + " is not installed (no COM registration)." + (choice == 2 ? "" : " AutoCAD LT has no COM."));
        return false;
    }
    application = winner;
    std::shared_ptr<CadObject> document = dispGetObject(application, "ActiveDocument");
    if (!document) {
        // Without an open drawing there is nothing to push into, so the program object is let go
        // and the attempt counts as failed.
        application.reset();
        setStatus(std::string(found->name) + " is running but has no open drawing.");
        return false;
    }
    setProgramName(found->name);
    std::string docName = dispGetString(document, "Name");
    setStatus("Connected to " + (docName.empty() ? std::string(found->name) : docName) + " (" + found->name + ").");
    return true;
}

}  // namespace zelt

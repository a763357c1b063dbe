#pragma once
// The live CAD link: mirrors a DxfExportData into the open drawing of a running AutoCAD or ZWCAD through its
// automation interface. One thread of its own makes every automation call; the UI thread only posts requests
// (connect, push, disconnect) and reads a status text and a few flags, and never waits for the CAD program.
// The automation calls go through CadObject, an interface of late-bound calls by member name: the COM back
// end implements it on Windows; on Linux no CAD program is found; tests use a recording double.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"

namespace zelt {

// Results of automation calls, with the values of the COM codes they stand for.
using CadStatus = std::int32_t;
inline constexpr CadStatus kCadOk = 0;
inline constexpr CadStatus kCadFail = std::int32_t(0x80004005u);
inline constexpr CadStatus kCadPointer = std::int32_t(0x80004003u);
inline constexpr CadStatus kCadUnknownName = std::int32_t(0x80020006u);
inline constexpr CadStatus kCadCallRejected = std::int32_t(0x80010001u);
inline constexpr CadStatus kCadRetryLater = std::int32_t(0x8001010Au);
inline bool cadSucceeded(CadStatus s) { return s >= 0; }

class CadObject;

// One argument or result of an automation call.
struct CadValue {
    enum class Kind : std::uint8_t { Empty, Missing, Short, Int, Real, Text, Point, Object, ShortArray, VariantArray };
    Kind kind = Kind::Empty;
    std::int32_t integer = 0;  // Short and Int
    double real = 0.0;
    std::string text;  // UTF-8
    glm::dvec3 point{0.0};
    std::shared_ptr<CadObject> object;
    std::vector<std::int16_t> shorts;
    std::vector<CadValue> variants;

    static CadValue missing() { CadValue v; v.kind = Kind::Missing; return v; }
    static CadValue shortInt(std::int32_t i) { CadValue v; v.kind = Kind::Short; v.integer = i; return v; }
    static CadValue int32(std::int32_t i) { CadValue v; v.kind = Kind::Int; v.integer = i; return v; }
    static CadValue number(double d) { CadValue v; v.kind = Kind::Real; v.real = d; return v; }
    static CadValue string(std::string s) { CadValue v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static CadValue at(const glm::dvec3& p) { CadValue v; v.kind = Kind::Point; v.point = p; return v; }
    static CadValue of(std::shared_ptr<CadObject> o) { CadValue v; v.kind = Kind::Object; v.object = std::move(o); return v; }
};

enum class CadCall : std::uint8_t { Method, PropertyGet, PropertyPut };

// An automation object of the CAD program (Application, Document, a collection, an entity).
class CadObject {
public:
    virtual ~CadObject() = default;
    virtual CadStatus invoke(const std::string& member, CadCall kind, const std::vector<CadValue>& args,
                             CadValue* result) = 0;
};

// How the link finds a running program: by ProgID, as the system's registry and running-object table do.
class CadAutomationHost {
public:
    virtual ~CadAutomationHost() = default;
    virtual bool isRegistered(const std::string& progId) = 0;
    virtual std::shared_ptr<CadObject> activeObject(const std::string& progId) = 0;
    // Entering and leaving the link thread's apartment.
    virtual void enterThread() {}
    virtual void leaveThread() {}
};

// This system's host: on Linux there is no COM, so no CAD program is registered.
std::shared_ptr<CadAutomationHost> systemCadHost();

// The wait of the message filter before a refused call is tried again: 150 ms while the program asked to
// retry later and at most 2000 ms have passed, else -1 (give up).
int cadRetryDelayMs(int elapsedMs, bool retryLater);

// The automation wrappers; none throws. dispInvoke retries calls refused with "retry later" like the filter.
CadStatus dispInvoke(const std::shared_ptr<CadObject>& object, const std::string& name, CadCall kind,
                     const std::vector<CadValue>& args, CadValue* result);
CadStatus dispCall(const std::shared_ptr<CadObject>& object, const std::string& name,
                   const std::vector<CadValue>& args = {});
std::shared_ptr<CadObject> dispCallObject(const std::shared_ptr<CadObject>& object, const std::string& name,
                                          const std::vector<CadValue>& args, CadStatus* status = nullptr);
std::shared_ptr<CadObject> dispGetObject(const std::shared_ptr<CadObject>& object, const std::string& name,
                                         CadStatus* status = nullptr);
std::int32_t dispGetInt(const std::shared_ptr<CadObject>& object, const std::string& name, std::int32_t fallback);
std::string dispGetString(const std::shared_ptr<CadObject>& object, const std::string& name);
std::shared_ptr<CadObject> dispItem(const std::shared_ptr<CadObject>& collection, std::int32_t index,
                                    CadStatus* status = nullptr);
CadStatus dispPutString(const std::shared_ptr<CadObject>& object, const std::string& name, const std::string& text);

// The CAD layer of a drawing layer: the prefix and the sanitised name ("0" for an empty one).
std::string cadLayerName(const std::string& prefix, const std::string& layer);

// The text of the linetype file for the used (line type, dash length) pairs, in first-use order.
std::string cadLinetypeFileText(const std::vector<std::pair<std::uint8_t, float>>& uses);

class CadLink {
public:
    struct PushRequest {
        DxfExportData data;
        std::string prefix;
    };

    explicit CadLink(std::shared_ptr<CadAutomationHost> host);
    ~CadLink();  // stops the thread (a running push stops at its next check) and joins it
    CadLink(const CadLink&) = delete;
    CadLink& operator=(const CadLink&) = delete;

    // UI thread.
    void requestConnect(int program);  // 0 Auto (AutoCAD, then ZWCAD), 1 AutoCAD, 2 ZWCAD
    void requestPush(DxfExportData&& data, const char* prefix);
    void requestDisconnect();
    bool busy();
    bool connected() const { return connectedFlag.load(); }
    std::string connectedName();
    std::string statusText();
    // Ends the thread now (what the destructor does); safe to call twice.
    void stopAndJoin();

    // Tests: the queued prefixes, oldest first, and the line count of each.
    std::vector<std::pair<std::string, std::size_t>> queuedForTest();

    // Link thread (public for the push's helpers and tests).
    void setStatus(const std::string& text);
    void setProgramName(const std::string& name);
    const char* programNameOrDefault() const;
    bool connect();
    bool push(const DxfExportData& data, const std::string& prefix);

private:
    void threadMain();
    void dropConnection();
    // Starts the link's thread unless it runs; a start the system refuses, or a thread that ended on an error,
    // leaves the reason as the status and false, and the next request tries again.
    bool startLinkThread();

    std::shared_ptr<CadAutomationHost> host_;
    std::thread thread;
    std::mutex requestMutex;
    std::condition_variable requestCv;
    bool stopFlag = false;
    bool connectFlag = false;
    bool disconnectFlag = false;
    std::deque<PushRequest> pending;
    std::atomic<bool> cancelFlag{false};
    std::atomic<bool> connectedFlag{false};
    std::atomic<bool> pushingFlag{false};
    std::atomic<bool> threadEnded{false};  // the thread left on an error and waits to be joined
    std::mutex statusMutex;
    std::string status = "Not connected.";
    std::shared_ptr<CadObject> application;
    std::string programName;
    std::string connectedProgram;
    std::atomic<int> chosenProgram{0};

    friend struct CadPush;
    friend void makeCadLink(std::unique_ptr<CadLink>& slot, std::shared_ptr<CadAutomationHost> host);
};

// Creates the link in the slot and starts its thread; a thread the system refuses is the link's status, and the
// next Connect tries again. A null host means this system's.
void makeCadLink(std::unique_ptr<CadLink>& slot, std::shared_ptr<CadAutomationHost> host = nullptr);

}  // namespace zelt

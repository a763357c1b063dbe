/*
 * Each call on an automation object goes through one function, which takes the drawing's lock,
 * logs the call as text and then picks the behaviour by object kind and member name. The objects
 * handed out are thin handles with a kind, a key and sometimes an entity; the drawing itself lives
 * in one shared state they refer to. A fresh handle for the same key therefore sees the same
 * layer, block or selection set. Tests set switches in that state to make calls fail or wait.
 */
#pragma once
// A recording stand-in for a CAD program's automation objects: every call is logged as
// "Object.Member(arguments)", and the drawing it builds (layers, linetypes, model space, blocks) can be read
// back. Only what the live link uses is modelled.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "cad/cad_link.h"
#include "scene/drawing.h"

namespace zelt::test {

struct FakeCad;

struct FakeEntity {
    std::string type;
    std::vector<CadValue> args;
    std::map<std::string, CadValue> props;
    std::string layer() const
    {
        auto it = props.find("Layer");
        return it == props.end() ? "0" : it->second.text;
    }
};

// Gives the short text that the log and the test expectations compare. Numbers go through %g,
// which keeps six significant digits, so pi/2 reads 1.5708 and 1 + 1e-10 reads 1. Of an array only
// the first element is shown.
inline std::string describe(const CadValue& v)
{
    char buf[128];
    switch (v.kind) {
    case CadValue::Kind::Missing: return "-";
    case CadValue::Kind::Short:
    case CadValue::Kind::Int: return std::to_string(v.integer);
    case CadValue::Kind::Real: std::snprintf(buf, sizeof buf, "%g", v.real); return buf;
    case CadValue::Kind::Text: return "'" + v.text + "'";
    case CadValue::Kind::Point: std::snprintf(buf, sizeof buf, "(%g %g %g)", v.point.x, v.point.y, v.point.z); return buf;
    case CadValue::Kind::ShortArray: return "[" + std::to_string(v.shorts.empty() ? 0 : v.shorts[0]) + "]";
    case CadValue::Kind::VariantArray: return "[" + (v.variants.empty() ? std::string() : describe(v.variants[0])) + "]";
    default: return "?";
    }
}

class FakeObject : public CadObject, public std::enable_shared_from_this<FakeObject> {
public:
    FakeObject(FakeCad& cad, std::string kind, std::string key = {}) : cad_(cad), kind_(std::move(kind)), key_(std::move(key)) {}
    CadStatus invoke(const std::string& member, CadCall call, const std::vector<CadValue>& args, CadValue* result) override;
    const std::string& kind() const { return kind_; }
    const std::string& key() const { return key_; }
    std::shared_ptr<FakeEntity> entity;  // for entity objects

private:
    // A plain reference, so the FakeCad must outlive each handle made from it.
    FakeCad& cad_;
    std::string kind_;
    std::string key_;  // block name, selection-set name
};

struct FakeCad {
    std::mutex mutex;
    std::vector<std::string> log;
    bool hasDocument = true;
    CadStatus documentStatus = kCadOk;  // what ActiveDocument answers when it fails
    CadStatus addLineStatus = kCadOk;
    std::map<std::string, int> layers;  // name -> colour (0 = never set)
    std::vector<std::string> layerOrder;
    std::vector<std::string> linetypes;
    std::string linetypeFile;
    std::vector<std::shared_ptr<FakeEntity>> model;
    std::map<std::string, std::vector<std::shared_ptr<FakeEntity>>> blocks;
    // Sets share their entities with the model, so deleting an entity from the drawing leaves a
    // set's count and indexes as they were.
    std::map<std::string, std::vector<std::shared_ptr<FakeEntity>>> selectionSets;
    std::vector<std::string> setOrder;
    // Called (without the lock) before every entity is added, to look at the link between calls.
    std::function<void()> beforeAdd;
    // When set, AddLine waits until released (to hold a push while a test queues requests).
    bool holdLines = false;
    bool lineHeld = false;
    std::condition_variable cv;

    std::shared_ptr<FakeObject> obj(const std::string& kind, const std::string& key = {})
    {
        return std::make_shared<FakeObject>(*this, kind, key);
    }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(mutex);
        return log;
    }
    void release()
    {
        {
            // The flag changes under the lock so that a held AddLine cannot check it and go to
            // sleep between the change and the notify.
            std::lock_guard lock(mutex);
            holdLines = false;
        }
        cv.notify_all();
    }
    void waitHeld()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return lineHeld; });
    }
};

inline CadStatus FakeObject::invoke(const std::string& m, CadCall call, const std::vector<CadValue>& args,
                                    CadValue* result)
{
    FakeCad& c = cad_;
    // A unique_lock, because a held AddLine waits on it and the beforeAdd hook needs it dropped
    // for a while.
    std::unique_lock lock(c.mutex);
    std::string line = kind_ + (call == CadCall::PropertyPut ? "." + m + "=" : "." + m) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + describe(args[i]);
    // Logged before anything is decided, so refused and held calls appear too. Examples:
    // Layer.color=(5) for a property put, ModelSpace.AddPoint((7 7 7)) for a method.
    c.log.push_back(line + ")");
    auto give = [&](std::shared_ptr<FakeObject> o) {
        if (result) *result = CadValue::of(std::move(o));
        return kCadOk;
    };
    auto text = [&](std::size_t i) { return i < args.size() ? args[i].text : std::string(); };
    if (kind_ == "App" && m == "ActiveDocument") {
        if (!c.hasDocument) return c.documentStatus == kCadOk ? kCadFail : c.documentStatus;
        return give(c.obj("Doc"));
    }
    if (kind_ == "Doc") {
        if (m == "Name") {
            if (result) *result = CadValue::string("site.dwg");
            return kCadOk;
        }
        if (m == "SelectionSets" || m == "Layers" || m == "Linetypes" || m == "ModelSpace" || m == "Blocks")
            return give(c.obj(m));
        return kCadOk;  // undo marks
    }
    if (kind_ == "SelectionSets") {
        if (m == "Add") {
            if (c.selectionSets.count(text(0))) return kCadFail;
            c.selectionSets[text(0)];
            c.setOrder.push_back(text(0));
            return give(c.obj("Set", text(0)));
        }
        if (m == "Count") {
            if (result) *result = CadValue::int32(std::int32_t(c.setOrder.size()));
            return kCadOk;
        }
        if (m == "Item") {
            std::size_t i = std::size_t(args[0].integer);
            if (i >= c.setOrder.size()) return kCadFail;
            return give(c.obj("Set", c.setOrder[i]));
        }
    }
    if (kind_ == "Set") {
        auto& set = c.selectionSets[key_];
        if (m == "Name") {
            if (result) *result = CadValue::string(key_);
            return kCadOk;
        }
        if (m == "Clear") set.clear();
        if (m == "Delete") {
            // The erase destroys the vector that `set` refers to. The later branches match other
            // member names, so none of them reads it.
            c.selectionSets.erase(key_);
            c.setOrder.erase(std::remove(c.setOrder.begin(), c.setOrder.end(), key_), c.setOrder.end());
        }
        if (m == "Select") {
            // The fifth argument holds the filter values, and the first of them is the layer
            // pattern. ZELTA-* is cut to ZELTA- and compared with the start of each layer name, so
            // ZELTA-C matches and ZELTAPTS-S does not. Only model space is searched, not the
            // blocks.
            std::string pattern = args[4].variants[0].text;
            pattern.pop_back();  // the trailing "*"
            for (const auto& e : c.model)
                if (e->layer().rfind(pattern, 0) == 0) set.push_back(e);
        }
        if (m == "Count") {
            if (result) *result = CadValue::int32(std::int32_t(set.size()));
        }
        if (m == "Item") {
            std::size_t i = std::size_t(args[0].integer);
            if (i >= set.size()) return kCadFail;
            auto o = c.obj("Entity");
            o->entity = set[i];
            return give(o);
        }
        return kCadOk;
    }
    if (kind_ == "Entity") {
        if (m == "Delete") {
            // Removed by identity from model space and from each block, but not from selection
            // sets, so a caller can walk a set by index while deleting.
            for (auto* list : {&c.model}) list->erase(std::remove(list->begin(), list->end(), entity), list->end());
            for (auto& [name, list] : c.blocks) list.erase(std::remove(list.begin(), list.end(), entity), list.end());
            return kCadOk;
        }
        if (call == CadCall::PropertyPut) entity->props[m] = args[0];
        return kCadOk;
    }
    if (kind_ == "Layers" && m == "Add") {
        // An existing layer keeps its colour and its place in the order; a new one starts at
        // colour 0.
        if (!c.layers.count(text(0))) c.layerOrder.push_back(text(0));
        c.layers[text(0)];
        return give(c.obj("Layer", text(0)));
    }
    if (kind_ == "Layer" && m == "color") {
        c.layers[key_] = args[0].integer;
        return kCadOk;
    }
    if (kind_ == "Linetypes" && m == "Load") {
        c.linetypes.push_back(text(0));
        // Read at load time, so the file must be complete by then. Binary mode keeps line ends as
        // written, and a file that cannot be opened leaves an empty text.
        std::ifstream in(text(1), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        c.linetypeFile = s.str();
        return kCadOk;
    }
    if (kind_ == "Blocks") {
        if (m == "Item") {
            if (!c.blocks.count(text(0))) return kCadFail;
            return give(c.obj("Block", text(0)));
        }
        if (m == "Add") {
            // The name is the second argument here. Adding a name that exists keeps the block's
            // contents.
            c.blocks[text(1)];
            return give(c.obj("Block", text(1)));
        }
    }
    if (kind_ == "ModelSpace" || kind_ == "Block") {
        auto& list = kind_ == "Block" ? c.blocks[key_] : c.model;
        if (m == "Count") {
            if (result) *result = CadValue::int32(std::int32_t(list.size()));
            return kCadOk;
        }
        if (m == "Item") {
            std::size_t i = std::size_t(args[0].integer);
            if (i >= list.size()) return kCadFail;
            auto o = c.obj("Entity");
            o->entity = list[i];
            return give(o);
        }
        if (m == "AddLine" && kind_ == "ModelSpace") {
            if (c.holdLines) {
                c.lineHeld = true;
                c.cv.notify_all();
                // The wait gives up the mutex, so the test can still read the log and call
                // release() meanwhile.
                c.cv.wait(lock, [&] { return !c.holdLines; });
            }
            if (c.addLineStatus != kCadOk) return c.addLineStatus;
        }
        if (m.rfind("Add", 0) == 0 || m == "InsertBlock") {
            if (c.beforeAdd) {
                // The mutex is not recursive: a hook that used calls() with it still held could
                // hang.
                lock.unlock();
                c.beforeAdd();
                lock.lock();
            }
            if (m == "AddText" && text(0).empty()) return kCadFail;  // refused by the program
            auto e = std::make_shared<FakeEntity>();
            e->type = m;
            e->args = args;
            list.push_back(e);
            auto o = c.obj("Entity");
            o->entity = e;
            return give(o);
        }
    }
    // Kinds without a catch-all of their own end here; Doc, Set and Entity answer kCadOk to
    // members they do not model.
    return kCadUnknownName;
}

// Installed and running are separate lists, so a test can have a program that is registered but
// not started. Whichever running id is asked for, the App handle leads to the same drawing.
class FakeHost : public CadAutomationHost {
public:
    explicit FakeHost(std::shared_ptr<FakeCad> cad) : cad_(std::move(cad)) {}
    std::vector<std::string> registered{"AutoCAD.Application"};
    std::vector<std::string> running{"AutoCAD.Application"};
    bool isRegistered(const std::string& id) override
    {
        return std::find(registered.begin(), registered.end(), id) != registered.end();
    }
    std::shared_ptr<CadObject> activeObject(const std::string& id) override
    {
        if (std::find(running.begin(), running.end(), id) == running.end()) return nullptr;
        return cad_->obj("App");
    }

private:
    std::shared_ptr<FakeCad> cad_;
};

}  // namespace zelt::test

#pragma once
// A service a higher part answers for the lower ones: an abstract class of virtual functions declared low enough
// for its callers to include, implemented by one class of the part that answers, which binds it to its slot on App
// when it is made. App holds each slot as one reference. A slot nobody bound is named at start-up
// (`ServiceSlots::unbound`), before any caller could reach it; a call through it meanwhile ends the program with
// the slot's name rather than an empty call.
#include <string>
#include <vector>

namespace zelt {

class ServiceSlotBase {
public:
    explicit ServiceSlotBase(const char* name);
    ServiceSlotBase(const ServiceSlotBase&) = delete;
    ServiceSlotBase& operator=(const ServiceSlotBase&) = delete;
    virtual ~ServiceSlotBase() = default;
    const char* name() const { return name_; }
    virtual bool bound() const = 0;

protected:
    [[noreturn]] void calledUnbound() const;

private:
    const char* name_;
};

// Every slot of one App, in the order they were declared, for the start-up check.
class ServiceSlots {
public:
    void add(const ServiceSlotBase& slot) { slots_.push_back(&slot); }
    // The names of the slots nobody bound, in declaration order.
    std::vector<std::string> unbound() const;
    // "" when every slot is bound, else the sentence the start-up failure shows.
    std::string unboundSentence() const;

private:
    std::vector<const ServiceSlotBase*> slots_;
};

template <class Service>
class ServiceSlot final : public ServiceSlotBase {
public:
    ServiceSlot(ServiceSlots& slots, const char* name) : ServiceSlotBase(name) { slots.add(*this); }
    void bind(Service& service) { service_ = &service; }
    // A part that goes before App lets go of what it bound (a later call is then a fault named as unbound).
    void unbind(const Service& service)
    {
        if (service_ == &service) service_ = nullptr;
    }
    bool bound() const override { return service_ != nullptr; }
    Service& operator*() const { return get(); }
    Service* operator->() const { return &get(); }
    Service& get() const
    {
        if (!service_) calledUnbound();
        return *service_;
    }

private:
    Service* service_ = nullptr;
};

}  // namespace zelt

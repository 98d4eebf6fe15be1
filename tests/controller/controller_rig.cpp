/*
 * Records controller events as text and passes them to the discovery handlers, so that tests can
 * compare whole event sequences. Plugging stores a device's identity under a test name, and the
 * trace later turns the device in an event back into that name. start() builds the controller,
 * links the optional handlers behind the trace and runs the first scan; stop() takes this apart in
 * the opposite direction. Devices can be looked up only between the two, because the lookup goes
 * through the controller.
 */
#include "tests/controller/controller_rig.h"


namespace kt17::test {

bool EventTrace::HIDEnumerate(ControlledDevice& device, int index) {
    const std::string name = nameOf(device);
    lines.push_back("enumerate:" + name + "@" + std::to_string(index));
    // The override replaces the discovery handler, and its result decides whether the enumeration
    // goes on. With neither present the answer is true, so the whole list is walked.
    if (onEnumerate) return onEnumerate(name);
    return next ? next->HIDEnumerate(device, index) : true;
}

void EventTrace::HIDArrival(ControlledDevice& device) {
    const std::string name = nameOf(device);
    // Recorded before any handler runs, so enumerations started by the handler appear after their
    // arrival, and a handler that throws still leaves its line.
    lines.push_back("arrival:" + name);
    // Unlike the enumerate and create-error overrides, this one runs in addition to the next
    // handler.
    if (onArrival) onArrival(name);
    if (next) next->HIDArrival(device);
}

void EventTrace::HIDRemoval(ControlledDevice& device) {
    lines.push_back("removal:" + nameOf(device));
    if (next) next->HIDRemoval(device);
}

void EventTrace::HIDDeviceChange() {
    lines.push_back("change");
    if (next) next->HIDDeviceChange();
}

void EventTrace::HIDDeviceCreateError(bool& handled, bool& retryCreate) {
    lines.push_back("create-error");
    if (onCreateError) return onCreateError(handled, retryCreate);
    if (next) next->HIDDeviceCreateError(handled, retryCreate);
}

void EventTrace::HIDDeviceData(ControlledDevice& device) {
    lines.push_back("data:" + nameOf(device));
    if (next) next->HIDDeviceData(device);
}

ControllerRig::ControllerRig(bool withDiscovery) : withDiscovery_(withDiscovery) {
    link.ModelText = kStartCaption;
    view.caption = kStartCaption;
    // A marker text: tests see that the field was cleared when it turns empty.
    view.e1 = "serial";
    trace.nameOf = [this](const ControlledDevice& device) { return nameOf(device); };
}

ControllerRig::~ControllerRig() { stop(); }

sim::SimBackend::Plug ControllerRig::plugNamed(const std::string& name, std::uint16_t vendorId,
                                               std::uint16_t productId, sim::SimPlugOptions options) {
    auto peripheral = std::make_shared<FixedPeripheral>();
    peripherals[name] = peripheral;
    const auto plug = backend.plug(vendorId, productId, peripheral, options);
    plugs[name] = plug;
    // Entries are not erased on unplug, so a removal event can still be given its name.
    nameOfIdentity_[backend.info(plug).identity] = name;
    return plug;
}

sim::SimBackend::Plug ControllerRig::plugInstrument(const std::string& name, sim::SimPlugOptions options) {
    return plugNamed(name, Discovery::kVendorId, Discovery::kProductId, options);
}

sim::SimBackend::Plug ControllerRig::plugOther(const std::string& name, std::uint16_t vendorId,
                                               std::uint16_t productId, sim::SimPlugOptions options) {
    return plugNamed(name, vendorId, productId, options);
}

void ControllerRig::start() {
    // Devices plugged in so far are simply there at the first scan; their
    // notifications go to no one.
    settle();
    // The controller's first scan waits for the event loop, which leaves time to attach the
    // handlers before settle() runs it.
    controller_ = std::make_unique<HidController>(backend, backend.hotplug(), loop);
    if (withDiscovery_) {
        discovery_ = std::make_unique<Discovery>(link, view, *controller_);
        trace.next = discovery_.get();
    }
    controller_->setEvents(trace);
    settle();
}

void ControllerRig::stop() {
    // The controller goes first because the discovery object holds a reference to it and receives
    // its events through the trace. The link is then cut before the handlers are destroyed.
    controller_.reset();
    trace.next = nullptr;
    discovery_.reset();
}

void ControllerRig::settle() {
    loop.runPending();
}

bool ControllerRig::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return loop.runUntil(done, deadline);
}

ControllerDevice* ControllerRig::device(const std::string& name) {
    ControllerDevice* found = nullptr;
    for (ControllerDevice* listed : controller_->devices())
        if (nameOf(*listed) == name) found = listed;
    return found;
}

std::string ControllerRig::nameOf(const ControlledDevice& device) const {
    const auto* listed = dynamic_cast<const ControllerDevice*>(&device);
    // Events carry the base type, while the identity is on ControllerDevice. Any other object, or
    // an identity plugged without a name, gives "?".
    if (listed == nullptr) return "?";
    const auto found = nameOfIdentity_.find(listed->info().identity);
    return found == nameOfIdentity_.end() ? "?" : found->second;
}

std::vector<std::string> ControllerRig::takeTrace() {
    auto taken = std::move(trace.lines);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    trace.lines.clear();
    return taken;
}

}  // namespace kt17::test

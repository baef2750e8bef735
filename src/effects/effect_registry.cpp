/*
 * Maps effect ids to factories and keeps the live instances made from them, at most one per id.
 * getInstance is the main path: it looks the id up under the registry lock and, on a miss with
 * kCreateInstance, takes the creation lock, looks again, runs the factory with the registry lock
 * released and stores the result. The creation lock comes before the registry lock. Removal
 * detaches shares under the registry lock and lets go of them after it, so an instance's teardown
 * does not run while the registry is locked.
 */
#include "effects/effect_registry.h"

#include "effects/effect_instance.h"
#include "platform/never_destroyed.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <utility>

namespace me {

namespace {

// The lines that a failed creation and a missing instance report.
constexpr SourceLine kCreateFailedLine{89};
constexpr SourceLine kNoInstanceLine{96};

Mutex& registryLock() {
    static NeverDestroyed<Mutex> lock; // registries use it from their own destructors at exit
    return *lock;
}

// Serialises the making of instances without holding the registry lock: a factory may start
// threads that take the registry lock, and must never wait for them while it is held.
Mutex& creationLock() {
    static NeverDestroyed<Mutex> lock;
    return *lock;
}

// Deleter of the shared instances: teardownPluginState needs the whole object, so it runs before
// the destructor, on the thread that drops the last share.
void destroyEffectInstance(EffectInstance* instance) {
    instance->teardownPluginState();
    delete instance;
}

} // namespace

EffectFactoryRegistry& EffectFactoryRegistry::instance() {
    static EffectFactoryRegistry registry;
    return registry;
}

// Takes no lock, so registration must be over before other threads look factories up.
void registerEffectFactory(std::uint32_t id, EffectFactory factory) {
    EffectFactoryRegistry& registry = EffectFactoryRegistry::instance();
    registry.ids_.insert(id);
    registry.factories_[id] = std::move(factory);
}

InstanceRegistry::~InstanceRegistry() {
    clear();
}

InstanceRegistry& InstanceRegistry::instance() {
    static InstanceRegistry registry;
    return registry;
}

ScopedLock InstanceRegistry::lock() {
    return registryLock().lock();
}

// Overwrites out even on a miss. An entry holding null, as remove() leaves behind, counts as
// missing.
bool InstanceRegistry::find(std::uint32_t id, std::shared_ptr<EffectInstance>& out) const {
    auto it = instances_.find(id);
    out = it == instances_.end() ? nullptr : it->second;
    return out != nullptr;
}

bool InstanceRegistry::store(std::uint32_t id, std::unique_ptr<EffectInstance> created,
                             std::shared_ptr<EffectInstance>& out) {
    if (!created)
        return false;
    // Called only after find() failed under the same lock: the entry holds no share to release.
    out = std::shared_ptr<EffectInstance>(created.release(), destroyEffectInstance);
    instances_[id] = out;
    return true;
}

void InstanceRegistry::remove(std::uint32_t id) {
    std::shared_ptr<EffectInstance> detached;
    {
        ScopedLock guard = lock();
        // The entry stays in the map with a null share; a later store() fills it again.
        auto it = instances_.find(id);
        if (it != instances_.end())
            detached = std::move(it->second);
    }
}

void InstanceRegistry::removeFirst() {
    const std::uint32_t id = EffectFactoryRegistry::instance().currentEffectId();
    // Id 0 also means that nothing is registered, so the set decides whether there is an effect to
    // remove.
    if (!EffectFactoryRegistry::instance().ids().empty())
        remove(id);
}

void InstanceRegistry::clear() {
    std::map<std::uint32_t, std::shared_ptr<EffectInstance>> swapped;
    {
        ScopedLock guard = lock();
        swapped.swap(instances_);
    }
    for (auto& [id, share] : swapped)
        share.reset();
}

InstanceLookup getInstance(std::uint32_t id, std::shared_ptr<EffectInstance>& out,
                           std::uint32_t flags) {
    TraceScope scope("PIGe");
    InstanceRegistry& registry = InstanceRegistry::instance();
    InstanceLookup result = InstanceLookup::kMissing;
    {
        ScopedLock guard = InstanceRegistry::lock();
        if (registry.find(id, out))
            result = InstanceLookup::kFound;
    }
    if (result != InstanceLookup::kFound) {
        if (flags & kCreateInstance) {
            ScopedLock creating = creationLock().lock();
            ScopedLock guard = InstanceRegistry::lock();
            // Two calls may both miss id 7: the second waits at the creation lock, then finds the
            // first one's instance here instead of making another.
            if (registry.find(id, out)) {
                result = InstanceLookup::kFound; // made by a concurrent call meanwhile
            } else {
                const auto& factories = EffectFactoryRegistry::instance().factories();
                auto it = factories.find(id);
                guard.release();
                std::unique_ptr<EffectInstance> created =
                    it != factories.end() && it->second ? it->second() : nullptr;
                // The creation lock is still held, so no other getInstance call can have filled
                // the entry while the factory ran.
                guard = InstanceRegistry::lock();
                if (registry.store(id, std::move(created), out)) {
                    result = InstanceLookup::kCreated;
                } else {
                    out.reset();
                    currentErrorContext().report(code::kCreateFailed, kNoDetail, module::kRuntime,
                                                 kCreateFailedLine, scope);
                }
            }
        } else {
            out.reset();
            if (!(flags & kMissSilently))
                currentErrorContext().report(code::kNoInstance, kNoDetail, module::kRuntime,
                                             kNoInstanceLine, scope);
        }
    }
    // remove() takes the registry lock itself, so it must come after the guards above have ended.
    if (flags & kRemoveInstance)
        registry.remove(id);
    return result;
}

} // namespace me

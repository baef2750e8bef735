#pragma once

#include "platform/lock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace me {

class EffectInstance;

// Makes the effect's instance, or nothing when it cannot.
using EffectFactory = std::function<std::unique_ptr<EffectInstance>()>;

// Effect ids that have a factory, and their factories. Filled when the library loads.
class EffectFactoryRegistry {
public:
    static EffectFactoryRegistry& instance();
    const std::set<std::uint32_t>& ids() const { return ids_; }
    const std::map<std::uint32_t, EffectFactory>& factories() const { return factories_; }
    // The smallest registered id: the effect every call of the host addresses; 0 when none.
    std::uint32_t currentEffectId() const { return ids_.empty() ? 0 : *ids_.begin(); }

private:
    friend void registerEffectFactory(std::uint32_t, EffectFactory);
    std::set<std::uint32_t> ids_;
    std::map<std::uint32_t, EffectFactory> factories_;
};

// A later registration of the same id replaces the earlier factory.
void registerEffectFactory(std::uint32_t id, EffectFactory factory);

// The live effect instances, one per id. A call holds its own share for its duration, so an
// instance removed from the registry lives until the last running call lets go of it.
class InstanceRegistry {
public:
    virtual ~InstanceRegistry();
    static InstanceRegistry& instance();

    static ScopedLock lock();
    // The caller holds lock().
    [[nodiscard]] bool find(std::uint32_t id, std::shared_ptr<EffectInstance>& out) const;
    // Stores a newly made instance in the id's empty entry; the caller holds lock(). False when
    // nothing was made.
    bool store(std::uint32_t id, std::unique_ptr<EffectInstance> created,
               std::shared_ptr<EffectInstance>& out);
    // Detaches the id's instance; the share is released after the lock.
    void remove(std::uint32_t id);
    void removeFirst();
    void clear();

private:
    std::map<std::uint32_t, std::shared_ptr<EffectInstance>> instances_;
};

enum GetInstanceFlags : std::uint32_t {
    kCreateInstance = 0x1,
    kMissSilently = 0x2,
    kRemoveInstance = 0x4,
};

enum class InstanceLookup : std::uint32_t { kCreated, kFound, kMissing };

// The front door of the dispatch: finds the instance of the id, creates it (kCreateInstance) and
// removes it from the registry after the lookup (kRemoveInstance, the caller keeps its share).
// Reports 11004 for a missing instance (unless kMissSilently) and 11017 when it cannot be made.
InstanceLookup getInstance(std::uint32_t id, std::shared_ptr<EffectInstance>& out,
                           std::uint32_t flags);

} // namespace me

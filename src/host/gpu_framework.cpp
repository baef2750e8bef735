/*
 * Keeps one shared probe behind a mutex and asks it whether a framework is usable. The probe runs
 * with the lock held, so a slow one delays other queries and any replacement.
 */
#include "host/gpu_framework.h"

#include "platform/lock.h"
#include "platform/never_destroyed.h"

#include <utility>

namespace me {

namespace {

struct Probe {
    Mutex lock;
    std::function<bool(std::int32_t)> probe;
};

Probe& probe() {
    static NeverDestroyed<Probe> p;
    return *p;
}

} // namespace

bool isGpuFrameworkUsable(std::int32_t framework) {
    // Other codes, such as 2, never reach the probe.
    if (framework != 0 && framework != 1)
        return false;
    Probe& p = probe();
    ScopedLock guard = p.lock.lock();
    return p.probe && p.probe(framework);
}

void setGpuFrameworkProbe(std::function<bool(std::int32_t)> newProbe) {
    Probe& p = probe();
    ScopedLock guard = p.lock.lock();
    p.probe = std::move(newProbe);
}

} // namespace me

/*
 * Keeps two process-wide atomic flags that are only ever raised, so once torn down the state stays
 * inactive even if set-up is marked again; each mark also updates the snapshot registry.
 */
#include "host/plugin_state.h"

#include "runtime/trace/snapshot_registry.h"

#include <atomic>

namespace me::PluginState {

namespace {
std::atomic<bool> gSetUp{false};
std::atomic<bool> gTornDown{false};
} // namespace

void markSetUp() {
    gSetUp.exchange(true);
    SnapshotRegistry::instance().update(traceTag("APSU"));
}
void markTornDown() {
    gTornDown.exchange(true);
    SnapshotRegistry::instance().update(traceTag("APSD"));
}
bool notTornDown() {
    return !gTornDown.load();
}
bool isActive() {
    return gSetUp.load() && !gTornDown.load();
}

} // namespace me::PluginState

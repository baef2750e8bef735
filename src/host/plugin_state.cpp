#include "host/plugin_state.h"

#include <atomic>

namespace me::PluginState {

namespace {
std::atomic<bool> gSetUp{false};
std::atomic<bool> gTornDown{false};
} // namespace

void markSetUp() {
    gSetUp.exchange(true);
}
void markTornDown() {
    gTornDown.exchange(true);
}
bool notTornDown() {
    return !gTornDown.load();
}
bool isActive() {
    return gSetUp.load() && !gTornDown.load();
}

} // namespace me::PluginState

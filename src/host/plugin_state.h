#pragma once

namespace me {

// Process-wide set-up state: set up by command 1, torn down by command 3; never cleared.
namespace PluginState {
void markSetUp();
void markTornDown();
bool notTornDown();
bool isActive();
} // namespace PluginState

} // namespace me

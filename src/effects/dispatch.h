#pragma once

#include <cstdint>

namespace me {

class CallContext;

// The command entry's work: finds the effect instance, runs the command's handler and writes
// the changed parameters back. Returns 0, 515 or 516.
std::int32_t dispatchCommand(std::uint32_t command, CallContext& context);

// The callbacks' work, each on a context built by its entry.
std::uint32_t onGpuSetup(CallContext& context);
void onGpuDispose(CallContext& context);
std::uint32_t onNextInput(CallContext& context);
std::uint32_t onCallbackRender(CallContext& context);

} // namespace me

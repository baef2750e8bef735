#pragma once

#include <cstdint>
#include <functional>

namespace me {

// Whether the plug-in can render on a host GPU device of the host's framework code (0 CUDA,
// 1 OpenCL, 2 none). The GPU back-ends install the probe; until then no framework is usable.
bool isGpuFrameworkUsable(std::int32_t framework);
void setGpuFrameworkProbe(std::function<bool(std::int32_t)> probe);

} // namespace me

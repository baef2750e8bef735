// What the library sets up when it loads, before the host's first call and before any thread
// can trace outside a host call. Kept apart so that tests, which link the core statically,
// always link it too.
#include "effects/effect_catalogue.h"
#include "effects/effect_registry.h"
#include "effects/module_effect.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/devices/gpu_frameworks.h"
#include "gpu/backends/devices/host_memory_provider.h"
#include "gpu/backends/programs/shader_registry.h"
#include "host/call_context.h"
#include "host/gpu_framework.h"
#include "platform/user_folders.h"
#include "reports/diagnostic_info.h"
#include "reports/report_hooks.h"
#include "runtime/trace/thread_trace.h"

#include <memory>

namespace me {
namespace {

[[maybe_unused]] const bool kLoaded = [] {
    setInternalCallContext(&CallContext::internal());
    installReportHooks();
    pluginFile(); // before any working-directory change of the host
    registerEffectFactory(kModuleEffectId, [] { return std::make_unique<ModuleEffect>(); });
    setGpuFrameworkProbe([](std::int32_t hostCode) {
        return hostCode == 0 ? isCudaAvailable() : hostCode == 1 && isOpenClLoaded();
    });
    installHostMemoryProvider();
    setDeviceNamesSink([](const DeviceKey& key, std::string shortText, std::string longText) {
        diagnosticInfo().setDeviceNames(key, std::move(shortText), std::move(longText));
    });
    defineShaderPrograms();
    return true;
}();

} // namespace
} // namespace me

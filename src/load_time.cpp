// What the library sets up when it loads, before the host's first call and before any thread
// can trace outside a host call. Kept apart so that tests, which link the core statically,
// always link it too.
#include "effects/effect_catalogue.h"
#include "effects/effect_registry.h"
#include "effects/module_effect.h"
#include "host/call_context.h"
#include "platform/user_folders.h"
#include "registration/shader_registry.h"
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
    defineShaderPrograms();
    return true;
}();

} // namespace
} // namespace me

#include "effects/module_effect.h"

#include "effects/effect_catalogue.h"
#include "effects/effect_registry.h"
#include "gpu/backends/programs/shader_registry.h"
#include "host/call_context.h"
#include "host/host_application.h"

namespace me {

ModuleEffect::ModuleEffect() : EffectInstance(kModuleEffectId) {}

bool ModuleEffect::globalSetupWithHost(CallContext& context, bool identify,
                                       HostApplicationInfo& info) {
    const EffectDescriptor* entry = descriptor();
    const bool ok = registerWithHost(
        context, entry ? RegisteredEffect{entry->id, entry->mode} : RegisteredEffect{}, identify,
        info);
    hostCallHook(context);
    return ok;
}

void ModuleEffect::useHostInfo(HostApplicationInfo& info) {
    checkHostApplication(info);
}

void ModuleEffect::afterParamSetup(CallContext& context) {
    if (void* out = context.outData())
        abi::store<std::uint32_t>(out, abi::output::kParamCount,
                                  std::uint32_t(params().count() + 1));
}

void ModuleEffect::registerShaders(ShaderTable& table) {
    table.registerEntry(ownShader_, &ShaderRegistry::instance().moduleEffectShader());
}

} // namespace me

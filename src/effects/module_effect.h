#pragma once

#include "effects/effect_instance.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/module/keep_result.h"

namespace me {

// The module effect, as far as the host interface needs it: it registers with the host at
// global set-up, checks the host application and reports its parameter count; and its own
// shader entry and the GPU state it keeps between frames.
class ModuleEffect : public EffectInstance {
public:
    ModuleEffect();

    bool wantsHostInfo() override { return true; }
    bool globalSetupWithHost(CallContext& context, bool identify,
                             HostApplicationInfo& info) override;
    void useHostInfo(HostApplicationInfo& info) override;
    void afterParamSetup(CallContext& context) override;

    // The effect's own entry runs its "K7RB" kernel; it lives outside the shader table.
    void registerShaders(ShaderTable& table) override;
    ShaderEntry& ownShader() { return ownShader_; }
    ModuleEffectGpuState& gpuState() { return gpuState_; }

private:
    ShaderEntry ownShader_;
    ModuleEffectGpuState gpuState_;
};

} // namespace me

#pragma once

#include "effects/effect_instance.h"

namespace me {

// The module effect, as far as the host interface needs it: it registers with the host at
// global set-up, checks the host application and reports its parameter count.
class ModuleEffect : public EffectInstance {
public:
    ModuleEffect();

    bool wantsHostInfo() override { return true; }
    bool globalSetupWithHost(CallContext& context, bool identify,
                             HostApplicationInfo& info) override;
    void useHostInfo(HostApplicationInfo& info) override;
    void afterParamSetup(CallContext& context) override;
};

} // namespace me

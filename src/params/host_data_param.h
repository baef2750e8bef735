#pragma once

#include "params/param_def.h"

#include <cstdint>
#include <string_view>

namespace me {

class ParamEffect;

// The parameter whose control the host leaves to the plug-in to draw: the area in which the
// effect plots its animation curves. Its key is fixed, as the host stores it.
class HostDataParam final : public ParamDef {
public:
    HostDataParam() = default;
    void init(ParamEffect& owner, ParamDef* parent);

    void addToHost(CallContext& context) override;
    // Appends the control's record (command-entry calls only) and sets `handled`.
    void addRecord(std::atomic<bool>& handled, CallContext& context, const ParamKey& key,
                   std::int32_t flags, std::int16_t width, std::int16_t height);

    ParamEffect* owner() const { return owner_; }
    static const ParamKey& fixedKey();

private:
    ParamEffect* owner_ = nullptr;
};

} // namespace me

#pragma once

#include "host/records/param_key.h"

#include <cstdint>

namespace me {

// How an effect instance is set up: its id, and whether its timing and version groups bind to
// keys of an older layout.
struct EffectConfig {
    std::uint32_t id = 0;
    // 0: the timing and version groups define their own parameters; 1: they bind to the keys.
    std::uint8_t linkedKeys = 0;
    ParamKey timingKeyA = defaultParamKey();
    ParamKey timingKeyB = defaultParamKey();
    ParamKey versionKey = defaultParamKey();
    // 1: the version group also binds to versionKey2, with versionOption.
    std::uint8_t versionLinked = 0;
    std::uint8_t versionOption = 0;
    ParamKey versionKey2 = defaultParamKey();
};

} // namespace me

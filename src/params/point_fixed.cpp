#include "params/point_fixed.h"

#include "host/host_abi.h"
#include "runtime/values/saturating_cast.h"

namespace me {

std::int32_t pointRecordFixed(float coordinate) {
    // Whole numbers of 16 bits are exactly those whose 16.16 form fits in i32.
    const std::int16_t whole =
        saturatingCast<std::int16_t>(abi::param::kPointSetupScale * coordinate);
    return std::int32_t(std::int64_t(whole) * 65536);
}

std::int32_t fixedFromHostUnits(double units) {
    const double scaled = units * kFixedOne;
    return saturatingCast<std::int32_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
}

} // namespace me

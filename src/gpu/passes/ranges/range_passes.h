#pragma once

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/output_region.h"

#include <cstdint>

// Two launches each: the first collects the lowest and highest brightness of the source into
// a value pair in device memory, the second stretches the source by that range.
namespace me {

struct PassContext;
class TextureHandle;

// A lower and an upper bound, as the kernels store them: 8 bytes, low first.
template <typename T>
struct ValuePair {
    T low;
    T high;
};
static_assert(sizeof(ValuePair<std::uint32_t>) == 8 && sizeof(ValuePair<float>) == 8);

// The pair's 8 bytes as host memory.
template <typename T>
MemoryRef hostPairView(ValuePair<T>& pair) {
    return MemoryRef::host(&pair, sizeof pair);
}

// An integer pair read back to the host, which passes it to the second launch in its block.
void readBackRangePass(PassContext& context, const TextureHandle& source,
                       const TextureHandle& output, const OutputRegion& region);
// A float pair that stays on the device, bound to both launches.
void deviceRangePass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                     const OutputRegion& region);

} // namespace me

/*
 * Measures a source's brightness range in one launch and stretches the source by it in a second.
 * Both passes seed a pair in device memory, let the first launch narrow it down and hand it on.
 * One brings the result to the host and puts it in the next parameter block; the other keeps it in
 * the device buffer that both launches bind.
 */
#include "gpu/passes/ranges/range_passes.h"

#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

#include <limits>

namespace me {
namespace {

constexpr int kReadBackSecondEntry = 25;
constexpr int kReadBackFirstEntry = 26;
constexpr int kDeviceFirstEntry = 27;
constexpr int kDeviceSecondEntry = 28;

struct ScaledPairBlock {
    PassHeader header;
    float low, high;
};
static_assert(sizeof(ScaledPairBlock) == 36);

} // namespace

void readBackRangePass(PassContext& context, const TextureHandle& source,
                       const TextureHandle& output, const OutputRegion& region) {
    // Starts as an empty range, low above high, so that the first brightness collected can replace
    // both ends.
    ValuePair<std::uint32_t> pair{std::numeric_limits<std::int32_t>::max(), 0};
    const MemoryRef host = hostPairView(pair);
    {
        // The buffer is needed only until the pair is read back, since the second launch takes the
        // range from its block.
        OwnedMemoryRef device;
        context.allocateMemory(sizeof pair, device, AllocOptions().forDevice());
        context.copyMemory(device, host, CopyRegion());
        // One input, no output texture and one buffer: the result of this launch is the pair.
        PassArguments<HeaderOnlyBlock, 1, 0, 1> collect;
        collect.setBuffer(0, device);
        collect.setTextures({&source});
        collect.execute(context, kReadBackFirstEntry, region);
        // Not asynchronous, because the host reads both values right after it.
        context.copyMemory(host, device, CopyRegion());
    }
    PassArguments<ScaledPairBlock, 1> stretch(
        {{}, float(pair.low) * kRangeScale, float(pair.high) * kRangeScale});
    stretch.setTextures({&source, &output});
    stretch.execute(context, kReadBackSecondEntry, region);
}

void deviceRangePass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                     const OutputRegion& region) {
    OwnedMemoryRef device;
    ValuePair<float> pair{kRangeInit, 0.0f};
    context.allocateMemory(sizeof pair, device, AllocOptions().forDevice());
    context.copyMemory(device, hostPairView(pair), CopyRegion().setAsync());
    {
        PassArguments<HeaderOnlyBlock, 1, 0, 1> collect;
        collect.setBuffer(0, device);
        collect.setTextures({&source});
        collect.execute(context, kDeviceFirstEntry, region);
    }
    // Reads the pair the first launch wrote, so the two must stay in this order.
    PassArguments<HeaderOnlyBlock, 1, 1, 1> stretch;
    stretch.setBuffer(0, device);
    stretch.setTextures({&source, &output});
    stretch.execute(context, kDeviceSecondEntry, region);
}

} // namespace me

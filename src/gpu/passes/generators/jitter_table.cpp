/*
 * Builds a table of sub-pixel sample offsets and uploads it to device memory for a generator to
 * bind, or a single zero pair when jitter is off.
 */
#include "gpu/passes/generators/jitter_table.h"

#include "gpu/passes/core/pass_context.h"
#include "runtime/values/random_generator.h"

#include <algorithm>

namespace me {
namespace {

constexpr std::uint32_t kJitterSeed = 0xA71A55ED;

} // namespace

std::vector<float> jitterOffsets(const OutputRegion& region, std::int32_t count) {
    std::vector<float> table(2 * std::size_t(std::max(count, 0)), 0.0f);
    RandomGenerator random;
    random.seed(kJitterSeed);
    const float dx = 1.0f / float(region.width);
    const float dy = 1.0f / float(region.height);
    for (std::size_t i = 0; i < table.size(); i += 2) {
        // x is drawn before y, and swapping the two draws would change the table. At a width of
        // 200 dx is 0.005, so x offsets stay within 0.005 either way.
        table[i] = dx * random.uniformSigned();
        table[i + 1] = dy * random.uniformSigned();
    }
    return table;
}

std::int32_t uploadJitterTable(PassContext& context, OwnedMemoryRef& memory,
                               const OutputRegion& region, bool jitter, std::int32_t count) {
    const bool jittered = jitter && count >= 1;
    const std::int32_t entries = jittered ? std::min(count, kMaxJitter) : 1;
    // The zero pair stands for one unshifted sample, so a generator can average in the same way
    // with jitter off.
    const std::vector<float> table =
        jittered ? jitterOffsets(region, entries) : std::vector<float>{0.0f, 0.0f};
    const std::uint64_t bytes = std::uint64_t(table.size()) * sizeof(float);
    if (context.allocateMemory(bytes, memory, AllocOptions().forDevice()))
        context.copyMemory(memory, MemoryRef::host(const_cast<float*>(table.data()), bytes),
                           CopyRegion().setLength(bytes));
    return entries;
}

} // namespace me

#pragma once

#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/owned_memory_ref.h"

#include <cstdint>
#include <vector>

namespace me {

struct PassContext;

// Offsets of less than one pixel, (dx, dy) pairs, that a generator averages its pattern over.
// The same count and region give the same table on every call.
std::vector<float> jitterOffsets(const OutputRegion& region, std::int32_t count);

// The most entries a table may have; larger counts are capped.
inline constexpr std::int32_t kMaxJitter = 4096;

// The table a generator binds: with jitter, max(count, 1) capped at kMaxJitter entries (a
// count below 1 is no jitter); without, one (0, 0) entry. The block lives in `memory` for the
// call; the result is the entry count J.
std::int32_t uploadJitterTable(PassContext& context, OwnedMemoryRef& memory,
                               const OutputRegion& region, bool jitter, std::int32_t count);

} // namespace me

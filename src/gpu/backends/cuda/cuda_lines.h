#pragma once

#include "runtime/errors/error_ids.h"

namespace me::cuda_line {

// Runtime calls.
inline constexpr SourceLine kDeviceSynchronize{122};
inline constexpr SourceLine kMalloc{134};
inline constexpr SourceLine kHostAlloc{152};
inline constexpr SourceLine kFree{177};
inline constexpr SourceLine kFreeHost{182};
inline constexpr SourceLine kMemcpyAsync{197};
inline constexpr SourceLine kMemcpy{199};
// Driver calls of the context guard.
inline constexpr SourceLine kPopCurrent{19};
inline constexpr SourceLine kPushCurrent{34};

} // namespace me::cuda_line

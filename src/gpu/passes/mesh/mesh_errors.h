#pragma once

#include "runtime/errors/error_ids.h"

// Codes that meshes and their draws report (modules 30 and 40).
namespace me::code {

inline constexpr ErrorCode kMeshTooLarge{700000};
inline constexpr ErrorCode kMeshRowOutside{700001};
inline constexpr ErrorCode kMeshColumnOutside{700002}; // also an item count a buffer cannot hold
inline constexpr ErrorCode kMeshInvalid{700003};

} // namespace me::code

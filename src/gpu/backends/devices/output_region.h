#pragma once

#include <cstdint>

namespace me {

// The rectangle that a pass writes.
struct OutputRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace me

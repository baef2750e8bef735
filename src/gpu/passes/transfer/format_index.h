#pragma once

#include <cstdint>

namespace me {

// The kernels' index of a render format code: codes 2, 3 and 4 count from 1, any other is 0.
constexpr std::int32_t formatIndexOf(std::int32_t code) {
    return code >= 2 && code <= 4 ? code - 1 : 0;
}

} // namespace me
